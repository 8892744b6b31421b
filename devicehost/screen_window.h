// A real window (SDL2) that shows the device's screen; a mouse click or drag in it is pen input.
#pragma once

#include <memory>

#include "platform/linux/linux_window_system.h"

namespace devicehost {

class ScreenWindow {
 public:
  // Opens the window on ws's thread; nullptr when there is no display. ws must outlive it.
  static std::unique_ptr<ScreenWindow> Open(platform::linux_backend::LinuxWindowSystem& ws);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  // Copies the composed screen into the window.
  void Present();

 private:
  struct Impl;
  explicit ScreenWindow(std::unique_ptr<Impl> impl);
  void PollEvents();

  std::unique_ptr<Impl> impl_;
};

}  // namespace devicehost
