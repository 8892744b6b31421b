// The client's connection to the window server: window table requests, enumeration, the screen
// and input.
#include "platform/linux/windows/linux_window_system.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/linux/windows/linux_window_internal.h"

namespace platform::linux_backend {

using wire::Kind;

namespace {

// A server that does not answer within this time is taken as gone (it never waits on clients).
constexpr int kServerTimeoutMs = 10000;

}  // namespace

// Records the constructing thread as the owner. The loop is given its two handlers before Connect:
// queued messages go through DispatchQueued, and each idle turn paints one window through
// PaintOne.
LinuxWindowSystem::LinuxWindowSystem(const std::string& device_root)
    : owner_(std::this_thread::get_id()), device_root_(device_root) {
  loop_.SetQueueHandler([this] { return DispatchQueued(); });
  loop_.SetIdleHandler([this] { return PaintOne(); });
  Connect();
}

// Returns at once while still connected. Otherwise it unmaps the old screen so that GetScreen maps
// the new server's screen afresh, then runs the whole Connect sequence again.
bool LinuxWindowSystem::Reconnect() {
  if (connected()) return true;
  // The screen of the server that went away; the new one hands out its own.
  if (screen_) munmap(const_cast<uint8_t*>(screen_), screen_size_);
  screen_ = nullptr;
  Connect();
  return connected();
}

// Each failing step returns quietly with server_fd_ still -1. A SEQPACKET socket keeps every frame
// a single packet, which ReceivePacket relies on.
void LinuxWindowSystem::Connect() {
  sockaddr_un addr;
  unsigned len;
  if (!wire::MakeAddress(wire::ServerSocketPath(device_root_), &addr, &len)) return;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    return;  // no window server: an offline device
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return;  // a socket of another user: not the device's window server
  }
  // Non-blocking, so sends and reads in Request return kUnavailable instead of blocking, and poll
  // with kServerTimeoutMs bounds every wait.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  server_fd_ = fd;
  // It outlives the server connection: a new server is told the same one.
  if (listen_fd_ < 0) OpenEndpoint();
  // The hello carries the pid in wparam and this thread's endpoint name as payload. The reply
  // packs width and height into the halves of wparam, and the two dpi values into the halves of
  // lparam.
  wire::Header hello;
  hello.kind = Kind::kHello;
  hello.wparam = static_cast<uint64_t>(getpid());
  auto reply = Request(hello, endpoint_);
  // Every nullopt from Request has already disconnected, so a hello without an answer leaves the
  // object unconnected.
  if (!reply) return;
  screen_info_.width = wire::Lo(reply->header.wparam);
  screen_info_.height = wire::Hi(reply->header.wparam);
  screen_info_.dpi_x = wire::Lo(static_cast<uint64_t>(reply->header.lparam));
  screen_info_.dpi_y = wire::Hi(static_cast<uint64_t>(reply->header.lparam));
  // Only a server that answered the hello is watched; its later unsolicited packets go to
  // ReadServerEvents.
  loop_.WatchFd(server_fd_, [this] { ReadServerEvents(); });
}

