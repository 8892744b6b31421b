#include "devicehost/shell.h"

#include <algorithm>
#include <cstdio>

#include "devicehost/shell_drawing.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/scale.h"
#include "platform/ui/control_classes.h"

namespace devicehost {

using namespace platform;

namespace {

constexpr uint32_t kClockTimer = 1;

}  // namespace

Shell::Shell(WindowSystem& ws, Clock& clock, TimeZone& zone)
    : ws_(ws), clock_(clock), zone_(zone) {}

Shell::~Shell() {
  if (taskbar_) ws_.DestroyWindow(taskbar_);
  if (desktop_) ws_.DestroyWindow(desktop_);
}

Status Shell::Start() {
  if (!ws_.connected()) return Status::Unavailable("no window server");
  screen_ = ws_.GetScreenInfo();
  Status s = ws_.RegisterClass(
      {kTaskbarClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return TaskbarProc(h, m, w, l); }, -1});
  if (!s.ok()) return s;
  s = ws_.RegisterClass(
      {kDesktopClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return DesktopProc(h, m, w, l); }, -1});
  if (!s.ok()) return s;
  gfx::Dpi dpi{screen_.dpi_x, screen_.dpi_y};
  int bar = dpi.ScaleY(kTaskbarHeight96);
  desktop_ = ws_.CreateWindow({kDesktopClass, "Desktop", WS_POPUP | WS_VISIBLE, 0, 0, 0,
                               screen_.width, screen_.height, 0, nullptr});
  taskbar_ = ws_.CreateWindow({kTaskbarClass, "", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0,
                               screen_.width, bar, 0, nullptr});
  if (!desktop_ || !taskbar_) return Status::Unavailable("the shell's windows were refused");
  ws_.SetWindowPos(desktop_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ws_.SetActiveWindow(desktop_);
  Tick();
  return Status::Ok();
}

void Shell::Layout() {
  screen_ = ws_.GetScreenInfo();
  gfx::Dpi dpi{screen_.dpi_x, screen_.dpi_y};
  ws_.SetWindowPos(desktop_, HWND_BOTTOM, 0, 0, screen_.width, screen_.height, SWP_NOZORDER);
  // Its place in the Z order stays: a program's title-bar OK lies above it.
  ws_.SetWindowPos(taskbar_, HWND_TOPMOST, 0, 0, screen_.width, dpi.ScaleY(kTaskbarHeight96),
                   SWP_NOZORDER);
  ws_.InvalidateRect(desktop_, nullptr, true);
  ws_.InvalidateRect(taskbar_, nullptr, true);
}

std::string Shell::ClockText() {
  LocalTime t = zone_.ToLocal(clock_.UtcNow());
  char text[16];
  std::snprintf(text, sizeof(text), "%d:%02d", t.hour, t.minute);
  return text;
}

int Shell::StatusRight() {
  // A program's title-bar OK lies over the taskbar's right end: the clock and the signal bars
  // move left of it, as the phone shows them.
  // Asked every second: one lookup, not a walk over every window.
  const Hwnd ok = ws_.FindWindow(ui::kTitleOkClass, "");
  if (ok == kNoWindow || !ws_.IsWindowVisible(ok)) return screen_.width;
  return std::min(screen_.width, ws_.GetWindowRect(ok).left);
}

void Shell::OnWindowsChanged() {
  if (taskbar_ != kNoWindow &&
      (TitleText() != shown_title_ || StatusRight() != shown_status_right_)) {
    ws_.InvalidateRect(taskbar_, nullptr, false);
  }
}

void Shell::Tick() {
  if (ClockText() != shown_clock_) ws_.InvalidateRect(taskbar_, nullptr, false);
  // The date line of the desktop changes at midnight.
  if (desktop_) ws_.SendMessage(desktop_, WM_TIMER, kClockTimer, 0);
  // Woken again just after the device's clock turns to the next minute.
  const uint32_t into_minute =
      static_cast<uint32_t>(clock_.UtcNow() % 60) * 1000 + clock_.UtcMillis();
  ws_.SetTimer(taskbar_, kClockTimer, 60000 - into_minute + 20);
}

int Shell::IconsLeft(int right) {
  int left = right;
  for (Hwnd h = ws_.GetWindow(taskbar_, GW_CHILD); h != kNoWindow;
       h = ws_.GetWindow(h, GW_HWNDNEXT)) {
    if (ws_.IsWindowVisible(h)) left = std::min(left, ws_.GetWindowRect(h).left);  // x = 0
  }
  return left;
}

std::string Shell::TitleText() {
  Hwnd active = ws_.GetActiveWindow();
  if (active == 0 || active == desktop_) return "Start";
  std::string title = ws_.GetWindowText(active);
  return title.empty() ? "Start" : title;
}

LResult Shell::TaskbarProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_TIMER:
    case WM_TIMECHANGE:
      Tick();
      return 0;
    case WM_SETTINGCHANGE:
      Layout();  // the screen turned
      return 0;
    case WM_PAINT:
      PaintWindow(ws_, hwnd, [this](gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                    const PaintStruct& ps) { PaintTaskbar(dc, dpi, ps); });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

