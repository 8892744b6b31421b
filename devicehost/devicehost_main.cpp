// devicehost --device DIR [--window [--zoom N]] [--no-startup]: the phone's shell and window
// server, switched on: it loads the traffic driver and starts the start-up entries' programs (not
// with --no-startup), and ends every program of the device when it ends. Headless by default;
// with --window the screen is also shown in a real window where mouse clicks are taps, each
// device pixel N x N window pixels. Runs until SIGTERM or SIGINT.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "devicehost/install_staging.h"
#include "devicehost/screen_window_module.h"
#include "devicehost/shell.h"
#include "devicehost/shell_bubbles.h"
#include "devicehost/standins/install.h"
#include "devicehost/startup_programs.h"
#include "devicehost/today_screen.h"
#include "devicehost/today_supervisor.h"
#include "devicehost/window_server.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/device_clock.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/processes/resident_heap.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_window_system.h"

namespace {

using namespace platform;
using platform::linux_backend::DeviceRoot;

int Usage() {
  std::fprintf(stderr, "usage: devicehost [--device DIR] [--window [--zoom N]] [--no-startup]\n");
  return 2;
}

// Where the rotation is announced to the programs that watch the registry.
void WriteAngle(const std::string& registry_path, int angle) {
  auto reg = linux_backend::SqliteRegistry::Open(registry_path);
  if (!reg.ok()) return;
  (void)reg.value()->CreateKey(RegRoot::kLocalMachine, "System\\GDI\\Rotation");
  (void)reg.value()->SetValue(RegRoot::kLocalMachine, "System\\GDI\\Rotation",
                              RegValue::Dword("Angle", static_cast<uint32_t>(angle)));
}

}  // namespace

