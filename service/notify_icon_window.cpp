/*
 * Makes a child window on the taskbar and routes its messages to this object through the window's
 * user data. Painting samples the taskbar's screen row just above the icon into a bitmap, lets
 * DrawIcon draw over it and copies the result into the window. A settling timer started by Create
 * repaints a few times. ApplyIconPlacement reads visibility and position from the product key on
 * demand.
 */
#include "service/notify_icon_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "devicesupport/device_identification.h"

namespace service {
namespace {

constexpr const char* kIconWindowClass = "TallyvigilIcon";

// The stored DWORD is read as signed, so a position can be negative; an absent value gives the
// default.
int32_t ReadSigned(platform::Registry& registry, std::string_view name, int32_t default_value) {
  auto v = common::ProductKey(registry).TryReadDword(name);
  return v ? static_cast<int32_t>(*v) : default_value;
}

}  // namespace

NotifyIconWindow::NotifyIconWindow(platform::WindowSystem& ws, platform::Registry& registry)
    : ws_(ws), registry_(registry) {
  in_vga_ = common::ProductKey(registry).ReadDword("InVGA", 0) != 0;
}

NotifyIconWindow::~NotifyIconWindow() {
  if (hwnd_ != platform::kNoWindow) {
    // With the user data cleared, messages sent while the window is destroyed reach the default
    // handling instead of this object.
    ws_.SetWindowUserData(hwnd_, nullptr);
    ws_.DestroyWindow(hwnd_);
  }
}

gfx::Dpi NotifyIconWindow::dpi() const {
  platform::ScreenInfo screen = ws_.GetScreenInfo();
  return gfx::Dpi{screen.dpi_x, screen.dpi_y};
}

bool NotifyIconWindow::Create(platform::Hwnd parent, std::string_view title) {
  // The class is registered once per process and outlives this object: its procedure finds the
  // window object through the window's user data, set from the creation parameter.
  platform::WindowSystem& ws = ws_;
  platform::WindowClass wc;
  wc.name = kIconWindowClass;
  // The lambda captures the window system through the local alias, not this object, because the
  // class and its procedure outlive any one object.
  wc.proc = [&ws](platform::Hwnd hwnd, uint32_t msg, platform::WParam w,
                  platform::LParam l) -> platform::LResult {
    // hwnd_ is set here, before CreateWindow returns, so WM_CREATE itself reaches WindowProc.
    if (msg == platform::WM_CREATE) {
      auto* self = static_cast<NotifyIconWindow*>(
          reinterpret_cast<const platform::CreateStruct*>(l)->create_param);
      ws.SetWindowUserData(hwnd, self);
      if (self != nullptr) self->hwnd_ = hwnd;
    }
    auto* self = static_cast<NotifyIconWindow*>(ws.GetWindowUserData(hwnd));
    if (self == nullptr) return ws.DefWindowProc(hwnd, msg, w, l);
    if (hwnd != self->hwnd_) return self->FormerWindowProc(hwnd, msg, w, l);
    return self->WindowProc(msg, w, l);
  };
  (void)ws_.RegisterClass(wc);  // registered already by an earlier window of this process
  const gfx::Dpi d = dpi();
  // WM_CREATE may already have overwritten hwnd_ with the new handle; a failed creation restores
  // the earlier window.
  platform::Hwnd previous = hwnd_;
  platform::Hwnd made =
      ws_.CreateWindow({.class_name = kIconWindowClass,
                        .title = std::string(title),
                        .style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP,
                        .x = d.ScaleX(kIconLeft96),
                        .y = d.ScaleY(kIconTop96),
                        .width = d.ScaleX(kIconSize96),
                        .height = d.ScaleY(kIconSize96),
                        .parent = parent,
                        .create_param = this});
  hwnd_ = made != platform::kNoWindow ? made : previous;
  if (made == platform::kNoWindow) return false;
  // SWP_NOSIZE makes the 0, 0 size ignored.
  ws_.SetWindowPos(made, platform::HWND_TOPMOST, d.ScaleX(kIconLeft96), d.ScaleY(kIconTop96), 0, 0,
                   platform::SWP_NOSIZE);
  settle_ticks_ = 0;
  ws_.SetTimer(made, kSettleTimerId, kSettlePeriodMs);
  return true;
}

void NotifyIconWindow::ApplyIconPlacement() {
  if (hwnd_ == platform::kNoWindow) return;
  const bool show = ReadSigned(registry_, "showicon", 0) != 0;
  platform::ScreenInfo screen = ws_.GetScreenInfo();
  const bool landscape =
      devicesupport::IsLandscapeClass(devicesupport::ScreenClassOf(screen.width, screen.height));
  // Defaults: hidden when "showicon" is absent; left edge at ScaleX(120) upright, or ScaleX(180)
  // on a landscape screen.
  const int32_t position = landscape ? ReadSigned(registry_, "iconpos_w", kIconLeftLandscape96)
                                     : ReadSigned(registry_, "iconpos", kIconLeft96);
  ws_.ShowWindow(hwnd_, show ? platform::SW_SHOW : platform::SW_HIDE);
  const gfx::Dpi d = dpi();
  ws_.SetWindowPos(hwnd_, platform::HWND_TOPMOST, d.ScaleX(position), d.ScaleY(kIconTop96), 0, 0,
                   platform::SWP_NOSIZE);
}

platform::LResult NotifyIconWindow::WindowProc(uint32_t msg, platform::WParam wparam,
                                               platform::LParam lparam) {
  switch (msg) {
    case platform::WM_PAINT:
      PaintIcon();
      return 0;
    case platform::WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case platform::WM_TIMER:
      if (wparam != kSettleTimerId) return 0;
      // The taskbar may still be drawing itself after the icon came: the icon takes its
      // background again a few times before it repaints only on demand.
      ws_.InvalidateRect(hwnd_, nullptr, true);
      ws_.UpdateWindow(hwnd_);
      // The count is checked before it grows, so the timer dies on the twelfth tick, about 3.6 s
      // after creation.
      if (settle_ticks_ > kSettleTicks) ws_.KillTimer(hwnd_, kSettleTimerId);
      ++settle_ticks_;
      return 0;
    case platform::WM_LBUTTONDOWN:
      ws_.InvalidateRect(hwnd_, nullptr, false);
      ws_.UpdateWindow(hwnd_);
      // Without a pop-up a tap only repaints.
      if (popup_ != nullptr) popup_->Toggle();
      return 0;
    default:
      return ws_.DefWindowProc(hwnd_, msg, wparam, lparam);
  }
}

platform::LResult NotifyIconWindow::FormerWindowProc(platform::Hwnd hwnd, uint32_t msg,
                                                     platform::WParam wparam,
                                                     platform::LParam lparam) {
  return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
}

// The base draws nothing, so its icon shows only the sampled taskbar background.
void NotifyIconWindow::DrawIcon(gfx::DeviceContext&) {}

void NotifyIconWindow::PaintIcon() {
  // Painting makes the taskbar repaint, which may ask for this window's paint again: that one
  // is left out.
  if (painting_) return;
  painting_ = true;
  const gfx::Dpi d = dpi();
  const int w = d.ScaleX(kIconSize96), h = d.ScaleY(kIconSize96);
  // The taskbar's row just above the icon, repainted first so that the screen holds the
  // taskbar's own pixels there.
  const platform::Point at = ws_.ClientToScreen(hwnd_, {0, 0});
  // An absolute screen row, not relative to the icon; at 96 dpi it is row 3 when ScaleY(4) is 4.
  const int strip_y = d.ScaleY(4) - 1;
  const platform::Hwnd parent = ws_.GetParent(hwnd_);
  if (parent != platform::kNoWindow) {
    const platform::Point in_parent = ws_.ScreenToClient(parent, {at.x, strip_y});
    const platform::Rect strip{in_parent.x, in_parent.y, in_parent.x + w, in_parent.y + 1};
    ws_.InvalidateRect(parent, &strip, false);
    // Painting the parent at once means the screen holds its fresh pixels before they are sampled.
    ws_.UpdateWindow(parent);
  }
  gfx::Bitmap picture(w, h);
  const platform::ScreenView screen = ws_.GetScreen();
  if (screen.pixels != nullptr && strip_y >= 0 && strip_y < screen.height) {
    const int from = std::clamp(at.x, 0, screen.width), to = std::clamp(at.x + w, 0, screen.width);
    const uint8_t* src = screen.pixels + static_cast<size_t>(strip_y) * screen.stride;
    // Every bitmap row gets the same sampled row. Columns off the screen are not copied: with at.x
    // = -4, width 16 and screen width 240, screen pixels 0 to 11 fill picture columns 4 to 15.
    for (int y = 0; y < h; ++y) {
      if (to > from) {
        std::memcpy(picture.row(y) + 3 * (from - at.x), src + 3 * from, size_t(3) * (to - from));
      }
    }
  }
  {
    gfx::DeviceContext dc(&picture);
    DrawIcon(dc);
  }
  platform::PaintStruct ps = ws_.BeginPaint(hwnd_);
  const platform::Surface& s = ps.surface;
  if (s.pixels != nullptr) {
    // The copy is clipped to both the surface and the picture, 3 bytes per pixel.
    const int rows = std::min(s.height, h), cols = std::min(s.width, w);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(s.pixels + static_cast<size_t>(y) * s.stride, picture.row(y), size_t(3) * cols);
    }
  }
  ws_.EndPaint(hwnd_, ps);
  painting_ = false;
}

}  // namespace service
