#include "service/notify_icon_window.h"

#include <cstring>
#include <string>

#include "common/settings.h"

namespace service {
namespace {

constexpr const char* kIconWindowClass = "TallyvigilIcon";
// The taskbar's colour where the icon sits, so that a blank icon does not show.
constexpr uint8_t kBlank[3] = {18, 53, 132};

}  // namespace

NotifyIconWindow::NotifyIconWindow(platform::WindowSystem& ws, platform::Registry& registry)
    : ws_(ws) {
  in_vga_ = common::ProductKey(registry).ReadDword("InVGA", 0) != 0;
}

NotifyIconWindow::~NotifyIconWindow() {
  if (hwnd_ != platform::kNoWindow) {
    ws_.SetWindowUserData(hwnd_, nullptr);
    ws_.DestroyWindow(hwnd_);
  }
}

bool NotifyIconWindow::Create(platform::Hwnd parent, std::string_view title) {
  // The class is registered once per process and outlives this object: its procedure finds the
  // window object through the window's user data, set from the creation parameter.
  platform::WindowSystem& ws = ws_;
  platform::WindowClass wc;
  wc.name = kIconWindowClass;
  wc.proc = [&ws](platform::Hwnd hwnd, uint32_t msg, platform::WParam w,
                  platform::LParam l) -> platform::LResult {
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
  platform::ScreenInfo screen = ws_.GetScreenInfo();
  int w = (screen.dpi_x * kIconSize96 + 48) / 96;
  int h = (screen.dpi_y * kIconSize96 + 48) / 96;
  platform::Rect taskbar = ws_.GetClientRect(parent);
  int x = taskbar.width() - w * 5;  // left of the clock
  int y = (taskbar.height() - h) / 2;
  platform::Hwnd previous = hwnd_;
  platform::Hwnd made = ws_.CreateWindow({.class_name = kIconWindowClass,
                                          .title = std::string(title),
                                          .style = platform::WS_CHILD | platform::WS_VISIBLE,
                                          .x = x < 0 ? 0 : x,
                                          .y = y < 0 ? 0 : y,
                                          .width = w,
                                          .height = h,
                                          .parent = parent,
                                          .create_param = this});
  hwnd_ = made != platform::kNoWindow ? made : previous;
  return made != platform::kNoWindow;
}

platform::LResult NotifyIconWindow::WindowProc(uint32_t msg, platform::WParam wparam,
                                               platform::LParam lparam) {
  if (msg == platform::WM_PAINT) {
    PaintIcon();
    return 0;
  }
  return ws_.DefWindowProc(hwnd_, msg, wparam, lparam);
}

platform::LResult NotifyIconWindow::FormerWindowProc(platform::Hwnd hwnd, uint32_t msg,
                                                     platform::WParam wparam,
                                                     platform::LParam lparam) {
  return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
}

void NotifyIconWindow::PaintIcon() {
  platform::PaintStruct ps = ws_.BeginPaint(hwnd_);
  const platform::Surface& s = ps.surface;
  if (s.pixels != nullptr) {
    for (int y = 0; y < s.height; ++y) {
      uint8_t* row = s.pixels + static_cast<size_t>(y) * s.stride;
      for (int x = 0; x < s.width; ++x) std::memcpy(row + 3 * x, kBlank, 3);
    }
  }
  ws_.EndPaint(hwnd_, ps);
}

}  // namespace service
