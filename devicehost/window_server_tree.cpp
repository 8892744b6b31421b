// The window tree of the server: Z order, positions, hit testing, input routing, activation and
// the composition of every visible window into the screen buffer.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "devicehost/window_server.h"
#include "devicehost/window_server_internal.h"

namespace devicehost {

using platform::Point;

namespace {

// The farthest a window's origin is taken to be from the screen's; it leaves room for the sizes
// and positions added to it.
constexpr int64_t kMaxScreenOffset = int64_t{1} << 30;

}  // namespace

// A window whose parent handle no longer resolves is treated as top-level.
std::vector<Hwnd>& WindowServer::SiblingsOf(const Window& w) {
  if (w.parent != 0) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return top_level_;
}

// Keeps topmost windows in one block at the front of the list. The window is removed first so it
// is never listed twice. first_plain finds the first non-topmost entry, which is just below that
// block. With [T1, T2, A] and plain C, HWND_TOP gives [T1, T2, C, A].
void WindowServer::Restack(Window& w, Hwnd insert_after) {
  auto& list = SiblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
  auto first_plain = [&] {
    return std::find_if(list.begin(), list.end(), [&](Hwnd h) {
      Window* s = Find(h);
      return s == nullptr || !s->topmost();
    });
  };
  if (insert_after == platform::HWND_TOPMOST) {
    w.ex_style |= platform::WS_EX_TOPMOST;
    list.insert(list.begin(), w.hwnd);
  } else if (insert_after == platform::HWND_NOTOPMOST) {
    w.ex_style &= ~platform::WS_EX_TOPMOST;
    list.insert(first_plain(), w.hwnd);
  } else if (insert_after == platform::HWND_TOP) {
    list.insert(w.topmost() ? list.begin() : first_plain(), w.hwnd);
  } else if (insert_after == platform::HWND_BOTTOM) {
    w.ex_style &= ~platform::WS_EX_TOPMOST;
    list.push_back(w.hwnd);
  } else {
    // A handle that is not a sibling acts like HWND_TOP. Otherwise the window goes just below that
    // sibling and takes on its topmost state.
    auto it = std::find(list.begin(), list.end(), insert_after);
    if (it == list.end()) {
      list.insert(w.topmost() ? list.begin() : first_plain(), w.hwnd);
    } else {
      Window* after = Find(insert_after);
      if (after && after->topmost()) {
        w.ex_style |= platform::WS_EX_TOPMOST;
      } else {
        w.ex_style &= ~platform::WS_EX_TOPMOST;
      }
      list.insert(it + 1, w.hwnd);
    }
  }
}

// A move keeps the old size, and a resize grows from the left and top that are now in place.
// Visibility changes made here are not repainted here; the caller composes.
void WindowServer::SetWindowPos(Window& w, Hwnd insert_after, Rect r, uint32_t flags) {
  if (!(flags & platform::SWP_NOMOVE)) {
    int width = w.rect.width(), height = w.rect.height();
    w.rect.left = r.left;
    w.rect.top = r.top;
    w.rect.right = r.left + width;
    w.rect.bottom = r.top + height;
  }
  if (!(flags & platform::SWP_NOSIZE)) {
    w.rect.right = w.rect.left + r.width();
    w.rect.bottom = w.rect.top + r.height();
  }
  if (!(flags & platform::SWP_NOZORDER)) Restack(w, insert_after);
  if (flags & platform::SWP_SHOWWINDOW) w.style |= platform::WS_VISIBLE;
  if (flags & platform::SWP_HIDEWINDOW) w.style &= ~platform::WS_VISIBLE;
}

// For GW_CHILD, handle 0 yields the frontmost top-level window. GW_OWNER always yields 0. Next
// means lower in the Z order.
Hwnd WindowServer::Relation(Hwnd hwnd, uint32_t relation) {
  if (relation == platform::GW_CHILD) {
    Window* w = Find(hwnd);
    if (hwnd == 0) return top_level_.empty() ? 0 : top_level_.front();
    return (w && !w->children.empty()) ? w->children.front() : 0;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (relation == platform::GW_OWNER) return 0;
  auto& list = SiblingsOf(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return 0;
  switch (relation) {
    case platform::GW_HWNDFIRST:
      return list.front();
    case platform::GW_HWNDLAST:
      return list.back();
    case platform::GW_HWNDNEXT:
      return (it + 1 == list.end()) ? 0 : *(it + 1);
    case platform::GW_HWNDPREV:
      return (it == list.begin()) ? 0 : *(it - 1);
    default:
      return 0;
  }
}

Point WindowServer::ScreenOrigin(const Window& w) {
  // Summed in 64 bits: however deep the nesting, a window far off the screen stays far off.
  int64_t x = w.rect.left, y = w.rect.top;
  for (Window* up = Find(w.parent); up != nullptr; up = Find(up->parent)) {
    // Each step is clamped to ±2^30, so the result always fits an int.
    x = std::clamp<int64_t>(x + up->rect.left, -kMaxScreenOffset, kMaxScreenOffset);
    y = std::clamp<int64_t>(y + up->rect.top, -kMaxScreenOffset, kMaxScreenOffset);
  }
  return Point{static_cast<int>(x), static_cast<int>(y)};
}

Rect WindowServer::ScreenRect(const Window& w) {
  Point o = ScreenOrigin(w);
  return Rect{o.x, o.y, o.x + w.rect.width(), o.y + w.rect.height()};
}

// A parent handle that no longer resolves ends the walk as if the window had no parent.
bool WindowServer::Showing(const Window& w) {
  const Window* at = &w;
  while (at != nullptr) {
    if (!at->visible()) return false;
    at = at->parent ? Find(at->parent) : nullptr;
  }
  return true;
}

Hwnd WindowServer::TopLevelOf(Hwnd hwnd) {
  Window* w = Find(hwnd);
  while (w != nullptr && w->parent != 0) w = Find(w->parent);
  return w ? w->hwnd : 0;
}

// Walks from the front of the list. The first visible window whose shape holds the point wins, and
// the search then descends into its children to return the deepest hit.
Hwnd WindowServer::HitTest(const std::vector<Hwnd>& z_order, int x, int y) {
  for (Hwnd h : z_order) {
    Window* w = Find(h);
    if (w == nullptr || !w->visible() || !InShape(*w, x, y)) continue;
    Hwnd inner = HitTest(w->children, x, y);
    return inner ? inner : h;
  }
  return 0;
}

void WindowServer::Activate(Hwnd top, uint32_t how) {
  // Activating the active window, or handle 0, changes nothing and posts no events.
  if (top == 0 || top == active_) return;
  Hwnd old = active_;
  active_ = top;
  // A drag or menu of the window losing activation ends: its capture is cancelled.
  if (capture_ && old && TopLevelOf(capture_) == old) {
    PostEvent(capture_, platform::WM_CANCELMODE, 0, 0);
    capture_ = 0;
  }
  // Topmost windows are not restacked when activated.
  if (Window* w = Find(top); w && !w->topmost()) {
    Restack(*w, platform::HWND_TOP);
    Compose(ScreenRect(*w));
  }
  PostEvent(old, platform::WM_ACTIVATE, platform::WA_INACTIVE, top);
  PostEvent(top, platform::WM_ACTIVATE, how, old);
}

void WindowServer::Pointer(uint32_t msg, int x, int y) {
  // While the captured window exists, it gets every pointer event regardless of position.
  Hwnd target = (capture_ && Find(capture_)) ? capture_ : HitTest(top_level_, x, y);
  Window* w = Find(target);
  if (w == nullptr) return;
  if (msg == platform::WM_LBUTTONDOWN) {
    // Tapping another window activates it; the taskbar and other topmost bars do not take
    // activation from the application below them.
    Window* top = Find(TopLevelOf(target));
    if (top && !top->topmost()) Activate(top->hwnd, platform::WA_CLICKACTIVE);
  }
  Point o = ScreenOrigin(*w);
  uint64_t buttons = msg == platform::WM_LBUTTONUP ? 0 : platform::MK_LBUTTON;
  // Coordinates are relative to the target: the point (120, 80) on a window at (100, 50) arrives
  // as (20, 30). The left button counts as held except on its release.
  PostEvent(target, msg, buttons, platform::MakeLParam(x - o.x, y - o.y));
}

void WindowServer::Key(uint32_t vk, bool down) {
  // Keys go to the focus window while it exists, otherwise to the active window.
  Hwnd target = Find(focus_) ? focus_ : active_;
  PostEvent(target, down ? platform::WM_KEYDOWN : platform::WM_KEYUP, vk, 1);
}

void WindowServer::Rotate() {
  std::swap(config_.width, config_.height);
  // A 240 by 320 screen becomes 320 by 240. The angle wraps from 270 to 0.
  angle_ = (angle_ + 90) % 360;
  CreateScreen();
  if (rotated_) rotated_(angle_);
  for (Hwnd t : std::vector<Hwnd>(top_level_)) {
    PostEvent(t, platform::WM_SETTINGCHANGE, 0, 0);
  }
}

// Frees the old buffer first. On failure screen_ stays null, and Compose then draws nothing.
bool WindowServer::CreateScreen() {
  if (screen_) munmap(screen_, screen_size_);
  if (screen_fd_ >= 0) close(screen_fd_);
  screen_ = nullptr;
  screen_size_ = size_t(config_.width) * size_t(config_.height) * 3;
  screen_fd_ = memfd_create("screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (screen_fd_ < 0 || ftruncate(screen_fd_, static_cast<off_t>(screen_size_)) != 0) return false;
  void* p = mmap(nullptr, screen_size_, PROT_READ | PROT_WRITE, MAP_SHARED, screen_fd_, 0);
  if (p == MAP_FAILED) return false;
  screen_ = static_cast<uint8_t*>(p);
  // Programs get the screen to read; only the server's own mapping may write it.
  fcntl(screen_fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE);
  ++screen_generation_;
  Compose(Rect{0, 0, config_.width, config_.height});
  return true;
}

// Clears the area to zeros, then draws the top-level windows from the back of the list to the
// front, so windows nearer the front overwrite those behind them.
void WindowServer::Compose(Rect area) {
  if (screen_ == nullptr) return;
  area = platform::IntersectRect(area, Rect{0, 0, config_.width, config_.height});
  if (area.empty()) return;
  for (int y = area.top; y < area.bottom; ++y) {
    // Byte offset of the area's row start, three bytes per pixel: row y times width plus left.
    std::memset(screen_ + (size_t(y) * config_.width + area.left) * 3, 0, size_t(area.width()) * 3);
  }
  for (auto it = top_level_.rbegin(); it != top_level_.rend(); ++it) {
    Window* w = Find(*it);
    if (w && w->visible()) ComposeWindow(*w, area);
  }
  if (screen_changed_) screen_changed_();
}

bool WindowServer::InShape(const Window& w, int x, int y) {
  Rect at = ScreenRect(w);
  if (!at.Contains(Point{x, y})) return false;
  if (w.shape.empty()) return true;
  Point in{x - at.left, y - at.top};
  return std::any_of(w.shape.begin(), w.shape.end(),
                     [in](const Rect& r) { return r.Contains(in); });
}

// Each shape rectangle is drawn separately, clipped to the area. Rectangles that overlap are
// simply copied twice.
void WindowServer::ComposeWindow(const Window& w, Rect clip) {
  if (w.shape.empty()) return ComposeWindowPart(w, clip);
  Rect at = ScreenRect(w);
  for (const Rect& s : w.shape) {
    Rect part{at.left + s.left, at.top + s.top, at.left + s.right, at.top + s.bottom};
    ComposeWindowPart(w, platform::IntersectRect(part, clip));
  }
}

// Copies only the part the surface covers. A surface narrower than the window leaves the rest as
// Compose cleared it. Children are clipped to this window's visible part and drawn back to front.
void WindowServer::ComposeWindowPart(const Window& w, Rect clip) {
  Rect at = ScreenRect(w);
  Rect r = platform::IntersectRect(at, clip);
  if (r.empty()) return;
  if (w.surface) {
    Rect in_surface = platform::IntersectRect(
        r, Rect{at.left, at.top, at.left + w.surface_width, at.top + w.surface_height});
    for (int y = in_surface.top; y < in_surface.bottom; ++y) {
      const uint8_t* src =
          w.surface + (size_t(y - at.top) * w.surface_width + (in_surface.left - at.left)) * 3;
      std::memcpy(screen_ + (size_t(y) * config_.width + in_surface.left) * 3, src,
                  size_t(in_surface.width()) * 3);
    }
  }
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    Window* c = Find(*it);
    if (c && c->visible()) ComposeWindow(*c, r);
  }
}

platform::ScreenView WindowServer::screen() const {
  return platform::ScreenView{screen_, config_.width, config_.height, config_.width * 3};
}

}  // namespace devicehost
