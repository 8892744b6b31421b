// The window server's answers to its clients' requests.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "devicehost/window_server.h"
#include "devicehost/window_server_internal.h"
#include "platform/core/text.h"
#include "platform/linux/windows/shared_mappings.h"

namespace devicehost {

namespace wire = platform::linux_backend::wire;
using wire::Kind;

namespace {

// Registered names compare case-insensitively (simple case folding, as every name does).
std::string FoldName(const std::string& name) { return platform::FoldCase(name); }

constexpr int kMaxSide = 8192;
constexpr size_t kMaxShapeRects = 16384;
constexpr int kMaxPosition = 1 << 20;

// A position off the wire, kept within kMaxPosition (far beyond any screen), so that sums of a
// window's position, its size and its parents' positions stay in range.
int Position(int v) { return std::clamp(v, -kMaxPosition, kMaxPosition); }

}  // namespace

WindowServer::Window::~Window() {
  if (surface) platform::linux_backend::UnmapSharedFile(const_cast<uint8_t*>(surface));
  if (surface_fd >= 0) close(surface_fd);
}

// Always drops the current surface first, so a negative descriptor simply detaches it and reports
// success. The descriptor passed in is always taken over: it is kept on success and closed on
// refusal. The width and height recorded here let Handle tell later when the window no longer
// matches its surface.
bool WindowServer::SetSurface(Window& w, int fd) {
  if (w.surface) platform::linux_backend::UnmapSharedFile(const_cast<uint8_t*>(w.surface));
  if (w.surface_fd >= 0) close(w.surface_fd);
  w.surface = nullptr;
  w.surface_fd = -1;
  w.surface_size = 0;
  if (fd < 0) return true;
  // Only a surface that cannot shrink under the mapping is used: a shrunk file would fault here.
  struct stat st;
  // F_GET_SEALS fails on a descriptor that cannot carry seals, and that counts as a refusal.
  int seals = fcntl(fd, F_GET_SEALS);
  // Three bytes per pixel: a 240 by 320 window needs 230400 bytes. A window of zero width or
  // height needs 0 bytes and is refused. Only these bytes are mapped, even when the file is
  // larger.
  size_t need = size_t(w.rect.width()) * size_t(w.rect.height()) * 3;
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 ||
      static_cast<size_t>(st.st_size) < need || need == 0) {
    close(fd);
    return false;
  }
  // A surface of a window of this process (the shell's) is its owner's mapping.
  void* p = platform::linux_backend::MapSharedFile(fd, need, /*writable=*/false);
  if (p == nullptr) {
    close(fd);
    return false;
  }
  // Only a surface that passed every check and mapped is kept by the window.
  w.surface_fd = fd;
  w.surface = static_cast<const uint8_t*>(p);
  w.surface_size = need;
  w.surface_width = w.rect.width();
  w.surface_height = w.rect.height();
  return true;
}

