// The taskbar icon window: a small child of the platform's taskbar that a program draws its
// icon into. Derived windows handle their own messages and pass the rest here.
// FIXME: the icon bars and their placement; the icon is left blank for now.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/registry.h"
#include "platform/core/window_system.h"

namespace service {

// The icon's size on a 96 dpi screen.
inline constexpr int kIconSize96 = 16;

class NotifyIconWindow {
 public:
  // Reads "InVGA" from the product key. ws and registry must outlive the window.
  NotifyIconWindow(platform::WindowSystem& ws, platform::Registry& registry);
  virtual ~NotifyIconWindow();
  NotifyIconWindow(const NotifyIconWindow&) = delete;
  NotifyIconWindow& operator=(const NotifyIconWindow&) = delete;

  // Creates the window as a child of `parent` with `title`; WM_CREATE reaches WindowProc.
  // False when the platform refused it (a window made before stays the current one). A second
  // call makes a new current window; the one before stays until its owner destroys it, and its
  // messages go to FormerWindowProc.
  bool Create(platform::Hwnd parent, std::string_view title);
  platform::Hwnd hwnd() const { return hwnd_; }
  bool in_vga() const { return in_vga_; }

 protected:
  // The window's messages. The base paints the (blank) icon and leaves the rest to the
  // platform's default handling.
  virtual platform::LResult WindowProc(uint32_t msg, platform::WParam wparam,
                                       platform::LParam lparam);
  // Messages of a window this object made before its current one; the base leaves them to the
  // platform's default handling.
  virtual platform::LResult FormerWindowProc(platform::Hwnd hwnd, uint32_t msg,
                                             platform::WParam wparam, platform::LParam lparam);
  platform::WindowSystem& ws_;

 private:
  void PaintIcon();

  platform::Hwnd hwnd_ = platform::kNoWindow;
  bool in_vga_ = false;
};

}  // namespace service
