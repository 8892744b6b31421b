/*
 * Carries control codes between a device's manager and its driver process over a Unix
 * SOCK_SEQPACKET socket, with one request message and one reply message per code. On the manager
 * side, SocketDeviceDriver connects once per open device. SocketOpenDevice then writes a 20-byte
 * little-endian head plus any input bytes and waits up to ten seconds for the reply. On the driver
 * side, SocketDeviceServer binds the socket, and its thread polls a stop eventfd, the listening
 * socket and each admitted client, passing every request to the handler and sending its result
 * back. The destructor runs Stop, and Stop does nothing for a server that never started.
 */
#include "platform/linux/devices/socket_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::linux_backend {

namespace {

constexpr uint32_t kMagic = 0x56445442;  // "BTDV"
constexpr uint32_t kFlagValue = 1;
// Request head: magic at byte 0, code at 4, by-value flag at 8, value at 12 and the caller's
// output size at 16. Reply head: ok at 0 and error at 4, with data after it. No message exceeds
// kMaxMessage, so input bytes are limited to 65536 - 20 = 65516.
constexpr size_t kRequestHead = 20;
constexpr size_t kReplyHead = 8;
constexpr size_t kMaxMessage = 64 * 1024;
// A driver answers a code at once; one that does not within this time is treated as gone.
constexpr int kAnswerTimeoutMs = 10000;

// Little-endian whatever the host: 0x01020304 is appended as 04 03 02 01, and Get32 reads those
// four bytes back as 0x01020304.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t Get32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // Leaves room for the terminating NUL that memcpy copies, so a path exactly as long as sun_path
  // is refused.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return -1;
  // SEQPACKET keeps message boundaries, so one recv returns exactly one whole request or reply.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || !PeerIsSameUser(fd)) {
    ::close(fd);  // no driver, or a socket of another user
    return -1;
  }
  return fd;
}

class SocketOpenDevice : public OpenDevice {
 public:
  explicit SocketOpenDevice(int fd) : fd_(fd) {}
  ~SocketOpenDevice() override { ::close(fd_); }

  IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t> output) override {
    std::string request;
    Put32(request, kMagic);
    Put32(request, code);
    Put32(request, input.value ? kFlagValue : 0);
    Put32(request, input.value.value_or(0));
    Put32(request, static_cast<uint32_t>(output.size()));
    // A by-value input sends only the head; its value travels in the fourth word.
    if (!input.value) {
      if (input.bytes.size() > kMaxMessage - kRequestHead) {
        return {false, 0, kErrorInvalidParameter};
      }
      request.append(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
    }
    // MSG_NOSIGNAL makes a closed driver a failed send instead of SIGPIPE; a short or failed send
    // counts as the device being gone.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      return {false, 0, kErrorDeviceGone};
    }
    pollfd p{fd_, POLLIN, 0};
    int ready;
    // EINTR restarts the full wait; a timeout (0) or a poll error reports the device gone.
    do {
      ready = ::poll(&p, 1, kAnswerTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return {false, 0, kErrorDeviceGone};
    std::vector<char> reply(kMaxMessage);
    ssize_t n = ::recv(fd_, reply.data(), reply.size(), 0);
    // A reply shorter than its 8-byte head, including 0 when the driver closed, counts as gone.
    if (n < static_cast<ssize_t>(kReplyHead)) return {false, 0, kErrorDeviceGone};
    IoOutcome outcome;
    outcome.ok = Get32(reply.data()) != 0;
    outcome.error = Get32(reply.data() + 4);
    // Only what fits the caller's buffer is copied: with a 4-byte output and a 20-byte reply, 12
    // data bytes arrive, 4 are copied and bytes_returned is 4.
    size_t out = std::min(output.size(), static_cast<size_t>(n) - kReplyHead);
    if (out > 0) std::memcpy(output.data(), reply.data() + kReplyHead, out);
    outcome.bytes_returned = static_cast<uint32_t>(out);
    return outcome;
  }

 private:
  int fd_;
};

}  // namespace

