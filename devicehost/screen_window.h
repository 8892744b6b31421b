// A real window (SDL2) that shows the device's screen; a mouse click or drag in it is pen input.
#pragma once

#include <memory>

#include "platform/linux/windows/linux_window_system.h"

namespace devicehost {

// The largest whole-number zoom at which a screen of this size, in either orientation, fits the
// display comfortably (at least 1).
int DefaultZoom(int display_width, int display_height, int screen_width, int screen_height);

class ScreenWindow {
 public:
  // Opens the window on ws's thread; nullptr when there is no display. ws must outlive it.
  // Each device pixel shows as `zoom` x `zoom` window pixels; 0 picks DefaultZoom for the
  // display.
  static std::unique_ptr<ScreenWindow> Open(platform::linux_backend::LinuxWindowSystem& ws,
                                            int zoom = 0);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  // Copies the composed screen into the window.
  void Present();
  int zoom() const;

 private:
  struct Impl;
  explicit ScreenWindow(std::unique_ptr<Impl> impl);
  void PollEvents();

  std::unique_ptr<Impl> impl_;
};

}  // namespace devicehost
