// This thread's own windows: classes, creation and destruction, placement, timers, the default
// procedure, and painting onto the shared-memory surface.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/windows/linux_window_internal.h"
#include "platform/linux/windows/linux_window_system.h"
#include "platform/linux/windows/shared_mappings.h"

namespace platform::linux_backend {

using wire::Kind;

// Looks up a window of this thread only, and returns null for any other handle. The pointer is
// into a record held by windows_, so it lasts only until that window is erased; after a dispatch,
// which may destroy the window, callers look it up again.
LinuxWindowSystem::LocalWindow* LinuxWindowSystem::Local(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

// emplace keeps the first registration, so a second class with the same name is refused and does
// not replace the one already stored.
Status LinuxWindowSystem::RegisterClass(const WindowClass& window_class) {
  if (window_class.name.empty()) return Status::InvalidArgument("a window class needs a name");
  if (!classes_.emplace(window_class.name, window_class).second) {
    return Status::InvalidArgument("window class already registered: " + window_class.name);
  }
  return Status::Ok();
}

// Frees the old surface first, so on any failure the window is left with no surface rather than a
// stale one. An empty rect succeeds with no surface: fd -1, pixels null. Three bytes per pixel, so
// a 100x50 window takes 15000 bytes; ftruncate extends the memfd with zeros.
bool LinuxWindowSystem::NewSurface(LocalWindow& w) {
  FreeSurface(w);
  int width = w.rect.width(), height = w.rect.height();
  if (width <= 0 || height <= 0) return true;
  size_t size = size_t(width) * size_t(height) * 3;
  int fd = memfd_create("window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return false;
  }
  void* p = MapSharedFile(fd, size, /*writable=*/true);
  if (p == nullptr) {
    close(fd);
    return false;
  }
  // Sealed so that the server can map it without fear of the file shrinking under it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
  w.surface_fd = fd;
  w.pixels = static_cast<uint8_t*>(p);
  w.surface_size = size;
  w.surface_width = width;
  w.surface_height = height;
  return true;
}

// Can be called again safely. It leaves exactly the no-surface state that NewSurface leaves for an
// empty rect.
void LinuxWindowSystem::FreeSurface(LocalWindow& w) {
  if (w.pixels) UnmapSharedFile(w.pixels);
  if (w.surface_fd >= 0) close(w.surface_fd);
  w.pixels = nullptr;
  w.surface_fd = -1;
  w.surface_size = 0;
  w.surface_width = w.surface_height = 0;
}

// Returns kNoWindow for an unknown class, a failed surface, a refusal from the server, an unknown
// offline parent, or a procedure that rejected or destroyed the window during WM_CREATE.
Hwnd LinuxWindowSystem::CreateWindow(const CreateWindowParams& params) {
  auto cls = classes_.find(params.class_name);
  if (cls == classes_.end()) return kNoWindow;
  auto w = std::make_shared<LocalWindow>();
  w->class_name = params.class_name;
  w->title = params.title;
  w->proc = cls->second.proc;
  w->background = cls->second.background;
  w->style = params.style;
  w->ex_style = params.ex_style;
  // A parent is kept only for WS_CHILD windows; any other window is top-level whatever
  // params.parent says.
  w->parent = (params.style & WS_CHILD) ? params.parent : kNoWindow;
  // Negative sizes clamp to zero: width -5 at x 10 gives left 10, right 10, an empty rect and so
  // no surface.
  w->rect = Rect{params.x, params.y, params.x + std::max(0, params.width),
                 params.y + std::max(0, params.height)};
  if (!NewSurface(*w)) return kNoWindow;
  if (connected()) {
    wire::Header h;
    h.kind = Kind::kCreateWindow;
    h.hwnd = w->parent;
    h.msg = w->style;
    h.extra = w->ex_style;
    h.wparam = wire::Pack(w->rect.left, w->rect.top);
    h.lparam = static_cast<int64_t>(wire::Pack(w->rect.width(), w->rect.height()));
    wire::Writer out;
    out.Str(w->class_name);
    out.Str(w->title);
    // The server receives the surface fd with the request and hands back the handle.
    auto reply = Request(h, out.data(), w->surface_fd);
    if (!reply || (reply->header.flags & wire::kFailed)) {
      FreeSurface(*w);
      return kNoWindow;
    }
    w->hwnd = reply->header.hwnd;
  } else {
    // Without a window server only this thread knows the window.
    if (w->parent != kNoWindow && Local(w->parent) == nullptr) {
      FreeSurface(*w);
      return kNoWindow;
    }
    // Offline handles come from a counter, so they are unique within this thread only.
    w->hwnd = next_offline_hwnd_++;
  }
  Hwnd hwnd = w->hwnd;
  // Stored before WM_CREATE, so that Dispatch finds the window and the procedure can already use
  // its handle.
  windows_[hwnd] = w;
  CreateStruct cs;
  cs.create_param = params.create_param;
  cs.parent = w->parent;
  cs.x = params.x;
  cs.y = params.y;
  cs.width = params.width;
  cs.height = params.height;
  cs.style = params.style;
  cs.ex_style = params.ex_style;
  cs.title = params.title;
  cs.class_name = params.class_name;
  // cs lives on this stack frame; its address is valid only while WM_CREATE is being dispatched.
  if (Dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return kNoWindow;
  }
  // w is still held here, but the window may already be gone, so Local is checked first. A visible
  // window starts with its whole area queued for erase and paint.
  if (Local(hwnd) && (w->style & WS_VISIBLE)) InvalidateRect(hwnd, nullptr, true);
  return Local(hwnd) ? hwnd : kNoWindow;
}

// Tears down this thread's records only. WM_DESTROY reaches a parent before its children. The
// shared_ptr keeps the record alive if the procedure's own destruction erases it. Children are
// gathered before recursing because the recursion erases entries from windows_. Timers, the
// surface and posted messages for the window all go with it.
void LinuxWindowSystem::DestroyTree(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  std::shared_ptr<LocalWindow> w = it->second;
  Dispatch(hwnd, WM_DESTROY, 0, 0);
  std::vector<Hwnd> children;
  for (auto& [h, c] : windows_) {
    if (c->parent == hwnd) children.push_back(h);
  }
  for (Hwnd c : children) DestroyTree(c);
  for (auto& [id, timer] : w->timers) loop_.CancelTimer(timer);
  w->timers.clear();
  FreeSurface(*w);
  windows_.erase(hwnd);
  std::erase_if(posted_, [hwnd](const Posted& p) { return p.hwnd == hwnd; });
}

// The server is told about the top handle only, after the whole subtree is gone here. Returns
// false for a handle this thread does not own.
bool LinuxWindowSystem::DestroyWindow(Hwnd hwnd) {
  if (Local(hwnd) == nullptr) return false;
  DestroyTree(hwnd);
  wire::Header h;
  h.kind = Kind::kDestroyWindow;
  h.hwnd = hwnd;
  Request(h);
  return true;
}

// Any command other than SW_HIDE shows the window. It repaints only on a change from hidden to
// shown, and activates only a non-child window on SW_SHOW or SW_SHOWNORMAL. The return value is
// the previous visibility.
bool LinuxWindowSystem::ShowWindow(Hwnd hwnd, int show_command) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return false;
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  bool show = show_command != SW_HIDE;
  if (show) {
    w->style |= WS_VISIBLE;
  } else {
    w->style &= ~WS_VISIBLE;
  }
  wire::Header h;
  h.kind = Kind::kShowWindow;
  h.hwnd = hwnd;
  h.wparam = show ? 1 : 0;
  Request(h);
  if (show && !was_visible) InvalidateRect(hwnd, nullptr, true);
  if (show && (show_command == SW_SHOW || show_command == SW_SHOWNORMAL) &&
      !(w->style & WS_CHILD)) {
    SetActiveWindow(hwnd);
  }
  return was_visible;
}

bool LinuxWindowSystem::SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int width,
                                     int height, uint32_t flags) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return false;
  int old_width = w->rect.width(), old_height = w->rect.height();
  if (!(flags & SWP_NOMOVE)) {
    // SWP_NOMOVE keeps the position and the size stays unless SWP_NOSIZE is absent. Example:
    // {10,10,110,60} moved to (0,0) with SWP_NOSIZE becomes {0,0,100,50}.
    w->rect = Rect{x, y, x + old_width, y + old_height};
  }
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(0, width);
    w->rect.bottom = w->rect.top + std::max(0, height);
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  if (insert_after == HWND_TOPMOST && !(flags & SWP_NOZORDER)) w->ex_style |= WS_EX_TOPMOST;
  if (insert_after == HWND_NOTOPMOST && !(flags & SWP_NOZORDER)) w->ex_style &= ~WS_EX_TOPMOST;
  // Compared after clamping, so passing a negative size to a window that is already empty is not a
  // resize.
  bool resized = w->rect.width() != old_width || w->rect.height() != old_height;
  // The new surface starts zeroed, so the old pixels are lost; the invalidate below asks for a
  // full repaint.
  if (resized) NewSurface(*w);
  wire::Header h;
  h.kind = Kind::kSetWindowPos;
  h.hwnd = hwnd;
  h.msg = insert_after;
  h.extra = flags;
  h.wparam = wire::Pack(x, y);
  h.lparam = static_cast<int64_t>(wire::Pack(width, height));
  // The server gets the raw arguments, plus the new fd only when the surface was replaced.
  Request(h, {}, resized ? w->surface_fd : -1);
  if (resized) {
    InvalidateRect(hwnd, nullptr, true);
    Dispatch(hwnd, WM_SIZE, 0, MakeLParam(w->rect.width(), w->rect.height()));
  }
  return true;
}