// Returns the new handle, or 0 when the payload is short or a child names no existing parent. The
// header carries the style in msg, the extended style in extra, the packed position in wparam and
// the packed size in lparam, and for a child the parent in hwnd.
Hwnd WindowServer::CreateWindow(Client& client, const wire::Header& h, const std::string& payload,
                                int surface_fd) {
  // The surface becomes the window's, or is closed when the window is refused.
  auto refuse = [surface_fd] {
    if (surface_fd >= 0) close(surface_fd);
    return Hwnd{0};
  };
  wire::Reader r(payload);
  auto w = std::make_unique<Window>();
  if (!r.Str(&w->class_name) || !r.Str(&w->title)) return refuse();
  w->client = &client;
  w->style = h.msg;
  w->ex_style = static_cast<uint32_t>(h.extra);
  const int x = Position(wire::Lo(h.wparam)), y = Position(wire::Hi(h.wparam));
  w->rect = Rect{x, y, x, y};
  // A negative size from the wire becomes 0, and one above kMaxSide becomes kMaxSide. A width of
  // -5 gives an empty window, which SetSurface then refuses a surface.
  int width = std::clamp(wire::Lo(static_cast<uint64_t>(h.lparam)), 0, kMaxSide);
  int height = std::clamp(wire::Hi(static_cast<uint64_t>(h.lparam)), 0, kMaxSide);
  w->rect.right += width;
  w->rect.bottom += height;
  if (w->child()) {
    Window* parent = Find(h.hwnd);
    if (parent == nullptr) return refuse();  // a child needs a parent
    w->parent = h.hwnd;
  }
  // More handles are reserved before next_hwnd_ reaches reserved_end_.
  if (next_hwnd_ >= reserved_end_) ReserveHandles();
  Hwnd hwnd = next_hwnd_;
  // Handles step by 4, so windows created one after another get h, h + 4, h + 8.
  next_hwnd_ += 4;
  w->hwnd = hwnd;
  // A refused surface leaves the window without one, and the window is still created.
  SetSurface(*w, surface_fd);
  // The reference is taken before the pointer moves into the table. The Window stays at the same
  // heap address, so the reference remains valid.
  Window& ref = *w;
  windows_[hwnd] = std::move(w);
  // Inserting at the front gives Restack an entry to remove. Restack then places the window at the
  // front of the list, or just below the topmost block. The front of a sibling list is the top of
  // the Z order.
  SiblingsOf(ref).insert(SiblingsOf(ref).begin(), hwnd);
  Restack(ref, ref.topmost() ? platform::HWND_TOPMOST : platform::HWND_TOP);
  if (ref.visible()) Compose(ScreenRect(ref));
  return hwnd;
}

void WindowServer::DestroyWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  // The area and visibility are read before anything is removed, because ScreenRect and Showing
  // walk the window's parents.
  Rect area = ScreenRect(*w);
  bool shown = Showing(*w);
  // Iterates over a copy, because each recursive call removes the child from this window's
  // children list through SiblingsOf.
  for (Hwnd child : std::vector<Hwnd>(w->children)) DestroyWindow(child);
  auto& siblings = SiblingsOf(*w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  for (Hwnd* h : {&capture_, &active_, &focus_, &pen_target_}) {
    if (*h == hwnd) *h = 0;
  }
  // Erasing destroys the Window, and its destructor unmaps the surface and closes its descriptor.
  windows_.erase(hwnd);
  if (shown) Compose(area);
}