LinuxWindowSystem::~LinuxWindowSystem() {
  for (auto& [hwnd, w] : windows_) FreeSurface(*w);
  for (auto& [name, peer] : peers_) close(peer->fd);
  for (auto& [fd, in] : incoming_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (server_fd_ >= 0) close(server_fd_);
  if (screen_) munmap(const_cast<uint8_t*>(screen_), screen_size_);
}

// Unwatches before closing, so the loop never polls a closed or reused descriptor number. With
// server_fd_ at -1, connected() is false and every later Request returns nullopt without touching
// a socket.
void LinuxWindowSystem::Disconnect() {
  if (server_fd_ < 0) return;
  loop_.UnwatchFd(server_fd_);
  close(server_fd_);
  server_fd_ = -1;
}

// Numbers each request with server_seq_ (the first is 1), sends it, and then reads packets until
// the reply carrying that number. A full socket is waited on up to kServerTimeoutMs and retried.
// Any other send or receive error, or a timeout, disconnects.
std::optional<LinuxWindowSystem::Reply> LinuxWindowSystem::Request(wire::Header h,
                                                                   std::string_view payload,
                                                                   int pass_fd) {
  if (server_fd_ < 0) return std::nullopt;
  h.seq = ++server_seq_;
  for (;;) {
    Status s = wire::SendFrame(server_fd_, h, payload, pass_fd);
    if (s.ok()) break;
    pollfd p{server_fd_, POLLOUT, 0};
    // Only kUnavailable is worth waiting on; a real send error or 10 seconds without room drops
    // the server.
    if (s.code() != ErrorCode::kUnavailable || poll(&p, 1, kServerTimeoutMs) <= 0) {
      Disconnect();
      return std::nullopt;
    }
  }
  for (;;) {
    Reply reply;
    Status s = wire::ReceivePacket(server_fd_, &reply.header, &reply.payload, &reply.fd);
    // Nothing has arrived yet: wait up to 10 seconds for input, then read again.
    if (s.code() == ErrorCode::kUnavailable) {
      pollfd p{server_fd_, POLLIN, 0};
      if (poll(&p, 1, kServerTimeoutMs) <= 0) {
        Disconnect();
        return std::nullopt;
      }
      continue;
    }
    if (!s.ok()) {
      Disconnect();
      return std::nullopt;
    }
    if (reply.header.kind == Kind::kEvent) {
      // Input that arrived before our answer: it waits its turn like every posted message.
      posted_.push_back(
          {reply.header.hwnd, reply.header.msg, reply.header.wparam, reply.header.lparam});
      continue;
    }
    // Packets that are neither an event nor the answer to this sequence number are dropped. Any
    // descriptor they carried is closed so it does not leak.
    if (reply.header.kind != Kind::kReply || reply.header.seq != h.seq) {
      if (reply.fd >= 0) close(reply.fd);
      continue;
    }
    // A descriptor passed with the answer arrives in reply.fd for the caller to use or close.
    return reply;
  }
}

// Reads at most 64 packets per call, which bounds the time spent here. It stops early when the
// socket is empty or the connection is lost.
void LinuxWindowSystem::ReadServerEvents() {
  for (int i = 0; i < 64 && server_fd_ >= 0; ++i) {
    wire::Header h;
    std::string payload;
    int fd = -1;
    Status s = wire::ReceivePacket(server_fd_, &h, &payload, &fd);
    if (s.code() == ErrorCode::kUnavailable) return;
    if (!s.ok()) {
      Disconnect();
      return;
    }
    // Descriptors on unsolicited packets are closed. Only kEvent packets are queued, behind any
    // events that Request queued earlier.
    if (fd >= 0) close(fd);
    if (h.kind == Kind::kEvent) posted_.push_back({h.hwnd, h.msg, h.wparam, h.lparam});
  }
}

// Yields nullopt without a server, for a reply flagged kFailed, or for a payload that does not
// decode.
std::optional<wire::WindowRecord> LinuxWindowSystem::Query(Hwnd hwnd) {
  wire::Header h;
  h.kind = Kind::kQuery;
  h.hwnd = hwnd;
  auto reply = Request(h);
  wire::WindowRecord rec;
  if (!reply || (reply->header.flags & wire::kFailed) ||
      !wire::WindowRecord::Decode(reply->payload, &rec)) {
    return std::nullopt;
  }
  return rec;
}

std::vector<Hwnd> LinuxWindowSystem::TopLevelWindows() {
  std::vector<Hwnd> out;
  wire::Header h;
  h.kind = Kind::kTopLevel;
  auto reply = Request(h);
  if (!reply) return out;
  wire::Reader r(reply->payload);
  uint32_t v;
  while (r.U32(&v)) out.push_back(v);
  return out;
}

// The relation travels in msg, and the answer comes back in the reply header's hwnd.
Hwnd LinuxWindowSystem::GetWindow(Hwnd hwnd, uint32_t relation) {
  wire::Header h;
  h.kind = Kind::kGetWindow;
  h.hwnd = hwnd;
  h.msg = relation;
  auto reply = Request(h);
  return reply ? reply->header.hwnd : kNoWindow;
}

// The server's record comes first; the local record answers only for a window the server does not
// know.
Hwnd LinuxWindowSystem::GetParent(Hwnd hwnd) {
  if (auto rec = Query(hwnd)) return rec->parent;
  if (LocalWindow* w = Local(hwnd)) return w->parent;
  return kNoWindow;
}

Hwnd LinuxWindowSystem::GetDesktopWindow() { return FindWindow("Desktop", ""); }

// The payload is two length-prefixed strings: class name, then title.
Hwnd LinuxWindowSystem::FindWindow(std::string_view class_name, std::string_view title) {
  wire::Header h;
  h.kind = Kind::kFindWindow;
  wire::Writer w;
  w.Str(class_name);
  w.Str(title);
  auto reply = Request(h, w.data());
  return reply ? reply->header.hwnd : kNoWindow;
}

// Local windows answer without a round trip to the server.
bool LinuxWindowSystem::IsWindow(Hwnd hwnd) {
  return Local(hwnd) != nullptr || Query(hwnd).has_value();
}

// Goes through GetWindowStyle, so a window known neither locally nor to the server has style 0 and
// reads as not visible.
bool LinuxWindowSystem::IsWindowVisible(Hwnd hwnd) {
  return (GetWindowStyle(hwnd) & WS_VISIBLE) != 0;
}

std::string LinuxWindowSystem::GetClassName(Hwnd hwnd) {
  if (LocalWindow* w = Local(hwnd)) return w->class_name;
  auto rec = Query(hwnd);
  return rec ? rec->class_name : std::string();
}

std::string LinuxWindowSystem::GetWindowText(Hwnd hwnd) {
  if (LocalWindow* w = Local(hwnd)) return w->title;
  auto rec = Query(hwnd);
  return rec ? rec->title : std::string();
}

uint32_t LinuxWindowSystem::GetWindowStyle(Hwnd hwnd) {
  if (LocalWindow* w = Local(hwnd)) return w->style;
  auto rec = Query(hwnd);
  return rec ? rec->style : 0;
}

uint32_t LinuxWindowSystem::GetWindowProcessId(Hwnd hwnd) {
  // A local window's owner is this process.
  if (Local(hwnd)) return static_cast<uint32_t>(getpid());
  auto rec = Query(hwnd);
  return rec ? rec->pid : 0;
}

Rect LinuxWindowSystem::GetWindowRect(Hwnd hwnd) {
  // The server's screen position wins. Example: screen_x 10, screen_y 20, width 100, height 50
  // give {10, 20, 110, 70}.
  if (auto rec = Query(hwnd)) {
    return Rect{rec->screen_x, rec->screen_y, rec->screen_x + rec->width,
                rec->screen_y + rec->height};
  }
  if (LocalWindow* w = Local(hwnd)) return w->rect;
  return Rect{};
}

Rect LinuxWindowSystem::GetClientRect(Hwnd hwnd) {
  // Client rects always start at the origin: a local window 100 wide and 50 high gives {0, 0, 100,
  // 50}.
  if (LocalWindow* w = Local(hwnd)) return Rect{0, 0, w->rect.width(), w->rect.height()};
  auto rec = Query(hwnd);
  return rec ? Rect{0, 0, rec->width, rec->height} : Rect{};
}

// Offsets by the window's top-left corner. Example: a window at (10, 20) maps client point (5, 5)
// to (15, 25); ScreenToClient reverses this.
Point LinuxWindowSystem::ClientToScreen(Hwnd hwnd, Point p) {
  Rect r = GetWindowRect(hwnd);
  return Point{p.x + r.left, p.y + r.top};
}

Point LinuxWindowSystem::ScreenToClient(Hwnd hwnd, Point p) {
  Rect r = GetWindowRect(hwnd);
  return Point{p.x - r.left, p.y - r.top};
}

uint32_t LinuxWindowSystem::RegisterWindowMessage(std::string_view name) {
  // An empty name returns 0 without asking the server; 0 also signals a failed registration.
  if (name.empty()) return 0;
  wire::Header h;
  h.kind = Kind::kRegisterMessage;
  auto reply = Request(h, name);
  if (!reply || (reply->header.flags & wire::kFailed)) return 0;
  return reply->header.msg;
}

// Refreshes the cached info from the server; without an answer, the last known info is returned
// unchanged. The reply's extra field carries the screen generation that GetScreen recorded at
// mapping time.
ScreenInfo LinuxWindowSystem::GetScreenInfo() {
  wire::Header h;
  h.kind = Kind::kScreenInfo;
  if (auto reply = Request(h)) {
    screen_info_.width = wire::Lo(reply->header.wparam);
    screen_info_.height = wire::Hi(reply->header.wparam);
    screen_info_.dpi_x = wire::Lo(static_cast<uint64_t>(reply->header.lparam));
    screen_info_.dpi_y = wire::Hi(static_cast<uint64_t>(reply->header.lparam));
    if (reply->header.extra != screen_generation_ && screen_) {
      munmap(const_cast<uint8_t*>(screen_), screen_size_);
      screen_ = nullptr;  // the screen was replaced (rotation): map the new one next time
    }
  }
  return screen_info_;
}

ScreenView LinuxWindowSystem::GetScreen() {
  // Refreshes first, so that a replaced screen is unmapped before the cached view is reused.
  GetScreenInfo();
  if (screen_ != nullptr) return screen_view_;
  wire::Header h;
  h.kind = Kind::kGetScreen;
  auto reply = Request(h);
  if (!reply || reply->fd < 0) return ScreenView{};
  int width = wire::Lo(reply->header.wparam), height = wire::Hi(reply->header.wparam);
  // lparam is the row stride in bytes, used as the view's fourth field. Example: a stride of 4000
  // and a height of 600 map 2,400,000 bytes.
  size_t size = size_t(reply->header.lparam) * size_t(height);
  void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, reply->fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(reply->fd);
  if (p == MAP_FAILED) return ScreenView{};
  screen_ = static_cast<const uint8_t*>(p);
  screen_size_ = size;
  screen_generation_ = reply->header.extra;
  screen_view_ = ScreenView{screen_, width, height, static_cast<int>(reply->header.lparam)};
  return screen_view_;
}

// Shared by the capture, activation and focus calls; each returns kNoWindow when there is no
// server.
Hwnd LinuxWindowSystem::HwndCall(Kind kind, Hwnd hwnd) {
  wire::Header h;
  h.kind = kind;
  h.hwnd = hwnd;
  auto reply = Request(h);
  return reply ? reply->header.hwnd : kNoWindow;
}

Hwnd LinuxWindowSystem::SetCapture(Hwnd hwnd) { return HwndCall(Kind::kSetCapture, hwnd); }
// Releasing capture sets it to kNoWindow, and this reports true even without a server.
bool LinuxWindowSystem::ReleaseCapture() {
  HwndCall(Kind::kSetCapture, kNoWindow);
  return true;
}
Hwnd LinuxWindowSystem::GetCapture() { return HwndCall(Kind::kGetCapture, kNoWindow); }
Hwnd LinuxWindowSystem::SetActiveWindow(Hwnd hwnd) { return HwndCall(Kind::kSetActive, hwnd); }
Hwnd LinuxWindowSystem::GetActiveWindow() { return HwndCall(Kind::kGetActive, kNoWindow); }
// Checks the window exists, locally or on the server, before asking to activate it.
bool LinuxWindowSystem::SetForegroundWindow(Hwnd hwnd) {
  if (!IsWindow(hwnd)) return false;
  HwndCall(Kind::kSetActive, hwnd);
  return true;
}
Hwnd LinuxWindowSystem::SetFocus(Hwnd hwnd) { return HwndCall(Kind::kSetFocus, hwnd); }
Hwnd LinuxWindowSystem::GetFocus() { return HwndCall(Kind::kGetFocus, kNoWindow); }

// x and y are packed into wparam. true means only that the server answered.
bool LinuxWindowSystem::InjectPointer(uint32_t msg, int x, int y) {
  wire::Header h;
  h.kind = Kind::kPointer;
  h.msg = msg;
  h.wparam = wire::Pack(x, y);
  return Request(h).has_value();
}

bool LinuxWindowSystem::InjectKey(uint32_t vk, bool down) {
  wire::Header h;
  h.kind = Kind::kKey;
  h.msg = down ? WM_KEYDOWN : WM_KEYUP;
  h.wparam = vk;
  return Request(h).has_value();
}

// A rotation that replaces the screen is seen by the next GetScreenInfo through a changed
// generation.
bool LinuxWindowSystem::Rotate() {
  wire::Header h;
  h.kind = Kind::kRotate;
  return Request(h).has_value();
}

}  // namespace platform::linux_backend