bool LinuxWindowSystem::MoveWindow(Hwnd hwnd, int x, int y, int width, int height, bool repaint) {
  // SWP_NOZORDER makes HWND_TOP irrelevant, so the stacking order is left alone. repaint
  // invalidates the window even when its size did not change.
  bool ok = SetWindowPos(hwnd, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (ok && repaint) InvalidateRect(hwnd, nullptr, true);
  return ok;
}

bool LinuxWindowSystem::SetWindowText(Hwnd hwnd, std::string_view text) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return false;
  w->title = std::string(text);
  wire::Header h;
  h.kind = Kind::kSetText;
  h.hwnd = hwnd;
  Request(h, text);
  return true;
}

bool LinuxWindowSystem::SetWindowRgn(Hwnd hwnd, const std::vector<Rect>& shape) {
  if (Local(hwnd) == nullptr) return false;
  std::string payload;
  // Each rect is four native int32 values in the order left, top, right, bottom, 16 bytes per
  // rect. An empty shape sends an empty payload.
  payload.reserve(shape.size() * 16);
  for (const Rect& r : shape) {
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) {
      payload.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  wire::Header h;
  h.kind = Kind::kSetShape;
  h.hwnd = hwnd;
  std::optional<Reply> r = Request(h, payload);
  // Succeeds only when the server answered and did not set kFailed.
  return r && !(r->header.flags & wire::kFailed);
}

// Returns the previous procedure. Setting an empty one makes Dispatch fall back to DefWindowProc.
WindowProc LinuxWindowSystem::SetWindowProc(Hwnd hwnd, WindowProc proc) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return WindowProc();
  std::swap(w->proc, proc);
  return proc;
}

