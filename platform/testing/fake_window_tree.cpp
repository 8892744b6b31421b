// The fake window system's windows: creation, placement, Z order, enumeration and pen input.
#include <unistd.h>

#include <algorithm>

#include "platform/core/text.h"
#include "platform/testing/fake_window_internal.h"
#include "platform/testing/fake_window_system.h"

namespace platform::testing {

FakeWindowSystem::Window* FakeWindowSystem::Find(Hwnd hwnd) {
  // Handles start at 0x10000, so 0 and destroyed handles both give nullptr.
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Hwnd>& FakeWindowSystem::SiblingsOf(const Window& w) {
  // A window whose parent is 0 or already destroyed is treated as top-level.
  if (Window* p = Find(w.parent)) return p->children;
  return top_level_;
}

// Sibling lists run top first, with topmost windows ahead of plain ones. The window is removed
// first so it is never listed twice.
void FakeWindowSystem::Restack(Window& w, Hwnd insert_after) {
  auto& list = SiblingsOf(w);
  std::erase(list, w.hwnd);
  // Position of the first non-topmost sibling, just below the topmost band; the list end if every
  // sibling is topmost.
  auto first_plain = [&] {
    return std::find_if(list.begin(), list.end(), [&](Hwnd h) {
      Window* s = Find(h);
      return s == nullptr || !s->topmost();
    });
  };
  if (insert_after == HWND_TOPMOST) {
    w.ex_style |= WS_EX_TOPMOST;
    // Goes to the very top and gains the topmost flag.
    list.insert(list.begin(), w.hwnd);
  } else if (insert_after == HWND_BOTTOM) {
    w.ex_style &= ~WS_EX_TOPMOST;
    // Loses topmost and goes to the very bottom.
    list.push_back(w.hwnd);
  } else if (insert_after == HWND_NOTOPMOST) {
    w.ex_style &= ~WS_EX_TOPMOST;
    // Loses topmost and goes to the top of the plain windows.
    list.insert(first_plain(), w.hwnd);
  } else if (auto it = std::find(list.begin(), list.end(), insert_after);
             insert_after != HWND_TOP && it != list.end()) {
    // Placed directly below the named window, keeping its own topmost flag.
    list.insert(it + 1, w.hwnd);
  } else {
    // HWND_TOP or an unknown handle: the top of its own band, so with [T1, P1] and T1 topmost a
    // plain window lands between them.
    list.insert(w.topmost() ? list.begin() : first_plain(), w.hwnd);
  }
}

void FakeWindowSystem::NewSurface(Window& w) {
  // Reallocates zeroed pixels at the current size, discarding old contents; negative sizes count
  // as 0.
  w.pixels.assign(size_t(std::max(0, w.rect.width())) * size_t(std::max(0, w.rect.height())) * 3,
                  0);
}

Status FakeWindowSystem::RegisterClass(const WindowClass& window_class) {
  if (window_class.name.empty()) return Status::InvalidArgument("a window class needs a name");
  // A second class with the same name is rejected rather than replacing the first.
  if (!classes_.emplace(window_class.name, window_class).second) {
    return Status::InvalidArgument("window class already registered: " + window_class.name);
  }
  return Status::Ok();
}

Hwnd FakeWindowSystem::AddForeignWindow(const CreateWindowParams& params, uint32_t pid,
                                        WindowProc proc) {
  auto w = std::make_unique<Window>();
  w->hwnd = next_hwnd_;
  // Handles step by 4 and are never reused.
  next_hwnd_ += 4;
  w->pid = pid;
  w->foreign = true;
  w->class_name = params.class_name;
  w->title = params.title;
  w->proc = std::move(proc);
  w->style = params.style;
  w->ex_style = params.ex_style;
  // The parent is kept only with WS_CHILD; otherwise the window is top-level.
  w->parent = (params.style & WS_CHILD) ? params.parent : 0;
  w->rect = Rect{params.x, params.y, params.x + params.width, params.y + params.height};
  NewSurface(*w);
  Window& ref = *w;
  windows_[ref.hwnd] = std::move(w);
  SiblingsOf(ref).insert(SiblingsOf(ref).begin(), ref.hwnd);
  // Restack moves it again: a topmost window to the very top, others to the top of the plain
  // windows.
  Restack(ref, ref.topmost() ? HWND_TOPMOST : HWND_TOP);
  return ref.hwnd;
}

Hwnd FakeWindowSystem::AddTaskbar() {
  // Scales 26 by dpi_y / 96, rounding to nearest: 26 at 96 dpi, (192 * 26 + 48) / 96 = 52 at 192
  // dpi.
  int height = (screen_.dpi_y * 26 + 48) / 96;
  return AddForeignWindow({"HHTaskBar", "", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0,
                           screen_.width, height, 0, nullptr});
}

Hwnd FakeWindowSystem::CreateWindow(const CreateWindowParams& params) {
  auto cls = classes_.find(params.class_name);
  if (cls == classes_.end()) return kNoWindow;
  // A child needs an existing parent, and while disconnected that parent cannot be foreign.
  if ((params.style & WS_CHILD) && Find(params.parent) == nullptr) return kNoWindow;
  if (!connected_ && (params.style & WS_CHILD) && Find(params.parent)->foreign) return kNoWindow;
  // Built as a foreign window of this process, then made an own window with the class's procedure
  // and background.
  Hwnd hwnd = AddForeignWindow(params, static_cast<uint32_t>(getpid()), cls->second.proc);
  Window* w = Find(hwnd);
  w->foreign = false;
  w->background = cls->second.background;
  CreateStruct cs{params.create_param, w->parent,        params.x,     params.y,
                  params.width,        params.height,    params.style, params.ex_style,
                  params.title,        params.class_name};
  // WM_CREATE is sent synchronously; -1 from the procedure destroys the window and fails creation.
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return kNoWindow;
  }
  // A visible new window gets a full invalidate with erase, so the next RunPending paints it.
  if (Window* again = Find(hwnd); again && again->visible()) InvalidateRect(hwnd, nullptr, true);
  // The procedure may already have destroyed the window during WM_CREATE.
  return Find(hwnd) ? hwnd : kNoWindow;
}

void FakeWindowSystem::Destroy(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  // WM_DESTROY reaches own windows before their children are torn down; the handler may destroy
  // the window itself, hence the second lookup.
  if (!w->foreign) Deliver(hwnd, WM_DESTROY, 0, 0, false);
  w = Find(hwnd);
  if (w == nullptr) return;
  // Iterates a copy because each child's Destroy erases it from w->children.
  for (Hwnd c : std::vector<Hwnd>(w->children)) Destroy(c);
  std::erase(SiblingsOf(*w), hwnd);
  // Drops its timers, queued posts and capture, active and focus references so nothing later
  // targets the dead handle; logged deliveries stay.
  std::erase_if(timers_, [hwnd](const auto& t) { return t.second.hwnd == hwnd; });
  std::erase_if(posted_, [hwnd](const Posted& p) { return p.hwnd == hwnd; });
  for (Hwnd* h : {&capture_, &active_, &focus_}) {
    if (*h == hwnd) *h = 0;
  }
  windows_.erase(hwnd);
}

bool FakeWindowSystem::DestroyWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  // Foreign windows are refused here; tests remove them with KillForeignWindow.
  if (w == nullptr || w->foreign) return false;
  Destroy(hwnd);
  return true;
}

