// The real window (screen_window.h) lives in a module of its own, tb_screen_window.so, loaded
// only when devicehost runs with --window: SDL2 and the libraries it brings (X11, Wayland, sound,
// D-Bus: about 4 MB resident) stay out of a headless device.
#pragma once

#include <memory>

#include "platform/linux/windows/linux_window_system.h"

namespace devicehost {

// The module's entry points (C names, so that dlsym finds them).
using OpenScreenWindowFn = void* (*)(platform::linux_backend::LinuxWindowSystem* ws, int zoom);
using ScreenWindowZoomFn = int (*)(void* window);
using PresentScreenWindowFn = void (*)(void* window);
using CloseScreenWindowFn = void (*)(void* window);
inline constexpr const char* kScreenWindowModule = "tb_screen_window.so";

class ScreenWindowModule {
 public:
  // Loads the module (next to devicehost, else the one this build made) and opens the window
  // on ws's thread at `zoom` (0: ScreenWindow's default for the display); nullptr when the module
  // or a display is missing. ws must outlive it.
  static std::unique_ptr<ScreenWindowModule> Open(platform::linux_backend::LinuxWindowSystem& ws,
                                                  int zoom);
  ~ScreenWindowModule();
  ScreenWindowModule(const ScreenWindowModule&) = delete;
  ScreenWindowModule& operator=(const ScreenWindowModule&) = delete;

  // Copies the composed screen into the window.
  void Present();
  // Window pixels per device pixel.
  int zoom() const { return zoom_(window_); }

 private:
  ScreenWindowModule() = default;
  void* module_ = nullptr;
  void* window_ = nullptr;
  PresentScreenWindowFn present_ = nullptr;
  CloseScreenWindowFn close_ = nullptr;
  ScreenWindowZoomFn zoom_ = nullptr;
};

}  // namespace devicehost