void LinuxWindowSystem::SetWindowUserData(Hwnd hwnd, void* data) {
  if (LocalWindow* w = Local(hwnd)) w->user_data = data;
}

void* LinuxWindowSystem::GetWindowUserData(Hwnd hwnd) {
  LocalWindow* w = Local(hwnd);
  return w ? w->user_data : nullptr;
}

LResult LinuxWindowSystem::DefWindowProc(Hwnd hwnd, uint32_t msg, WParam, LParam) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND: {
      // A negative background means the class asked for no fill. Returning 0 makes BeginPaint
      // report that the erase is still to be done.
      if (w->background < 0 || w->pixels == nullptr) return 0;
      // The low byte of background goes to byte 0: 0x00FF8000 is written as {0x00, 0x80, 0xFF}.
      uint8_t rgb[3] = {static_cast<uint8_t>(w->background & 0xFF),
                        static_cast<uint8_t>((w->background >> 8) & 0xFF),
                        static_cast<uint8_t>((w->background >> 16) & 0xFF)};
      // The area is clamped to the surface, so a stale update rect cannot write past the pixels.
      Rect r = IntersectRect(w->update.PaintArea(w->surface_width, w->surface_height),
                             Rect{0, 0, w->surface_width, w->surface_height});
      for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = w->pixels + size_t(y) * w->surface_width * 3;
        for (int x = r.left; x < r.right; ++x) std::memcpy(row + x * 3, rgb, 3);
      }
      return 1;
    }
    case WM_PAINT: {
      PaintStruct ps = BeginPaint(hwnd);
      EndPaint(hwnd, ps);
      return 0;
    }
    default:
      return 0;
  }
}

// Setting an id again replaces its timer. A period of 0 becomes 1 ms. The timer repeats, sending
// WM_TIMER with the id as wParam, until KillTimer or DestroyTree cancels it. Returns 0 for an
// unknown window.
uint32_t LinuxWindowSystem::SetTimer(Hwnd hwnd, uint32_t id, uint32_t period_ms) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return 0;
  KillTimer(hwnd, id);
  w->timers[id] = loop_.StartTimer(std::max<uint32_t>(period_ms, 1), true,
                                   [this, hwnd, id] { Dispatch(hwnd, WM_TIMER, id, 0); });
  return id;
}