void FakeWindowSystem::KillForeignWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w != nullptr && w->foreign) Destroy(hwnd);
}

bool FakeWindowSystem::ShowWindow(Hwnd hwnd, int show_command) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Returns the previous visibility. Showing a hidden window invalidates it; hiding leaves its
  // update region as it was.
  bool was = w->visible();
  if (show_command == SW_HIDE) {
    w->style &= ~WS_VISIBLE;
  } else {
    w->style |= WS_VISIBLE;
    if (!was) InvalidateRect(hwnd, nullptr, true);
  }
  return was;
}

bool FakeWindowSystem::SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int width,
                                    int height, uint32_t flags) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->foreign) return false;
  int old_w = w->rect.width(), old_h = w->rect.height();
  // A move keeps the old size; a resize is applied from the possibly new top-left corner, clamping
  // negative sizes to 0.
  if (!(flags & SWP_NOMOVE)) w->rect = Rect{x, y, x + old_w, y + old_h};
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(0, width);
    w->rect.bottom = w->rect.top + std::max(0, height);
  }
  // With SWP_NOZORDER, insert_after is ignored.
  if (!(flags & SWP_NOZORDER)) Restack(*w, insert_after);
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Only a size change reallocates and clears the pixels, invalidates and sends WM_SIZE; a pure
  // move does none of these.
  if (w->rect.width() != old_w || w->rect.height() != old_h) {
    NewSurface(*w);
    InvalidateRect(hwnd, nullptr, true);
    // As the device's client does: a window whose size changed is told at once.
    SendMessage(hwnd, WM_SIZE, 0, MakeLParam(w->rect.width(), w->rect.height()));
  }
  return true;
}

