// The phone's shell windows that devicehost owns: the desktop (the Today screen's background,
// bottom of the Z order) and the taskbar (class "HHTaskBar", topmost across the top of the
// screen, with the active window's title and the clock). They are ordinary windows of the
// window system, owned by devicehost's shell thread.
#pragma once

#include <memory>
#include <string>

#include "devicehost/shell_drawing.h"
#include "platform/core/clock.h"
#include "platform/core/result.h"
#include "platform/core/window_system.h"
#include "platform/gfx/font.h"

namespace devicehost {

inline constexpr const char* kTaskbarClass = "HHTaskBar";
inline constexpr const char* kDesktopClass = "Desktop";
// WM_SETTINGCHANGE's wParam that makes the Today screen reload its items.
inline constexpr uint64_t kTodayReloadWParam = 0xF2;
// The taskbar's height at 96 dpi.
inline constexpr int kTaskbarHeight96 = 26;

class Shell {
 public:
  // ws, clock and zone must outlive the shell; everything runs on ws's thread.
  Shell(platform::WindowSystem& ws, platform::Clock& clock, platform::TimeZone& zone);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the desktop and the taskbar. Unavailable without a window server.
  platform::Status Start();
  platform::Hwnd taskbar() const { return taskbar_; }
  platform::Hwnd desktop() const { return desktop_; }
  // The windows changed (the window server tells): the taskbar looks at the active window's
  // title and the title-bar OK again. Between changes it asks the server nothing; its clock
  // wakes it once a minute (and when the device's time is changed, WM_TIMECHANGE).
  void OnWindowsChanged();

 private:
  platform::LResult TaskbarProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult DesktopProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  void Layout();
  void PaintTaskbar(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const platform::PaintStruct& ps);
  void PaintDesktop(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const platform::PaintStruct& ps);
  std::string ClockText();
  std::string TitleText();
  // The clock's and the date's minute: repaints what changed and waits for the next one.
  void Tick();
  // Where the clock's area ends: the screen's edge, or a title-bar OK's left edge.
  int StatusRight();
  // Where the notification icons (the taskbar's visible children) begin; `right` when none.
  int IconsLeft(int right);

  platform::WindowSystem& ws_;
  platform::Clock& clock_;
  platform::TimeZone& zone_;
  platform::ScreenInfo screen_;
  platform::Hwnd taskbar_ = 0;
  platform::Hwnd desktop_ = 0;
  std::string shown_clock_;
  std::string shown_title_;
  int shown_status_right_ = 0;
  std::string shown_date_;
};

}  // namespace devicehost
