/*
 * Exports ScreenWindow under four C names so the loader can find them with dlsym. The window
 * crosses as a void* released from its unique_ptr. The caller owns it until tb_close_screen_window
 * deletes it.
 */
#include "devicehost/screen_window_module.h"

#include "devicehost/screen_window.h"

// In the module: the window behind C names.
extern "C" __attribute__((visibility("default"))) void* tb_open_screen_window(
    platform::linux_backend::LinuxWindowSystem* ws, int zoom) {
  // A failed Open releases nullptr, which the loader takes as failure.
  return devicehost::ScreenWindow::Open(*ws, zoom).release();
}
extern "C" __attribute__((visibility("default"))) int tb_screen_window_zoom(void* window) {
  return static_cast<devicehost::ScreenWindow*>(window)->zoom();
}
extern "C" __attribute__((visibility("default"))) void tb_present_screen_window(void* window) {
  static_cast<devicehost::ScreenWindow*>(window)->Present();
}
extern "C" __attribute__((visibility("default"))) void tb_close_screen_window(void* window) {
  delete static_cast<devicehost::ScreenWindow*>(window);
}
