// The taskbar icon window: a small child of the platform's taskbar that shows the service's state
// as a 16 x 16 picture (at 96 dpi) drawn on the taskbar's own background, and opens or closes
// the pop-up on a tap. Derived windows handle their own messages and pass the rest here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/registry.h"
#include "platform/core/window_system.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"

namespace service {

// The icon's size on a 96 dpi screen, its place on the taskbar, and its settling timer.
inline constexpr int kIconSize96 = 16;
inline constexpr int kIconLeft96 = 120;
inline constexpr int kIconTop96 = 5;
inline constexpr int kIconLeftLandscape96 = 180;
inline constexpr uint32_t kSettleTimerId = 458;
inline constexpr uint32_t kSettlePeriodMs = 300;
// The settling timer stops after the tick on which the count is above this.
inline constexpr int kSettleTicks = 10;

// What a tap on the icon opens and closes (the pop-up window).
class IconPopup {
 public:
  virtual ~IconPopup() = default;
  // Closes the pop-up when its window exists, else makes and shows it.
  virtual void Toggle() = 0;
};

class NotifyIconWindow {
 public:
  // Reads "InVGA" from the product key. ws and registry must outlive the window.
  NotifyIconWindow(platform::WindowSystem& ws, platform::Registry& registry);
  virtual ~NotifyIconWindow();
  NotifyIconWindow(const NotifyIconWindow&) = delete;
  NotifyIconWindow& operator=(const NotifyIconWindow&) = delete;

  // Creates the window as a child of `parent` with `title` at the default place, top-most, and
  // starts the settling repaints; WM_CREATE reaches WindowProc. False when the platform refused
  // it (a window made before stays the current one). A second call makes a new current window;
  // the one before stays until its owner destroys it, and its messages go to FormerWindowProc.
  bool Create(platform::Hwnd parent, std::string_view title);
  // What a tap toggles; nullptr: nothing. Must outlive the window object or be replaced.
  void SetPopup(IconPopup* popup) { popup_ = popup; }
  // Shows or hides the icon by "showicon" and moves it to "iconpos" ("iconpos_w" on a landscape
  // screen), read from the product key now.
  void ApplyIconPlacement();

  platform::Hwnd hwnd() const { return hwnd_; }
  bool in_vga() const { return in_vga_; }
  gfx::Dpi dpi() const;

 protected:
  // The window's messages. The base paints the icon, runs the settling repaints and toggles the
  // pop-up on a tap; the rest goes to the platform's default handling.
  virtual platform::LResult WindowProc(uint32_t msg, platform::WParam wparam,
                                       platform::LParam lparam);
  // Messages of a window this object made before its current one; the base leaves them to the
  // platform's default handling.
  virtual platform::LResult FormerWindowProc(platform::Hwnd hwnd, uint32_t msg,
                                             platform::WParam wparam, platform::LParam lparam);
  // Draws the icon's content onto a picture whose background (the taskbar's) is already there.
  virtual void DrawIcon(gfx::DeviceContext& dc);

  platform::WindowSystem& ws_;
  platform::Registry& registry_;

 private:
  void PaintIcon();

  platform::Hwnd hwnd_ = platform::kNoWindow;
  IconPopup* popup_ = nullptr;
  int settle_ticks_ = 0;
  bool painting_ = false;
  bool in_vga_ = false;
};

}  // namespace service