bool FakeWindowSystem::MoveWindow(Hwnd hwnd, int x, int y, int width, int height, bool repaint) {
  // HWND_TOP is ignored because of SWP_NOZORDER; repaint invalidates even when the size is
  // unchanged.
  bool ok = SetWindowPos(hwnd, HWND_TOP, x, y, width, height, SWP_NOZORDER);
  if (ok && repaint) InvalidateRect(hwnd, nullptr, true);
  return ok;
}

bool FakeWindowSystem::SetWindowText(Hwnd hwnd, std::string_view text) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  w->title = std::string(text);
  return true;
}

bool FakeWindowSystem::SetWindowRgn(Hwnd hwnd, const std::vector<Rect>& shape) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->foreign) return false;
  // HitTest consults the shape; an empty vector means the whole rectangle.
  w->shape = shape;
  return true;
}

WindowProc FakeWindowSystem::SetWindowProc(Hwnd hwnd, WindowProc proc) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->foreign) return {};
  // The swap leaves the old procedure in proc for return; foreign and unknown windows give an
  // empty one and stay unchanged.
  std::swap(w->proc, proc);
  return proc;
}

void FakeWindowSystem::SetWindowUserData(Hwnd hwnd, void* data) {
  if (Window* w = Find(hwnd)) w->user_data = data;
}

void* FakeWindowSystem::GetWindowUserData(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->user_data : nullptr;
}

std::vector<Hwnd> FakeWindowSystem::TopLevelWindows() {
  // While disconnected, enumeration sees no windows, which also empties FindWindow and broadcasts.
  return connected_ ? top_level_ : std::vector<Hwnd>{};
}