// Connects and closes at once, so each call is a fresh probe of whether the driver process
// answers.
bool SocketDeviceDriver::LoadedByPlatform() {
  int fd = Connect(socket_path_);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Access and share modes are not sent; each open device owns its connection, which its destructor
// closes.
Result<std::unique_ptr<OpenDevice>> SocketDeviceDriver::Open(uint32_t, uint32_t) {
  int fd = Connect(socket_path_);
  if (fd < 0) return Status::Unavailable("the driver at " + socket_path_ + " does not answer");
  return std::unique_ptr<OpenDevice>(std::make_unique<SocketOpenDevice>(fd));
}

SocketDeviceServer::~SocketDeviceServer() { Stop(); }

Status SocketDeviceServer::Start(const std::string& socket_path) {
  sockaddr_un addr;
  if (!FillAddress(socket_path, &addr)) {
    return Status::InvalidArgument("socket path too long: " + socket_path);
  }
  // Probes before unlinking, so the socket file of a driver that still answers is never removed.
  int probe = Connect(socket_path);
  if (probe >= 0) {
    ::close(probe);
    return Status::Unavailable("another driver already answers at " + socket_path);
  }
  ::unlink(socket_path.c_str());  // stale, from a driver that ended without cleaning up
  listen_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return Status::FromErrno(errno, "socket");
  // Only the device's owner may open the device: the file admits no one else, and the server
  // checks who connects (Serve).
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd_, 16) != 0) {
    Status s = Status::FromErrno(errno, "listen on " + socket_path);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return s;
  }
  // path_ is set only once listening succeeds, and Stop unlinks only while listen_fd_ is valid, so
  // a failed Start removes nothing.
  path_ = socket_path;
  // The gate and the stop eventfd are made before the thread starts, because Serve uses both.
  gate_ = std::make_unique<OwnerOnlyGate>(socket_path);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
  return Status::Ok();
}

void SocketDeviceServer::Stop() {
  // The eventfd write wakes Serve's poll, and joining before closing the listener keeps Serve from
  // polling a closed descriptor. A second call finds nothing joinable and each descriptor at -1.
  if (thread_.joinable()) {
    uint64_t one = 1;
    ssize_t w = ::write(stop_fd_, &one, sizeof(one));
    (void)w;
    thread_.join();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(path_.c_str());
  }
  if (stop_fd_ >= 0) {
    ::close(stop_fd_);
    stop_fd_ = -1;
  }
}

void SocketDeviceServer::Serve() {
  std::vector<int> clients;
  // Left uninitialised: only the pages the requests reach are resident, not the whole room.
  std::unique_ptr<char[]> room(new char[kMaxMessage]);
  char* const buffer = room.get();
  for (;;) {
    // Rebuilt each round because clients change: index 0 is the stop eventfd, 1 the listener, and
    // 2 onward the clients in order.
    std::vector<pollfd> fds{{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (int c : clients) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A stop takes precedence over pending requests, which are left unanswered.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0 && gate_->Admit(c)) {
        clients.push_back(c);
      } else if (c >= 0) {
        ::close(c);  // another user: not a code of it is read
      }
    }
    // Clients to drop are closed only after the walk, so no descriptor still listed in fds is
    // closed mid-loop.
    std::vector<int> gone;
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int c = fds[i].fd;
      // MSG_DONTWAIT keeps one client from stalling the others; EAGAIN or EINTR leaves it for the
      // next round.
      ssize_t n = ::recv(c, buffer, kMaxMessage, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n < static_cast<ssize_t>(kRequestHead) || Get32(buffer) != kMagic) {
        gone.push_back(c);  // closed, or not speaking the protocol
        continue;
      }
      uint32_t code = Get32(buffer + 4);
      bool by_value = (Get32(buffer + 8) & kFlagValue) != 0;
      uint32_t value = Get32(buffer + 12);
      uint32_t output_size = Get32(buffer + 16);
      // Byte input views the shared buffer, so it is valid only during the handler call; the next
      // recv overwrites it.
      IoInput input =
          by_value ? IoInput::Value(value)
                   : IoInput::Bytes({reinterpret_cast<const uint8_t*>(buffer) + kRequestHead,
                                     static_cast<size_t>(n) - kRequestHead});
      IoReply reply = handler_(code, input, output_size);
      std::string out;
      Put32(out, reply.ok ? 1 : 0);
      Put32(out, reply.error);
      // Cut to the caller's output size and to what fits after the 8-byte head (65528 bytes).
      out.append(reply.output.substr(0, std::min<size_t>(output_size, kMaxMessage - kReplyHead)));
      // A client that cannot take its reply at once is dropped rather than waited for.
      if (::send(c, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) gone.push_back(c);
    }
    for (int c : gone) {
      ::close(c);
      std::erase(clients, c);
    }
  }
  // Only the clients are closed here; Stop closes the listener and the eventfd.
  for (int c : clients) ::close(c);
}

}  // namespace platform::linux_backend