int main(int argc, char** argv) {
  linux_backend::UseResidentHeap();
  std::string device_flag;
  bool window = false;
  int zoom = 0;  // the window's scale; 0: the largest that fits the display comfortably
  bool startup = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      device_flag = argv[++i];
    } else if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
    } else if (std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n < 1 || n > 16) {
        std::fprintf(stderr, "devicehost: --zoom takes a whole number from 1 to 16\n");
        return 2;
      }
      zoom = static_cast<int>(n);
    } else if (std::strcmp(argv[i], "--no-startup") == 0) {
      startup = false;
    } else {
      return Usage();
    }
  }
  if (zoom != 0 && !window) {
    std::fprintf(stderr, "devicehost: --zoom is the window's scale; it needs --window\n");
    return 2;
  }
  auto root = DeviceRoot::Open(DeviceRoot::Resolve(device_flag));
  if (!root.ok()) {
    std::fprintf(stderr, "devicehost: %s\n", root.status().ToString().c_str());
    return 1;
  }
  // An installation stopped half-way left its staged files; none runs while the lock is free.
  if (auto lock = devicehost::InstallLock::Take(*root.value(), /*wait=*/false); lock.ok()) {
    if (int removed = devicehost::ClearUnfinishedInstall(*root.value()); removed > 0) {
      std::fprintf(stderr, "devicehost: removed %d files an unfinished installation left\n",
                   removed);
    }
  }
  // The platform programs the system starts (control panel, help viewer, ...) are on every
  // running device; a device without them still runs, its programs just fail to start them.
  if (Status s = standins::InstallStandins(root.value()->dir()); !s.ok()) {
    std::fprintf(stderr, "devicehost: no stand-in programs: %s\n", s.ToString().c_str());
  }
  const DeviceProfile& profile = root.value()->profile();
  devicehost::ScreenConfig screen{profile.screen_width, profile.screen_height, profile.dpi,
                                  profile.dpi};
  std::string registry_path = root.value()->RegistryPath();
  WriteAngle(registry_path, 0);

  // Signals end the shell's loop; every thread inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

  // The window server runs on its own thread, so that it answers while the shell waits.
  std::promise<Status> listening;
  linux_backend::LinuxEventLoop* server_loop = nullptr;
  // Set while the shell runs; called on the server thread after the windows changed.
  std::atomic<bool> windows_dirty{false};
  std::function<void()> on_windows_changed;
  // Set while a real window shows the screen; called on the server thread after a change.
  std::atomic<bool> screen_dirty{false};
  std::mutex hook_mutex;
  std::function<void()> on_screen_changed;
  std::thread server_thread([&] {
    linux_backend::LinuxEventLoop loop;
    devicehost::WindowServer server(loop, screen);
    server.SetRotated([&](int angle) { WriteAngle(registry_path, angle); });
    server.SetScreenChanged([&] {
      if (screen_dirty.exchange(true)) return;  // a presentation is already on its way
      std::lock_guard<std::mutex> lock(hook_mutex);
      if (on_screen_changed) on_screen_changed();
    });
    server_loop = &loop;
    server.SetWindowsChanged([&] {
      if (windows_dirty.exchange(true)) return;  // the shell is told already
      std::lock_guard<std::mutex> lock(hook_mutex);
      if (on_windows_changed) on_windows_changed();
    });
    Status s = server.Listen(root.value()->dir());
    listening.set_value(s);
    if (s.ok()) loop.Run();
  });
  Status listen_status = listening.get_future().get();
  if (!listen_status.ok()) {
    server_thread.join();
    std::fprintf(stderr, "devicehost: %s\n", listen_status.ToString().c_str());
    return 1;
  }

  int exit_code = 0;
  {
    linux_backend::LinuxWindowSystem ws(root.value()->dir());
    auto clock = linux_backend::DeviceClock::Open(*root.value());
    auto zone = TzdbTimeZone::Create(profile.time_zone);
    if (!zone.ok()) zone = TzdbTimeZone::Create("UTC");
    if (!clock.ok() || !zone.ok()) {
      std::fprintf(stderr, "devicehost: no device clock or time zone\n");
      exit_code = 1;
    } else {
      devicehost::Shell shell(ws, *clock.value(), *zone.value());
      Status started = shell.Start();
      if (started.ok()) {
        auto look = [&] {
          ws.PostTask([&] {
            windows_dirty = false;
            shell.OnWindowsChanged();
          });
        };
        std::lock_guard<std::mutex> lock(hook_mutex);
        on_windows_changed = look;
        look();  // changes before now left the flag up
      }
      // Bubbles and message boxes of the programs (a shell without them still runs).
      devicehost::ShellBubbles bubbles(ws);
      if (started.ok()) {
        if (Status b = bubbles.Start(); !b.ok()) {
          std::fprintf(stderr, "devicehost: %s\n", b.ToString().c_str());
        }
      }
      // The Today screen, its plug-ins each in a process of their own (today_supervisor.h).
      std::unique_ptr<devicehost::TodaySupervisor> today_hosts;
      std::unique_ptr<devicehost::TodayScreen> today;
      if (started.ok()) {
        DeviceRoot* device = root.value().get();
        if (std::string program = devicehost::TodayHostProgram(); !program.empty()) {
          today_hosts = std::make_unique<devicehost::TodaySupervisor>(
              ws.loop(), device->dir(), program, [device](std::string_view phone) {
                auto host = device->HostPath(phone);
                return host.ok() ? host.value() : std::string();
              });
        }
        today = std::make_unique<devicehost::TodayScreen>(
            ws,
            [&registry_path]() -> std::unique_ptr<Registry> {
              auto reg = linux_backend::SqliteRegistry::Open(registry_path);
              if (!reg.ok()) return nullptr;
              return std::move(reg.value());
            },
            today_hosts.get(),
            [&] {
              return devicehost::TodayDateText(zone.value()->ToLocal(clock.value()->UtcNow()));
            });
        if (!today->Start(shell.desktop())) {
          std::fprintf(stderr, "devicehost: the Today screen's window was refused\n");
        }
      }
      std::unique_ptr<devicehost::ScreenWindowModule> view;
      if (started.ok() && window) {
        view = devicehost::ScreenWindowModule::Open(ws, zoom);
        if (!view) std::fprintf(stderr, "devicehost: no display for --window; running headless\n");
      }
      if (view) {
        std::lock_guard<std::mutex> lock(hook_mutex);
        on_screen_changed = [&] {
          ws.PostTask([&] {
            screen_dirty = false;
            view->Present();
          });
        };
        // The screen changed before there was a window to present it to (the shell drew its
        // windows at its start), which left the flag set with no presentation on its way: every
        // later change was taken for one already coming, and the window kept its first picture.
        // The first presentation clears it, as every presentation does.
        ws.PostTask([&] {
          screen_dirty = false;
          view->Present();
        });
      }
      if (!started.ok()) {
        std::fprintf(stderr, "devicehost: %s\n", started.ToString().c_str());
        exit_code = 1;
      } else {
        if (signal_fd >= 0) {
          ws.loop().WatchFd(signal_fd, [&] {
            signalfd_siginfo info;
            while (read(signal_fd, &info, sizeof(info)) == sizeof(info)) ws.Quit(0);
          });
        }
        std::string shown = view ? " with a window at zoom " + std::to_string(view->zoom()) : "";
        std::fprintf(stderr, "devicehost: running on %s (%dx%d, %d dpi)%s\n",
                     root.value()->dir().c_str(), screen.width, screen.height, screen.dpi_x,
                     shown.c_str());
        // Switched off, the device ends every program it runs, also with --no-startup: whoever
        // started them (the setup hook, devicectl start), nothing else would end them.
        auto programs = std::make_unique<devicehost::StartupPrograms>(root.value()->dir());
        if (startup) programs->Start();
        exit_code = ws.Run();
        // The programs end (and save) while the window server still answers.
        programs.reset();
      }
      std::lock_guard<std::mutex> lock(hook_mutex);
      on_screen_changed = nullptr;
      on_windows_changed = nullptr;
    }
  }
  server_loop->PostTask([&] { server_loop->Quit(0); });
  server_thread.join();
  if (signal_fd >= 0) close(signal_fd);
  return exit_code;
}