Hwnd FakeWindowSystem::GetWindow(Hwnd hwnd, uint32_t relation) {
  if (relation == GW_CHILD) {
    Window* w = Find(hwnd);
    // Children are stored top first, so this is the topmost child.
    return (w && !w->children.empty()) ? w->children.front() : 0;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  auto& list = SiblingsOf(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      // GW_HWNDFIRST is the top of the sibling Z order, GW_HWNDLAST the bottom.
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      // Next is the sibling just below; 0 at the bottom.
      return it + 1 == list.end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return it == list.begin() ? 0 : *(it - 1);
    default:
      return 0;
  }
}

Hwnd FakeWindowSystem::GetParent(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->parent : 0;
}

// Looked up by class among top-level windows; 0 unless the test added such a window.
Hwnd FakeWindowSystem::GetDesktopWindow() { return FindWindow("Desktop", ""); }

Hwnd FakeWindowSystem::FindWindow(std::string_view class_name, std::string_view title) {
  for (Hwnd h : TopLevelWindows()) {
    Window* w = Find(h);
    // An empty class or title matches anything; the first match from the top of Z order wins.
    if ((class_name.empty() || w->class_name == class_name) &&
        (title.empty() || w->title == title)) {
      return h;
    }
  }
  return 0;
}

bool FakeWindowSystem::IsWindow(Hwnd hwnd) { return Find(hwnd) != nullptr; }
bool FakeWindowSystem::IsWindowVisible(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w && w->visible();
}
std::string FakeWindowSystem::GetClassName(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->class_name : std::string();
}
std::string FakeWindowSystem::GetWindowText(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->title : std::string();
}
uint32_t FakeWindowSystem::GetWindowStyle(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->style : 0;
}
uint32_t FakeWindowSystem::GetWindowProcessId(Hwnd hwnd) {
  Window* w = Find(hwnd);
  return w ? w->pid : 0;
}

// Adds the offsets up the parent chain: a child at (5, 5) in a parent at (10, 20) sits at (15, 25)
// on screen.
Point FakeWindowSystem::Origin(const Window& w) {
  Point p{w.rect.left, w.rect.top};
  for (Window* up = Find(w.parent); up != nullptr; up = Find(up->parent)) {
    p.x += up->rect.left;
    p.y += up->rect.top;
  }
  return p;
}

bool FakeWindowSystem::Showing(const Window& w) {
  // True only when the window and every existing ancestor have WS_VISIBLE; a missing parent ends
  // the walk.
  for (const Window* at = &w; at != nullptr; at = at->parent ? Find(at->parent) : nullptr) {
    if (!at->visible()) return false;
  }
  return true;
}

Rect FakeWindowSystem::GetWindowRect(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return Rect{};
  Point o = Origin(*w);
  return Rect{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
}

Rect FakeWindowSystem::GetClientRect(Hwnd hwnd) {
  Window* w = Find(hwnd);
  // The client area is the whole window at origin 0, so client and window coordinates differ only
  // by the screen offset.
  return w ? Rect{0, 0, w->rect.width(), w->rect.height()} : Rect{};
}

Point FakeWindowSystem::ClientToScreen(Hwnd hwnd, Point p) {
  Rect r = GetWindowRect(hwnd);
  return Point{p.x + r.left, p.y + r.top};
}

Point FakeWindowSystem::ScreenToClient(Hwnd hwnd, Point p) {
  Rect r = GetWindowRect(hwnd);
  return Point{p.x - r.left, p.y - r.top};
}

uint32_t FakeWindowSystem::RegisterWindowMessage(std::string_view name) {
  if (name.empty() || !connected_) return 0;
  // Names are case-folded, so "Foo" and "foo" share one id; ids count up from
  // kFirstRegisteredMessage in registration order, and an empty name or disconnection gives 0.
  auto [it, added] = messages_.emplace(FoldCase(name), 0);
  if (added) it->second = kFirstRegisteredMessage + static_cast<uint32_t>(messages_.size() - 1);
  return it->second;
}

Hwnd FakeWindowSystem::HitTest(const std::vector<Hwnd>& order, Point p) {
  // Walks siblings top first; the first visible window whose rectangle, and shape if any, holds
  // the point wins, then its children are searched for a deeper hit. Children of hidden windows
  // are never reached.
  for (Hwnd h : order) {
    Window* w = Find(h);
    if (w == nullptr || !w->visible() || !GetWindowRect(h).Contains(p)) continue;
    if (!w->shape.empty()) {
      Rect at = GetWindowRect(h);
      Point in{p.x - at.left, p.y - at.top};
      if (std::none_of(w->shape.begin(), w->shape.end(),
                       [in](const Rect& r) { return r.Contains(in); }))
        continue;
    }
    Hwnd inner = HitTest(w->children, p);
    return inner ? inner : h;
  }
  return 0;
}

void FakeWindowSystem::Pointer(uint32_t msg, int x, int y) {
  // A captured window gets all pointer input wherever it lands; with no capture and no hit the
  // input is dropped.
  Hwnd target = capture_ ? capture_ : HitTest(top_level_, Point{x, y});
  if (target == 0) return;
  // A press activates the top-level ancestor unless it is topmost, so pressing a topmost bar
  // leaves the active window alone.
  if (msg == WM_LBUTTONDOWN) {
    Hwnd top = target;
    while (Find(top)->parent) top = Find(top)->parent;
    if (!Find(top)->topmost()) SetActiveWindow(top);
  }
  Point c = ScreenToClient(target, Point{x, y});
  // lParam carries client coordinates and wParam marks the button held except on release;
  // RunPending dispatches the message at once.
  PostMessage(target, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MakeLParam(c.x, c.y));
  RunPending();
}

void FakeWindowSystem::Tap(int x, int y) {
  Pointer(WM_LBUTTONDOWN, x, y);
  Pointer(WM_LBUTTONUP, x, y);
}

Hwnd FakeWindowSystem::SetCapture(Hwnd hwnd) {
  Hwnd old = capture_;
  // An unknown handle leaves capture unchanged but still returns the previous one.
  if (Find(hwnd)) capture_ = hwnd;
  return old;
}

bool FakeWindowSystem::ReleaseCapture() {
  capture_ = 0;
  return true;
}

Hwnd FakeWindowSystem::SetActiveWindow(Hwnd hwnd) {
  Hwnd old = active_;
  // Re-activating the active window or an unknown one posts nothing; otherwise WM_ACTIVATE is
  // posted to the old window, then the new one, each naming the other in lParam.
  if (Find(hwnd) == nullptr || hwnd == active_) return old;
  active_ = hwnd;
  if (old) PostMessage(old, WM_ACTIVATE, WA_INACTIVE, hwnd);
  PostMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, old);
  return old;
}

bool FakeWindowSystem::SetForegroundWindow(Hwnd hwnd) {
  if (Find(hwnd) == nullptr) return false;
  // Foreground here means activation only.
  SetActiveWindow(hwnd);
  return true;
}

Hwnd FakeWindowSystem::SetFocus(Hwnd hwnd) {
  Hwnd old = focus_;
  // 0 clears focus, an unknown handle is ignored, and no focus messages are sent.
  if (hwnd == 0 || Find(hwnd)) focus_ = hwnd;
  return old;
}

}  // namespace platform::testing