bool LinuxWindowSystem::KillTimer(Hwnd hwnd, uint32_t id) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return false;
  auto it = w->timers.find(id);
  if (it == w->timers.end()) return false;
  loop_.CancelTimer(it->second);
  w->timers.erase(it);
  return true;
}

bool LinuxWindowSystem::InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) {
    // A window of another process repaints in its own thread.
    Peer* peer = PeerFor(hwnd);
    if (peer == nullptr) return false;
    wire::Header h;
    h.kind = Kind::kInvalidate;
    h.hwnd = hwnd;
    h.msg = erase ? 1 : 0;
    // When rect is null nothing is packed; the receiving side turns an empty rect into the whole
    // window.
    if (rect) {
      h.wparam = wire::Pack(rect->left, rect->top);
      h.lparam = static_cast<int64_t>(wire::Pack(rect->right, rect->bottom));
    }
    return SendToPeer(*peer, h, {});
  }
  // Clipped to the window's own size; a null rect marks the whole window.
  w->update.Invalidate(rect, w->rect.width(), w->rect.height(), erase);
  return true;
}

bool LinuxWindowSystem::ValidateRect(Hwnd hwnd, const Rect* rect) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return false;
  w->update.Validate(rect);
  return true;
}

bool LinuxWindowSystem::UpdateWindow(Hwnd hwnd) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) {
    Peer* peer = PeerFor(hwnd);
    if (peer == nullptr) return false;
    // The seq pairs the peer's kReply with this wait. The other thread's own windows are served
    // meanwhile, and the answer's value is dropped.
    uint32_t seq = ++peer_seq_;
    wire::Header h;
    h.kind = Kind::kUpdate;
    h.hwnd = hwnd;
    h.seq = seq;
    if (!SendToPeer(*peer, h, {})) return false;
    LResult ignored;
    AwaitReply(*peer, seq, &ignored);
    return true;
  }
  if (w->update.empty()) return true;
  Rect before = w->update.rect;
  Dispatch(hwnd, WM_PAINT, 0, 0);
  // A procedure that neither painted nor validated would be asked again forever.
  if (LocalWindow* again = Local(hwnd); again && again->update.rect == before) {
    again->update.Clear();
  }
  return true;
}

// Paints at most one window per call, the first in map order that is visible and has pending
// updates. Hidden windows keep their update region until they are shown.
bool LinuxWindowSystem::PaintOne() {
  for (auto& [hwnd, w] : windows_) {
    if (!w->update.empty() && (w->style & WS_VISIBLE)) {
      UpdateWindow(hwnd);
      return true;
    }
  }
  return false;
}

PaintStruct LinuxWindowSystem::BeginPaint(Hwnd hwnd) {
  PaintStruct ps;
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return ps;
  ps.surface = Surface{w->pixels, w->surface_width, w->surface_height, w->surface_width * 3};
  // Computed before the erase, so the caller paints the whole area that was pending even though
  // the erase step may change it.
  ps.paint = w->update.PaintArea(w->rect.width(), w->rect.height());
  if (w->update.erase) {
    // Cleared before the dispatch so that a nested BeginPaint from the erase handler does not
    // erase again.
    w->update.erase = false;
    ps.erase = Dispatch(hwnd, WM_ERASEBKGND, 0, 0) == 0;
    w = Local(hwnd);
    if (w == nullptr) return PaintStruct{};
  }
  // Empties the update rect: a procedure that calls BeginPaint has validated its window.
  w->update.rect = Rect{};
  return ps;
}

void LinuxWindowSystem::EndPaint(Hwnd hwnd, const PaintStruct& paint) {
  // Only the painted area is reported to the server; an empty area sends nothing.
  SurfaceChanged(hwnd, paint.paint);
}

Surface LinuxWindowSystem::GetWindowSurface(Hwnd hwnd) {
  LocalWindow* w = Local(hwnd);
  if (w == nullptr) return Surface{};
  // The stride is width times three bytes. A window with no surface yields null pixels with zero
  // size.
  return Surface{w->pixels, w->surface_width, w->surface_height, w->surface_width * 3};
}

void LinuxWindowSystem::SurfaceChanged(Hwnd hwnd, const Rect& rect) {
  if (Local(hwnd) == nullptr || rect.empty()) return;
  wire::Header h;
  h.kind = Kind::kSurfaceChanged;
  h.hwnd = hwnd;
  h.wparam = wire::Pack(rect.left, rect.top);
  h.lparam = static_cast<int64_t>(wire::Pack(rect.right, rect.bottom));
  Request(h);
}

}  // namespace platform::linux_backend
