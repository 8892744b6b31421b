// What a program receives on its window endpoint from any other process: the byte stream of
// frames a peer sends (SendMessage, SendNotifyMessage, PostMessage, invalidations). The input is
// that stream as is; the target only puts its windows' handles in for handles 1..3 (the header's
// hwnd) of the frames it can find, so that the messages reach windows.
//
// The receiving windows do what the device's programs do with these messages: they read the
// bytes of WM_COPYDATA (the service decodes a traffic report, the shell its requests) and the
// structures that WM_CREATE, WM_SETTEXT, WM_GETTEXT and WM_NOTIFY point to. What must hold: no
// message reaches a window with a pointer into nowhere, nothing crashes, every request is
// answered, and the connection ends when the stream does.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "common/traffic_report.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/window_device.h"
#include "platform/linux/windows/linux_window_system.h"
#include "platform/linux/windows/window_protocol.h"

namespace {

namespace wire = platform::linux_backend::wire;
using platform::LParam;
using platform::LResult;
using platform::WParam;

// Reads every byte a message's lParam claims to point to, the way a program's procedure would.
LResult Receive(uint32_t msg, WParam wparam, LParam lparam) {
  volatile uint8_t sum = 0;
  switch (msg) {
    case platform::WM_COPYDATA: {
      const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(lparam);
      const auto* bytes = static_cast<const uint8_t*>(data->lpData);
      for (uint32_t i = 0; i < data->cbData; ++i) sum = sum + bytes[i];
      (void)common::DecodeTrafficReport({bytes, data->cbData});
      return 1;
    }
    case platform::WM_CREATE: {
      const auto* create = reinterpret_cast<const platform::CreateStruct*>(lparam);
      return static_cast<LResult>(create->title.size() + create->class_name.size());
    }
    case platform::WM_SETTEXT:
      return static_cast<LResult>(std::strlen(reinterpret_cast<const char*>(lparam)));
    case platform::WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lparam);
      if (wparam > 0) out[0] = '\0';
      return 0;
    }
    case platform::WM_NOTIFY: {
      const auto* header = reinterpret_cast<const uint32_t*>(lparam);
      return header[0];
    }
    default:
      return -1;  // the default procedure's
  }
}

// A program of the device with a top-level window and a child, on its own thread.
class Program {
 public:
  static Program& Get() {
    static Program* program = new Program();  // lives as long as its thread
    return *program;
  }
  const std::string& endpoint() const { return endpoint_; }
  uint32_t window(int n) const { return windows_[n]; }
  // Waits until the program handled what was delivered before (asked on its thread).
  void Sync() {
    fuzz::RunOn(*ws_, [] { return 0; });
  }

 private:
  Program() {
    fuzz::WindowDevice& device = fuzz::WindowDevice::Get();
    std::promise<void> started;
    std::thread([this, &device, &started] {
      platform::linux_backend::LinuxWindowSystem ws(device.root());
      FUZZ_CHECK(ws.connected());
      ws_ = &ws;
      platform::WindowClass window_class;
      window_class.name = "FuzzReceiver";
      window_class.proc = [&ws](platform::Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
        if (msg == platform::WM_CLOSE || msg == platform::WM_DESTROY) return LResult{0};
        LResult r = Receive(msg, wparam, lparam);
        return r != -1 ? r : ws.DefWindowProc(hwnd, msg, wparam, lparam);
      };
      window_class.background = 0x808080;
      FUZZ_CHECK(ws.RegisterClass(window_class).ok());
      windows_[1] = ws.CreateWindow({.class_name = "FuzzReceiver",
                                     .title = "top",
                                     .style = platform::WS_VISIBLE,
                                     .width = 100,
                                     .height = 80});
      windows_[2] = ws.CreateWindow({.class_name = "FuzzReceiver",
                                     .title = "child",
                                     .style = platform::WS_CHILD | platform::WS_VISIBLE,
                                     .x = 10,
                                     .y = 10,
                                     .width = 30,
                                     .height = 20,
                                     .parent = windows_[1]});
      windows_[3] = windows_[1] + 0x1000;  // no such window
      FUZZ_CHECK(windows_[1] != 0 && windows_[2] != 0);
      auto record = ws.Query(windows_[1]);
      FUZZ_CHECK(record && !record->endpoint.empty());
      endpoint_ = record->endpoint;
      started.set_value();
      ws.Run();
    }).detach();
    started.get_future().get();
  }

  platform::linux_backend::LinuxWindowSystem* ws_ = nullptr;
  std::string endpoint_;
  uint32_t windows_[4] = {};
};

// Puts the program's handles into the frames that can be found in the stream.
std::string WithHandles(std::string stream, const Program& program) {
  size_t at = 0;
  while (at + sizeof(wire::Header) <= stream.size()) {
    wire::Header h;
    std::memcpy(&h, stream.data() + at, sizeof(h));
    if (h.hwnd >= 1 && h.hwnd <= 3) {
      h.hwnd = program.window(static_cast<int>(h.hwnd));
      std::memcpy(stream.data() + at, &h, sizeof(h));
    }
    if (h.size < sizeof(h)) break;  // the receiver stops here too
    at += h.size;
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Program& program = Program::Get();
  const std::string stream =
      WithHandles(std::string(reinterpret_cast<const char*>(data), size), program);

  sockaddr_storage addr;
  unsigned len = 0;
  FUZZ_CHECK(wire::MakeAddress(program.endpoint(), &addr, &len));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0);
  // Written while the answers are read, so that neither side waits on a full socket.
  size_t written = 0;
  if (stream.empty()) shutdown(fd, SHUT_WR);
  bool open = true;
  while (open) {
    pollfd p{fd, static_cast<short>(POLLIN | (written < stream.size() ? POLLOUT : 0)), 0};
    fuzz::WaitFor(&p);  // the program reads, answers or ends the connection
    if (p.revents & POLLOUT) {
      ssize_t n =
          send(fd, stream.data() + written, stream.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) written = stream.size();  // dropped: nothing more to send
      if (written == stream.size()) shutdown(fd, SHUT_WR);
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char answers[4096];
      ssize_t n = recv(fd, answers, sizeof(answers), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) open = false;
    }
  }
  close(fd);
  program.Sync();  // posted messages are handled too before the next input
  return 0;
}