// Each request gets exactly one reply. kQuery, kTopLevel and kGetScreen reply early with a payload
// and skip the windows_changed_ notice. Every other request ends at the final Reply. Destroying,
// moving, showing and shaping need the window to belong to the asking client. Setting the title
// and querying work on any window.
void WindowServer::Handle(Client& client, const wire::Header& h, const std::string& payload,
                          int passed_fd) {
  // Only a new window and a move take a surface; a descriptor sent with any other request is
  // closed here, whichever way the request ends.
  if (passed_fd >= 0 && h.kind != Kind::kCreateWindow && h.kind != Kind::kSetWindowPos) {
    close(passed_fd);
    passed_fd = -1;
  }
  wire::Header reply;
  reply.seq = h.seq;
  // w is null for handle 0 or an unknown handle, and every case that uses it checks first.
  Window* w = Find(h.hwnd);
  auto fail = [&] { reply.flags |= wire::kFailed; };
  switch (h.kind) {
    case Kind::kHello:
      // The pid and endpoint recorded here go out later in every RecordOf for this client's
      // windows.
      client.pid = static_cast<uint32_t>(h.wparam);
      client.endpoint = payload;
      reply.wparam = wire::Pack(config_.width, config_.height);
      reply.lparam = static_cast<int64_t>(wire::Pack(config_.dpi_x, config_.dpi_y));
      break;
    case Kind::kRegisterMessage: {
      if (payload.empty()) {
        fail();
        break;
      }
      // Folding makes "Foo" and "FOO" the same name. Registering a name again returns the number
      // it already has.
      std::string key = FoldName(payload);
      auto it = message_numbers_.find(key);
      if (it != message_numbers_.end()) {
        reply.msg = it->second;
      } else if (next_message_ <= platform::kLastRegisteredMessage) {
        reply.msg = message_numbers_[key] = next_message_++;
      } else {
        fail();  // all 16384 numbers are taken
      }
      break;
    }
    case Kind::kCreateWindow:
      reply.hwnd = CreateWindow(client, h, payload, passed_fd);
      // CreateWindow now owns the descriptor, whatever its result.
      passed_fd = -1;
      if (reply.hwnd == 0) fail();
      break;
    case Kind::kDestroyWindow:
      if (w && w->client == &client) {
        DestroyWindow(h.hwnd);
      } else {
        fail();
      }
      break;
    case Kind::kSetWindowPos:
      if (w && w->client == &client) {
        // SetWindowPos may ignore the position or the size, depending on the SWP_NOMOVE and
        // SWP_NOSIZE bits in extra.
        Rect r{Position(wire::Lo(h.wparam)), Position(wire::Hi(h.wparam)), 0, 0};
        r.right = r.left + std::clamp(wire::Lo(static_cast<uint64_t>(h.lparam)), 0, kMaxSide);
        r.bottom = r.top + std::clamp(wire::Hi(static_cast<uint64_t>(h.lparam)), 0, kMaxSide);
        Rect before = ScreenRect(*w);
        SetWindowPos(*w, h.msg, r, static_cast<uint32_t>(h.extra));
        // A resize with no new descriptor calls SetSurface with -1. That detaches the old surface,
        // which no longer fits, so the window draws nothing until a surface of the new size
        // arrives.
        if (passed_fd >= 0 || w->surface_width != w->rect.width() ||
            w->surface_height != w->rect.height()) {
          SetSurface(*w, passed_fd);
          passed_fd = -1;
        }
        // Both the old and the new area are repainted, so whatever the window uncovered is drawn
        // again.
        Compose(before);
        Compose(ScreenRect(*w));
      } else {
        fail();
      }
      break;
    case Kind::kShowWindow:
      if (w && w->client == &client) {
        // The reply carries the previous visibility as 0 or 1. Repainting happens only when it
        // changes: previous 1 with wparam 0 repaints, but previous 1 with wparam 5 does not.
        reply.lparam = w->visible();
        if (h.wparam) {
          w->style |= platform::WS_VISIBLE;
        } else {
          w->style &= ~platform::WS_VISIBLE;
        }
        if (reply.lparam != static_cast<int64_t>(h.wparam != 0)) Compose(ScreenRect(*w));
      } else {
        fail();
      }
      break;
    case Kind::kSetText:
      if (w) {
        w->title = payload;
      } else {
        fail();
      }
      break;
    case Kind::kQuery:
      if (w) {
        Reply(client, reply, RecordOf(*w));
        return;
      }
      fail();
      break;
    case Kind::kGetWindow:
      reply.hwnd = Relation(h.hwnd, h.msg);
      break;
    case Kind::kTopLevel: {
      wire::Writer out;
      // Top-level handles in Z order, front first, four bytes each.
      for (Hwnd t : top_level_) out.U32(t);
      Reply(client, reply, out.data());
      return;
    }
    case Kind::kFindWindow: {
      wire::Reader r(payload);
      std::string cls, title;
      if (r.Str(&cls) && r.Str(&title)) {
        // Only top-level windows are searched, and the first match from the front wins. An empty
        // class or title matches any window.
        for (Hwnd t : top_level_) {
          Window* tw = Find(t);
          if ((cls.empty() || tw->class_name == cls) && (title.empty() || tw->title == title)) {
            reply.hwnd = t;
            break;
          }
        }
      }
      break;
    }
    case Kind::kSurfaceChanged:
      if (w && Showing(*w)) {
        // Only the part inside the window can have changed.
        Rect r = platform::IntersectRect(
            Rect{wire::Lo(h.wparam), wire::Hi(h.wparam), wire::Lo(static_cast<uint64_t>(h.lparam)),
                 wire::Hi(static_cast<uint64_t>(h.lparam))},
            Rect{0, 0, w->rect.width(), w->rect.height()});
        // A window at screen origin (100, 50) reporting (0, 0, 10, 10) repaints (100, 50, 110,
        // 60).
        platform::Point o = ScreenOrigin(*w);
        Compose(Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y});
      }
      break;
    case Kind::kGetScreen:
      reply.wparam = wire::Pack(config_.width, config_.height);
      // lparam is the row stride in bytes. The generation changes whenever CreateScreen makes a
      // new buffer, so a client can tell its mapping is stale.
      reply.lparam = config_.width * 3;
      reply.extra = screen_generation_;
      Reply(client, reply, {}, screen_fd_);
      return;
    case Kind::kSetShape:
      // A shape is a list of whole rectangles, at most kMaxShapeRects of them.
      if (w && w->client == &client && payload.size() % 16 == 0 &&
          payload.size() / 16 <= kMaxShapeRects) {
        // Each rectangle is four host-order int32 values, in the order left, top, right, bottom,
        // relative to the window's origin. memcpy avoids unaligned reads. An empty payload clears
        // the shape, and the whole rectangle counts again.
        std::vector<Rect> shape(payload.size() / 16);
        for (size_t i = 0; i < shape.size(); ++i) {
          int32_t v[4];
          std::memcpy(v, payload.data() + i * 16, sizeof v);
          shape[i] = Rect{v[0], v[1], v[2], v[3]};
        }
        w->shape = std::move(shape);
        Compose(ScreenRect(*w));
      } else {
        fail();
      }
      break;
    case Kind::kScreenInfo:
      reply.wparam = wire::Pack(config_.width, config_.height);
      reply.lparam = static_cast<int64_t>(wire::Pack(config_.dpi_x, config_.dpi_y));
      reply.extra = screen_generation_;
      break;
    case Kind::kSetCapture:
      reply.hwnd = capture_;
      // Capture becomes 0 or an existing window. For an unknown handle it stays as it was, and the
      // reply still reports the previous capture.
      capture_ = (h.hwnd == 0 || w) ? h.hwnd : capture_;
      break;
    case Kind::kGetCapture:
      reply.hwnd = capture_;
      break;
    case Kind::kSetActive:
      reply.hwnd = active_;
      // Activation always applies to the window's top-level ancestor.
      if (w) Activate(TopLevelOf(h.hwnd), platform::WA_ACTIVE);
      break;
    case Kind::kGetActive:
      reply.hwnd = active_;
      break;
    case Kind::kSetFocus:
      reply.hwnd = focus_;
      if (w || h.hwnd == 0) focus_ = h.hwnd;
      break;
    case Kind::kGetFocus:
      reply.hwnd = focus_;
      break;
    case Kind::kPointer:
      Pointer(h.msg, Position(wire::Lo(h.wparam)), Position(wire::Hi(h.wparam)));
      break;
    case Kind::kKey:
      // Any msg other than WM_KEYDOWN is treated as a key release.
      Key(static_cast<uint32_t>(h.wparam), h.msg == platform::WM_KEYDOWN);
      break;
    case Kind::kRotate:
      Rotate();
      reply.wparam = wire::Pack(config_.width, config_.height);
      reply.lparam = angle_;
      break;
    default:
      fail();
      break;
  }
  // Closes a descriptor left over from a refused create-or-move request, for example a move of
  // another client's window.
  if (passed_fd >= 0) close(passed_fd);
  switch (h.kind) {  // what changes the window table (not painting, not questions)
    case Kind::kCreateWindow:
    case Kind::kDestroyWindow:
    case Kind::kSetWindowPos:
    case Kind::kShowWindow:
    case Kind::kSetText:
    case Kind::kSetActive:
    case Kind::kSetFocus:
    case Kind::kPointer:
    case Kind::kKey:
    case Kind::kRotate:
      if (windows_changed_) windows_changed_();
      break;
    default:
      break;
  }
  Reply(client, reply);
}

// x and y are relative to the parent, while screen_x and screen_y are the summed origin. The
// window's client must still be valid.
std::string WindowServer::RecordOf(const Window& w) {
  wire::WindowRecord rec;
  rec.hwnd = w.hwnd;
  rec.parent = w.parent;
  rec.pid = w.client->pid;
  rec.style = w.style;
  rec.ex_style = w.ex_style;
  rec.x = w.rect.left;
  rec.y = w.rect.top;
  rec.width = w.rect.width();
  rec.height = w.rect.height();
  platform::Point o = ScreenOrigin(w);
  rec.screen_x = o.x;
  rec.screen_y = o.y;
  rec.class_name = w.class_name;
  rec.title = w.title;
  rec.endpoint = w.client->endpoint;
  return rec.Encode();
}

}  // namespace devicehost
