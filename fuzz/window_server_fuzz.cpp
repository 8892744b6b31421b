// The window server's requests as devicehost receives them from any process of the device. The
// input is a series of frames as they go on the wire: a 48-byte header and the payload its size
// announces (cut short at the end of the input). The target keeps a frame's size true to what it
// sends unless bit 0 of the header's `reserved` asks for a frame whose size is wrong; bit 1 sends
// a sealed memory file along (a window surface of ((reserved >> 2) & 0x3FFF) KB). Handles 1..15
// stand for the windows this connection made, in order.
//
// What must hold: every request is answered (or the connection dropped) without a crash or
// undefined behaviour in the server; a window record it answers reads back whole; and once the
// connection closes, every window it made is gone.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/window_device.h"
#include "platform/linux/windows/window_protocol.h"

namespace {

namespace wire = platform::linux_backend::wire;

int SurfaceFile(size_t bytes) {
  int fd = memfd_create("surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(bytes)) == 0);
  FUZZ_CHECK(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) == 0);
  return fd;
}

// Waits for the answer to request `seq`; false when the server closed the connection. Posted
// input events that come first are read and dropped.
bool AwaitReply(int fd, uint32_t seq, wire::Header* reply, std::string* payload) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    fuzz::WaitFor(&p);  // the server answers or drops the connection
    int passed = -1;
    platform::Status s = wire::ReceivePacket(fd, reply, payload, &passed);
    if (passed >= 0) close(passed);
    if (!s.ok()) return false;
    if (reply->kind == wire::Kind::kReply && reply->seq == seq) return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WindowDevice& device = fuzz::WindowDevice::Get();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // A window record is also what clients decode from the server's answers.
  wire::WindowRecord record;
  if (wire::WindowRecord::Decode(input, &record)) FUZZ_CHECK(input.starts_with(record.Encode()));

  const int fd = device.Connect();
  std::vector<uint32_t> made;
  uint32_t seq = 0;
  while (input.size() >= sizeof(wire::Header)) {
    wire::Header h;
    std::memcpy(&h, input.data(), sizeof(h));
    input.remove_prefix(sizeof(h));
    size_t announced = h.size > sizeof(h) ? h.size - sizeof(h) : 0;
    std::string_view payload = input.substr(0, announced);
    input.remove_prefix(payload.size());

    if (h.hwnd >= 1 && h.hwnd <= 15) h.hwnd = h.hwnd <= made.size() ? made[h.hwnd - 1] : 0xFFFF;
    h.seq = ++seq;
    const bool wrong_size = h.reserved & 1;
    const int surface = (h.reserved & 2) ? SurfaceFile(((h.reserved >> 2) & 0x3FFF) * 1024) : -1;
    if (!wrong_size) h.size = static_cast<uint32_t>(sizeof(h) + payload.size());

    // Sent as one packet exactly as built, a wrong size included.
    iovec iov[2] = {{&h, sizeof(h)}, {const_cast<char*>(payload.data()), payload.size()}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = payload.empty() ? 1 : 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (surface >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof(control);
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &surface, sizeof(int));
    }
    ssize_t sent = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (surface >= 0) close(surface);
    if (sent < 0) break;  // dropped already

    wire::Header reply;
    std::string answer;
    if (!AwaitReply(fd, h.seq, &reply, &answer)) break;
    if (h.kind == wire::Kind::kCreateWindow && reply.hwnd != 0) made.push_back(reply.hwnd);
    if (h.kind == wire::Kind::kQuery && !(reply.flags & wire::kFailed)) {
      FUZZ_CHECK(wire::WindowRecord::Decode(answer, &record));
      FUZZ_CHECK(record.Encode() == answer);
    }
  }
  close(fd);

  // The connection's windows die with it.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fuzz::kHangMilliseconds);
  while (device.WindowCount() != 0) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < end);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
