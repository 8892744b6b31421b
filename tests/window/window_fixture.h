// A window server and client threads in one process, for tests of the window system's
// behaviour across threads (every client thread is what a process of the device would be).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "devicehost/window_server.h"
#include "gtest/gtest.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"

namespace window_test {

using platform::linux_backend::LinuxEventLoop;
using platform::linux_backend::LinuxWindowSystem;

inline std::string MakeTempDir() {
  std::string pattern = "/tmp/tb-window-XXXXXX";
  char* dir = mkdtemp(pattern.data());
  return dir ? std::string(dir) : std::string();
}

// Runs a function on a thread's event loop and waits for its result.
template <typename Loop, typename F>
auto RunOn(Loop& loop, F fn) {
  using R = decltype(fn());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto result = task->get_future();
  loop.PostTask([task] { (*task)(); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the thread did not answer";
    std::abort();  // a hung thread would hang the suite; fail loudly instead
  }
  return result.get();
}

// The window server on its own thread.
class ServerThread {
 public:
  explicit ServerThread(const std::string& root, devicehost::ScreenConfig screen = {}) {
    std::promise<bool> started;
    thread_ = std::thread([&] {
      LinuxEventLoop loop;
      devicehost::WindowServer server(loop, screen);
      loop_ = &loop;
      server_ = &server;
      started.set_value(server.Listen(root).ok());
      loop.Run();
      server_ = nullptr;
    });
    ok_ = started.get_future().get();
  }
  ~ServerThread() {
    loop_->PostTask([this] { loop_->Quit(0); });
    thread_.join();
  }
  bool ok() const { return ok_; }
  template <typename F>
  auto Run(F fn) {
    return RunOn(*loop_, [this, fn] { return fn(*server_); });
  }

 private:
  std::thread thread_;
  LinuxEventLoop* loop_ = nullptr;
  devicehost::WindowServer* server_ = nullptr;
  bool ok_ = false;
};

// A client of the device on its own thread, as another process would be.
class ClientThread {
 public:
  explicit ClientThread(const std::string& root) {
    std::promise<void> started;
    thread_ = std::thread([&] {
      LinuxWindowSystem ws(root);
      ws_ = &ws;
      started.set_value();
      ws.Run();
      ws_ = nullptr;
    });
    started.get_future().get();
  }
  ~ClientThread() { Stop(); }
  // Ends the thread and its connections, like a process that dies.
  void Stop() {
    if (!thread_.joinable()) return;
    ws_->PostTask([this] { ws_->Quit(0); });
    thread_.join();
  }
  template <typename F>
  auto Run(F fn) {
    return RunOn(*ws_, [this, fn] { return fn(*ws_); });
  }

 private:
  std::thread thread_;
  LinuxWindowSystem* ws_ = nullptr;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir();
    ASSERT_FALSE(root_.empty());
    server_ = std::make_unique<ServerThread>(root_);
    ASSERT_TRUE(server_->ok());
    ws_ = std::make_unique<LinuxWindowSystem>(root_);
    ASSERT_TRUE(ws_->connected());
  }
  void TearDown() override {
    ws_.reset();
    server_.reset();
    std::filesystem::remove_all(root_);
  }
  // Registers a class whose procedure is `proc` (defaults handled by DefWindowProc).
  static void AddClass(platform::WindowSystem& ws, const std::string& name,
                       platform::WindowProc proc, int64_t background = -1) {
    platform::WindowProc with_default = [&ws, proc](platform::Hwnd h, uint32_t m,
                                                    platform::WParam w, platform::LParam l) {
      if (proc) {
        if (auto r = proc(h, m, w, l); r != kDefault) return r;
      }
      return ws.DefWindowProc(h, m, w, l);
    };
    ASSERT_TRUE(ws.RegisterClass({name, with_default, background}).ok());
  }
  static platform::Hwnd Create(platform::WindowSystem& ws, const std::string& cls,
                               const std::string& title, uint32_t style, platform::Rect r,
                               platform::Hwnd parent = 0, uint32_t ex_style = 0) {
    return ws.CreateWindow({cls, title, style, ex_style, r.left, r.top, r.width(), r.height(),
                            parent, nullptr});
  }
  // A procedure's answer meaning "let the default handle it".
  static constexpr platform::LResult kDefault = -0x7777;

  std::string root_;
  std::unique_ptr<ServerThread> server_;
  std::unique_ptr<LinuxWindowSystem> ws_;
};

}  // namespace window_test
