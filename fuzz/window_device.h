// A device's window system inside a fuzz target: the window server on a thread of its own, in a
// device folder of this process, as devicehost runs it. Made once per process and never torn
// down (its thread runs until the process ends).
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "devicehost/window_server.h"
#include "fuzz/fuzz_check.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/window_protocol.h"

namespace fuzz {

// Runs `fn` on the loop's thread and waits for its result (a loop that does not answer within
// kHangMilliseconds fails the check).
template <typename Loop, typename F>
auto RunOn(Loop& loop, F fn) {
  using R = decltype(fn());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto result = task->get_future();
  loop.PostTask([task] { (*task)(); });
  FUZZ_CHECK(result.wait_for(std::chrono::milliseconds(kHangMilliseconds)) ==
             std::future_status::ready);
  return result.get();
}

// Waits for events on one descriptor, going on after a signal (libFuzzer's timer interrupts
// waits); fails the check when nothing comes within kHangMilliseconds.
inline void WaitFor(pollfd* p) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMilliseconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    FUZZ_CHECK(left.count() > 0);
    int n = poll(p, 1, static_cast<int>(left.count()));
    if (n > 0) return;
    FUZZ_CHECK(n < 0 && errno == EINTR);
  }
}

class WindowDevice {
 public:
  static WindowDevice& Get() {
    static WindowDevice* device = new WindowDevice();  // lives as long as its thread
    return *device;
  }

  const std::string& root() const { return root_; }
  // How many windows the server has (asked on its thread).
  size_t WindowCount() {
    return RunOn(*loop_, [this] { return server_->window_count(); });
  }
  // A new connection to the server, as a client process opens it (blocking).
  int Connect() const {
    sockaddr_storage addr;
    unsigned len = 0;
    FUZZ_CHECK(platform::linux_backend::wire::MakeAddress(
        platform::linux_backend::wire::ServerSocketPath(root_), &addr, &len));
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0);
    return fd;
  }

 private:
  WindowDevice() {
    std::string dir =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tb-fuzz-device-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir.data()) != nullptr);
    root_ = dir;
    static std::string removed_at_exit = root_;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed_at_exit, ec);
    });
    std::promise<bool> started;
    thread_ = std::thread([this, &started] {
      platform::linux_backend::LinuxEventLoop loop;
      devicehost::WindowServer server(loop, devicehost::ScreenConfig{});
      loop_ = &loop;
      server_ = &server;
      started.set_value(server.Listen(root_).ok());
      loop.Run();
    });
    thread_.detach();
    FUZZ_CHECK(started.get_future().get());
  }

  std::string root_;
  std::thread thread_;
  platform::linux_backend::LinuxEventLoop* loop_ = nullptr;
  devicehost::WindowServer* server_ = nullptr;
};

}  // namespace fuzz