void Shell::PaintTaskbar(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const PaintStruct& ps) {
  int w = ps.surface.width, h = ps.surface.height;
  Gradient(dc, {0, 0, w, h}, gfx::Rgb(28, 70, 160), gfx::Rgb(8, 36, 104));
  dc.FillRect(gfx::Rect{0, h - 1, w, h}, gfx::Rgb(0, 16, 64));
  // The start button: a round emblem.
  int s = dpi.ScaleY(16), x0 = dpi.ScaleX(5), y0 = (h - s) / 2;
  dc.SelectPen(gfx::Pen::Solid(gfx::kWhite));
  dc.SelectBrush(gfx::Brush::Solid(gfx::Rgb(240, 160, 32)));
  std::vector<gfx::Point> round;
  for (int i = 0; i < 16; ++i) {
    static constexpr int kCircle[16][2] = {{8, 0},   {11, 1},  {14, 3}, {15, 5}, {16, 8}, {15, 11},
                                           {14, 13}, {11, 15}, {8, 16}, {5, 15}, {2, 13}, {1, 11},
                                           {0, 8},   {1, 5},   {2, 3},  {5, 1}};
    round.push_back({x0 + kCircle[i][0] * s / 16, y0 + kCircle[i][1] * s / 16});
  }
  dc.Polygon(round);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(gfx::kWhite);
  const std::string title_text = TitleText(), clock_text = ClockText();
  const int status_right = StatusRight();
  // Only a paint of the whole bar shows them all: after a part (the notification icon repaints
  // the row above it) the next second's look still finds what changed and repaints the bar.
  if (ps.paint.left <= 0 && ps.paint.top <= 0 && ps.paint.right >= w && ps.paint.bottom >= h) {
    shown_title_ = title_text;
    shown_clock_ = clock_text;
    shown_status_right_ = status_right;
  }
  const int right = std::min(w, status_right);
  // From the right: the clock, the signal bars left of it, the notification icons; the title
  // ends before whichever of them comes first, cut with "..." when it is longer.
  if (auto font = ShellFont(dpi.ScaleY(11), false)) dc.SelectFont(font);
  const int clock_w = dc.GetTextExtent(clock_text).cx;
  gfx::Rect clock{right - dpi.ScaleX(6) - clock_w, 0, right - dpi.ScaleX(6), h};
  dc.DrawText(clock_text, clock, gfx::kDtRight | gfx::kDtVCenter | gfx::kDtSingleLine);
  // Signal strength bars left of the clock.
  int bx = std::min(right - dpi.ScaleX(56), clock.left - dpi.ScaleX(16));
  const int title_right = std::min(bx, IconsLeft(bx)) - dpi.ScaleX(4);
  if (auto font = ShellFont(dpi.ScaleY(12), true)) dc.SelectFont(font);
  gfx::Rect title{x0 + s + dpi.ScaleX(6), 0, std::max(x0 + s + dpi.ScaleX(6), title_right), h};
  dc.DrawText(
      title_text, title,
      gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix | gfx::kDtEndEllipsis);
  for (int i = 0; i < 4; ++i) {
    int bh = dpi.ScaleY(3 + 2 * i);
    dc.FillRect(gfx::Rect{bx + i * dpi.ScaleX(3), h / 2 + dpi.ScaleY(5) - bh,
                          bx + i * dpi.ScaleX(3) + dpi.ScaleX(2), h / 2 + dpi.ScaleY(5)},
                gfx::kWhite);
  }
}

LResult Shell::DesktopProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_TIMER: {
      LocalTime t = zone_.ToLocal(clock_.UtcNow());
      if (TodayDateText(t) != shown_date_) {
        // The banner, and what lies over it (the Today screen's date strip).
        ws_.InvalidateRect(hwnd, nullptr, false);
        for (Hwnd h = ws_.GetWindow(hwnd, GW_CHILD); h != kNoWindow;
             h = ws_.GetWindow(h, GW_HWNDNEXT)) {
          ws_.InvalidateRect(h, nullptr, false);
        }
      }
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The Today screen, a child of the desktop, reloads its items on 0xF2 and follows the
      // screen when it turns.
      for (Hwnd h = ws_.GetWindow(hwnd, GW_CHILD); h != kNoWindow;
           h = ws_.GetWindow(h, GW_HWNDNEXT)) {
        ws_.PostMessage(h, msg, wparam, lparam);
      }
      return 0;
    case WM_PAINT:
      PaintWindow(ws_, hwnd, [this](gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                    const PaintStruct& ps) { PaintDesktop(dc, dpi, ps); });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

void Shell::PaintDesktop(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const PaintStruct& ps) {
  int w = ps.surface.width, h = ps.surface.height;
  int top = dpi.ScaleY(kTaskbarHeight96);
  int menu = dpi.ScaleY(26);
  dc.FillRect(gfx::Rect{0, 0, w, h}, gfx::kWhite);
  // The Today screen's banner with the date.
  LocalTime t = zone_.ToLocal(clock_.UtcNow());
  shown_date_ = TodayDateText(t);
  DrawDateBanner(dc, dpi, {0, top, w, top + dpi.ScaleY(22)}, shown_date_);
  // The items (owner, messages, appointments, tasks and the plug-ins) are windows of the Today
  // screen laid over this area (devicehost/today_screen.h).
  // The menu bar with its two soft keys.
  Gradient(dc, {0, h - menu, w, h}, gfx::Rgb(28, 70, 160), gfx::Rgb(8, 36, 104));
  dc.SetTextColor(gfx::kWhite);
  if (auto font = ShellFont(dpi.ScaleY(12), true)) dc.SelectFont(font);
  dc.DrawText("Calendar", gfx::Rect{0, h - menu, w / 2, h},
              gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  dc.DrawText("Contacts", gfx::Rect{w / 2, h - menu, w, h},
              gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  dc.FillRect(gfx::Rect{w / 2, h - menu + dpi.ScaleY(5), w / 2 + 1, h - dpi.ScaleY(5)},
              gfx::Rgb(120, 150, 210));
}

}  // namespace devicehost
