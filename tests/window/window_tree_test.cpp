// Windows across processes: enumeration in Z order, rectangles, painting onto the screen, pen
// input with capture and activation, timers.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <vector>

#include "tests/window/window_fixture.h"

namespace window_test {
namespace {

using namespace platform;

uint32_t PixelAt(const ScreenView& s, int x, int y) {
  const uint8_t* p = s.pixels + size_t(y) * s.stride + size_t(x) * 3;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

TEST_F(WindowTest, EnumerationFollowsZOrderAcrossProcesses) {
  ClientThread shell(root_);
  Hwnd taskbar = shell.Run([](WindowSystem& ws) {
    AddClass(ws, "HHTaskBar", nullptr);
    AddClass(ws, "Desktop", nullptr);
    Create(ws, "Desktop", "Desktop", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
    return Create(ws, "HHTaskBar", "", WS_POPUP | WS_VISIBLE, {0, 0, 240, 26}, 0, WS_EX_TOPMOST);
  });
  AddClass(*ws_, "Icon", nullptr);
  AddClass(*ws_, "App", nullptr);
  Hwnd other = Create(*ws_, "Icon", "Other", WS_CHILD | WS_VISIBLE, {60, 5, 76, 21}, taskbar);
  Hwnd icon = Create(*ws_, "Icon", "STNotifyIcon", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                     {120, 5, 136, 21}, taskbar);
  Hwnd app = Create(*ws_, "App", "Tallyband", WS_POPUP | WS_VISIBLE, {0, 26, 240, 320});
  ASSERT_TRUE(other && icon && app);
  EXPECT_EQ(0u, Create(*ws_, "App", "orphan", WS_CHILD, {0, 0, 1, 1}, 0x7777));
  EXPECT_EQ(0u, Create(*ws_, "NoSuchClass", "", WS_POPUP, {0, 0, 1, 1}));

  // The new application window goes above the desktop but stays below the topmost taskbar.
  std::vector<Hwnd> tops = ws_->TopLevelWindows();
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[0], taskbar);
  EXPECT_EQ(tops[1], app);
  EXPECT_EQ(ws_->GetClassName(tops[2]), "Desktop");
  // Children: the newest on top, then its siblings.
  EXPECT_EQ(ws_->GetWindow(taskbar, GW_CHILD), icon);
  EXPECT_EQ(ws_->GetWindow(icon, GW_HWNDNEXT), other);
  EXPECT_EQ(ws_->GetWindow(other, GW_HWNDNEXT), 0u);
  EXPECT_EQ(ws_->GetParent(icon), taskbar);
  EXPECT_EQ(ws_->FindWindow("HHTaskBar", ""), taskbar);
  EXPECT_EQ(ws_->FindWindow("", "Tallyband"), app);
  EXPECT_EQ(ws_->GetClassName(taskbar), "HHTaskBar");
  EXPECT_EQ(ws_->GetWindowStyle(icon), 0x50010000u);

  // Rectangles of a child are in screen coordinates; moving the parent moves it.
  EXPECT_EQ(ws_->GetWindowRect(icon), (Rect{120, 5, 136, 21}));
  EXPECT_EQ(ws_->ClientToScreen(icon, {2, 3}), (Point{122, 8}));
  EXPECT_EQ(ws_->GetClientRect(icon), (Rect{0, 0, 16, 16}));
  shell.Run([taskbar](WindowSystem& ws) {
    return ws.SetWindowPos(taskbar, 0, 0, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  });
  EXPECT_EQ(ws_->GetWindowRect(icon), (Rect{120, 45, 136, 61}));
  // Top-most placement of a child keeps its position when asked not to move or size.
  ASSERT_TRUE(ws_->SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(ws_->GetWindow(taskbar, GW_CHILD), other);
  EXPECT_EQ(ws_->GetWindowRect(other), (Rect{60, 45, 76, 61}));

  // Renaming shows everywhere; destroying takes the window and its children away.
  ASSERT_TRUE(ws_->SetWindowText(app, "Renamed"));
  EXPECT_EQ(shell.Run([app](WindowSystem& ws) { return ws.GetWindowText(app); }), "Renamed");
  EXPECT_FALSE(shell.Run([app](WindowSystem& ws) { return ws.DestroyWindow(app); }));
  ASSERT_TRUE(ws_->DestroyWindow(app));
  EXPECT_FALSE(ws_->IsWindow(app));
  EXPECT_EQ(ws_->TopLevelWindows().size(), 2u);
}

TEST_F(WindowTest, PaintedWindowsAreComposedIntoTheScreenInZOrder) {
  AddClass(*ws_, "Red", nullptr, 0x0000FF);
  AddClass(*ws_, "Blue", nullptr, 0xFF0000);
  int paints = 0;
  AddClass(*ws_, "Drawn", [&](Hwnd h, uint32_t m, WParam, LParam) -> LResult {
    if (m != WM_PAINT) return kDefault;
    ++paints;
    PaintStruct ps = ws_->BeginPaint(h);
    std::memset(ps.surface.pixels, 0x80, size_t(ps.surface.stride) * ps.surface.height);
    ws_->EndPaint(h, ps);
    return 0;
  });
  Hwnd red = Create(*ws_, "Red", "", WS_POPUP | WS_VISIBLE, {10, 10, 110, 110});
  Hwnd blue = Create(*ws_, "Blue", "", WS_CHILD | WS_VISIBLE, {20, 20, 40, 40}, red);
  Hwnd drawn = Create(*ws_, "Drawn", "", WS_POPUP, {200, 200, 210, 210});
  ws_->RunPending();
  ScreenView s = ws_->GetScreen();
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_EQ(PixelAt(s, 10, 10), 0x0000FFu);
  EXPECT_EQ(PixelAt(s, 30, 30), 0xFF0000u);  // the child over its parent
  EXPECT_EQ(PixelAt(s, 50, 50), 0x0000FFu);  // right/bottom edges of the child excluded
  EXPECT_EQ(PixelAt(s, 110, 110), 0u);
  EXPECT_EQ(paints, 0);  // hidden windows are not painted
  ws_->ShowWindow(drawn, SW_SHOW);
  ws_->RunPending();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(PixelAt(ws_->GetScreen(), 205, 205), 0x808080u);
  // An invalidated window repaints once; UpdateWindow paints at once.
  ws_->InvalidateRect(drawn, nullptr, false);
  ws_->InvalidateRect(drawn, nullptr, false);
  ws_->UpdateWindow(drawn);
  EXPECT_EQ(paints, 2);
  ws_->RunPending();
  EXPECT_EQ(paints, 2);
  // Hiding a window uncovers what is below.
  ws_->ShowWindow(blue, SW_HIDE);
  EXPECT_EQ(PixelAt(ws_->GetScreen(), 30, 30), 0x0000FFu);
}

TEST_F(WindowTest, AShapedWindowShowsAndTakesTapsOnlyInsideItsShape) {
  std::vector<Hwnd> tapped;
  auto pad = [&](Hwnd h, uint32_t m, WParam, LParam) -> LResult {
    if (m == WM_LBUTTONDOWN) tapped.push_back(h);
    return kDefault;
  };
  AddClass(*ws_, "Below", pad, 0x00FF00);
  AddClass(*ws_, "Shaped", pad, 0x0000FF);
  AddClass(*ws_, "Inner", pad, 0xFF0000);
  Hwnd below = Create(*ws_, "Below", "", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  Hwnd shaped = Create(*ws_, "Shaped", "", WS_POPUP | WS_VISIBLE, {10, 10, 110, 110});
  // A child reaching out of the shape is cut by it too.
  Create(*ws_, "Inner", "", WS_CHILD | WS_VISIBLE, {0, 40, 100, 60}, shaped);
  ws_->RunPending();
  // Two overlapping rectangles, as a colour-keyed skin gives: rounded corners left out.
  ASSERT_TRUE(ws_->SetWindowRgn(shaped, {{5, 0, 95, 100}, {0, 5, 100, 95}}));
  ScreenView s = ws_->GetScreen();
  EXPECT_EQ(PixelAt(s, 10, 10), 0x00FF00u);  // the corner shows what is below
  EXPECT_EQ(PixelAt(s, 16, 10), 0x0000FFu);
  EXPECT_EQ(PixelAt(s, 10, 16), 0x0000FFu);
  EXPECT_EQ(PixelAt(s, 10, 55), 0xFF0000u);  // the child inside the shape
  EXPECT_EQ(PixelAt(s, 109, 109), 0x00FF00u);
  // No shape: the whole rectangle again.
  ASSERT_TRUE(ws_->SetWindowRgn(shaped, {}));
  EXPECT_EQ(PixelAt(ws_->GetScreen(), 10, 10), 0x0000FFu);
  ASSERT_TRUE(ws_->SetWindowRgn(shaped, {{5, 0, 95, 100}, {0, 5, 100, 95}}));
  ws_->InjectPointer(WM_LBUTTONDOWN, 60, 20);
  ws_->InjectPointer(WM_LBUTTONDOWN, 11, 11);  // falls through the corner
  ASSERT_TRUE(ws_->RunUntil([&] { return tapped.size() >= 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(tapped, (std::vector<Hwnd>{shaped, below}));
}

TEST_F(WindowTest, PenInputGoesToTheWindowUnderThePointOrToTheCapture) {
  struct Seen {
    Hwnd hwnd;
    uint32_t msg;
    WParam w;
    LParam l;
  };
  std::vector<Seen> seen;
  AddClass(*ws_, "Pad", [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
    if ((m >= WM_MOUSEMOVE && m <= WM_LBUTTONUP) || m == WM_ACTIVATE || m == WM_CANCELMODE) {
      seen.push_back({h, m, w, l});
    }
    return kDefault;
  });
  Hwnd a = Create(*ws_, "Pad", "a", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  Hwnd b = Create(*ws_, "Pad", "b", WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
  ws_->RunPending();
  seen.clear();
  ws_->InjectPointer(WM_LBUTTONDOWN, 150, 20);
  ws_->InjectPointer(WM_LBUTTONUP, 150, 20);
  ASSERT_TRUE(ws_->RunUntil([&] { return seen.size() >= 3; }, std::chrono::seconds(5)));
  // Tapping b activates it, then it gets the pen in its own coordinates.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].hwnd, b);
  EXPECT_EQ(seen[0].msg, WM_ACTIVATE);
  EXPECT_EQ(seen[0].w, WA_CLICKACTIVE);
  EXPECT_EQ(seen[1].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(seen[1].w, MK_LBUTTON);
  EXPECT_EQ(LoWordSigned(seen[1].l), 50);
  EXPECT_EQ(HiWordSigned(seen[1].l), 20);
  EXPECT_EQ(seen[2].msg, WM_LBUTTONUP);
  EXPECT_EQ(seen[2].w, 0u);

  seen.clear();
  ws_->InjectPointer(WM_LBUTTONDOWN, 10, 10);  // a becomes active, b inactive
  ASSERT_TRUE(ws_->RunUntil([&] { return seen.size() >= 3; }, std::chrono::seconds(5)));
  EXPECT_EQ(ws_->GetActiveWindow(), a);
  bool b_deactivated = false, a_activated = false;
  for (auto& s : seen) {
    b_deactivated |= s.hwnd == b && s.msg == WM_ACTIVATE && s.w == WA_INACTIVE;
    a_activated |= s.hwnd == a && s.msg == WM_ACTIVATE && s.w == WA_CLICKACTIVE;
  }
  EXPECT_TRUE(b_deactivated && a_activated);

  // With the capture on a, a drag over b still goes to a, in a's coordinates.
  ws_->SetCapture(a);
  EXPECT_EQ(ws_->GetCapture(), a);
  seen.clear();
  ws_->InjectPointer(WM_MOUSEMOVE, 150, 50);
  ASSERT_TRUE(ws_->RunUntil([&] { return !seen.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(seen[0].hwnd, a);
  EXPECT_EQ(LoWordSigned(seen[0].l), 150);
  // Activating another window cancels the capture of the one that loses activation.
  seen.clear();
  ws_->SetActiveWindow(b);
  ASSERT_TRUE(ws_->RunUntil(
      [&] {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Seen& s) { return s.msg == WM_CANCELMODE; });
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(ws_->GetCapture(), 0u);
  ws_->SetCapture(b);
  ws_->ReleaseCapture();
  EXPECT_EQ(ws_->GetCapture(), 0u);
}

TEST_F(WindowTest, TimersFireByIdUntilKilled) {
  std::vector<WParam> ticks;
  AddClass(*ws_, "Clocked", [&](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
    if (m == WM_TIMER) ticks.push_back(w);
    return kDefault;
  });
  Hwnd h = Create(*ws_, "Clocked", "", WS_POPUP, {0, 0, 1, 1});
  EXPECT_EQ(ws_->SetTimer(h, 458, 5), 458u);
  ASSERT_TRUE(ws_->RunUntil([&] { return ticks.size() >= 3; }, std::chrono::seconds(5)));
  EXPECT_EQ(ticks[0], 458u);
  EXPECT_TRUE(ws_->KillTimer(h, 458));
  EXPECT_FALSE(ws_->KillTimer(h, 458));
  size_t after = ticks.size();
  ws_->SetTimer(h, 1, 1);
  ws_->DestroyWindow(h);  // its timers go with it
  ws_->RunUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.size(), after);
}

}  // namespace
}  // namespace window_test

namespace window_test {
namespace {

using namespace platform;

// What the taskbar icon does: repaint a strip of the taskbar (another process) at once and
// read it back from the screen.
TEST_F(WindowTest, RepaintingAnotherProcessesWindowAtOnceUpdatesTheScreen) {
  ClientThread shell(root_);
  auto shade = std::make_shared<std::atomic<int>>(0x10);
  Hwnd taskbar = shell.Run([shade](WindowSystem& ws) {
    AddClass(ws, "HHTaskBar", [&ws, shade](Hwnd h, uint32_t m, WParam, LParam) -> LResult {
      if (m != WM_PAINT) return kDefault;
      PaintStruct ps = ws.BeginPaint(h);
      std::memset(ps.surface.pixels, shade->load(), size_t(ps.surface.stride) * ps.surface.height);
      ws.EndPaint(h, ps);
      return 0;
    });
    return Create(ws, "HHTaskBar", "", WS_POPUP | WS_VISIBLE, {0, 0, 240, 26}, 0, WS_EX_TOPMOST);
  });
  shell.Run([](WindowSystem& ws) {
    ws.RunPending();
    return 0;
  });
  EXPECT_EQ(ws_->GetScreen().pixels[4 * 240 * 3 + 120 * 3], 0x10);
  *shade = 0x70;
  Rect strip{120, 4, 136, 5};
  ASSERT_TRUE(ws_->InvalidateRect(taskbar, &strip, false));
  ASSERT_TRUE(ws_->UpdateWindow(taskbar));
  ScreenView s = ws_->GetScreen();
  EXPECT_EQ(s.pixels[4 * s.stride + 120 * 3], 0x70);
}

TEST_F(WindowTest, KeysGoToTheFocusWindowElseToTheActiveOne) {
  std::vector<std::pair<Hwnd, WParam>> keys;
  AddClass(*ws_, "K", [&](Hwnd h, uint32_t m, WParam w, LParam) -> LResult {
    if (m == WM_KEYDOWN) keys.push_back({h, w});
    return kDefault;
  });
  Hwnd a = Create(*ws_, "K", "a", WS_POPUP | WS_VISIBLE, {0, 0, 10, 10});
  Hwnd child = Create(*ws_, "K", "c", WS_CHILD | WS_VISIBLE, {0, 0, 5, 5}, a);
  ws_->SetActiveWindow(a);
  ws_->InjectKey(VK_RETURN, true);
  ASSERT_TRUE(ws_->RunUntil([&] { return keys.size() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(keys[0], (std::pair<Hwnd, WParam>{a, VK_RETURN}));
  ws_->SetFocus(child);
  ws_->InjectKey(VK_DOWN, true);
  ASSERT_TRUE(ws_->RunUntil([&] { return keys.size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(keys[1], (std::pair<Hwnd, WParam>{child, VK_DOWN}));
}

// A client that sends garbage is dropped; the server and its other clients go on.
TEST_F(WindowTest, TheServerSurvivesMalformedRequests) {
  namespace wire = platform::linux_backend::wire;
  for (int variant = 0; variant < 3; ++variant) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    unsigned len;
    ASSERT_TRUE(wire::MakeAddress(wire::ServerSocketPath(root_), &addr, &len));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    if (variant == 0) {
      ASSERT_EQ(send(fd, "garbage", 7, MSG_NOSIGNAL), 7);
    } else {
      wire::Header h;
      h.kind = variant == 1 ? static_cast<wire::Kind>(999) : wire::Kind::kCreateWindow;
      h.msg = WS_CHILD;  // a child of no window, with a payload that is not two strings
      ASSERT_TRUE(wire::SendFrame(fd, h, "\xff\xff\xff\xff").ok());
      wire::Header reply;
      std::string payload;
      int passed = -1;
      pollfd p{fd, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 5000), 1);
      ASSERT_TRUE(wire::ReceivePacket(fd, &reply, &payload, &passed).ok());
      EXPECT_TRUE(reply.flags & wire::kFailed);
    }
    close(fd);
  }
  EXPECT_NE(ws_->RegisterWindowMessage("StillThere"), 0u);
}

// The server never waits on a client's socket; one whose socket filled with input while its
// thread was busy still gets its answer (from the server's queue) and keeps its window.
TEST_F(WindowTest, AClientBusyWhileInputPilesUpStillGetsItsAnswers) {
  ClientThread busy(root_);
  Hwnd window = busy.Run([](WindowSystem& ws) {
    AddClass(ws, "Busy", nullptr);
    return Create(ws, "Busy", "busy", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
  });
  ASSERT_NE(window, 0u);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto answer = std::async(std::launch::async, [&] {
    return busy.Run([released](WindowSystem& ws) {
      released.wait();  // the thread is stuck: its input piles up unread
      return ws.FindWindow("Busy", "busy");
    });
  });
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(ws_->InjectPointer(WM_MOUSEMOVE, i % 240, 100));
  release.set_value();
  EXPECT_EQ(answer.get(), window);
  EXPECT_TRUE(busy.Run([](WindowSystem& ws) { return ws.connected(); }));
  EXPECT_TRUE(ws_->IsWindow(window));
}

// A descriptor sent along with a request is closed by the server unless it became a window's
// surface, whatever the request and however it ends (fuzzing ran the server out of descriptors
// with queries, and with refused new windows, that each carried one).
TEST_F(WindowTest, DescriptorsSentWithAnyRequestAreClosed) {
  namespace wire = platform::linux_backend::wire;
  AddClass(*ws_, "Plain", nullptr);
  Hwnd window = Create(*ws_, "Plain", "plain", WS_POPUP, {0, 0, 10, 10});
  ASSERT_NE(window, 0u);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  unsigned len;
  ASSERT_TRUE(wire::MakeAddress(wire::ServerSocketPath(root_), &addr, &len));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  uint32_t seq = 0;
  wire::Writer names;
  names.Str("Plain");
  names.Str("child");
  struct Case {
    wire::Kind kind;
    uint32_t msg;
    std::string payload;
  } cases[] = {
      {wire::Kind::kQuery, 0, ""},
      {wire::Kind::kTopLevel, 0, ""},
      {wire::Kind::kGetScreen, 0, ""},
      {wire::Kind::kScreenInfo, 0, ""},
      {wire::Kind::kSetWindowPos, 0, ""},                   // not this connection's window: refused
      {wire::Kind::kCreateWindow, 0, "\xff\xff"},           // names cut short: refused
      {wire::Kind::kCreateWindow, WS_CHILD, names.data()},  // a child of no window: refused
  };
  for (const Case& c : cases) {
    const int kind = static_cast<int>(c.kind);
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    wire::Header h;
    h.kind = c.kind;
    h.msg = c.msg;
    h.hwnd = c.msg == WS_CHILD ? 0xFFFFFF0u : window;
    h.seq = ++seq;
    ASSERT_TRUE(wire::SendFrame(fd, h, c.payload, pipe_fds[1]).ok());
    close(pipe_fds[1]);
    wire::Header reply;
    do {
      std::string payload;
      int passed = -1;
      pollfd p{fd, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 5000), 1);
      ASSERT_TRUE(wire::ReceivePacket(fd, &reply, &payload, &passed).ok());
      if (passed >= 0) close(passed);
    } while (reply.kind != wire::Kind::kReply || reply.seq != seq);
    // With no copy of the write end left, the read end sees the end of the pipe.
    pollfd p{pipe_fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the server kept the descriptor of request kind " << kind;
    close(pipe_fds[0]);
  }
  close(fd);
}

// Positions come off the wire as any 32-bit values; the server keeps them within +-2^20 (far
// beyond any screen), so that no sum of positions overflows (fuzzing found a surface change at
// the edge of the range that did).
TEST_F(WindowTest, PositionsFromTheWireAreKeptInRange) {
  namespace wire = platform::linux_backend::wire;
  constexpr int kMax = 1 << 20;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  unsigned len;
  ASSERT_TRUE(wire::MakeAddress(wire::ServerSocketPath(root_), &addr, &len));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  uint32_t seq = 0;
  auto request = [&](wire::Header h, std::string_view payload = {}) {
    h.seq = ++seq;
    EXPECT_TRUE(wire::SendFrame(fd, h, payload).ok());
    for (;;) {
      wire::Header reply;
      std::string answer;
      int passed = -1;
      pollfd p{fd, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 5000), 1);
      if (!wire::ReceivePacket(fd, &reply, &answer, &passed).ok())
        return std::make_pair(reply, answer);
      if (passed >= 0) close(passed);
      if (reply.kind == wire::Kind::kReply && reply.seq == seq)
        return std::make_pair(reply, answer);
    }
  };
  auto record_of = [&](Hwnd hwnd) {
    wire::Header q;
    q.kind = wire::Kind::kQuery;
    q.hwnd = hwnd;
    wire::WindowRecord record;
    EXPECT_TRUE(wire::WindowRecord::Decode(request(q).second, &record));
    return record;
  };

  wire::Header create;
  create.kind = wire::Kind::kCreateWindow;
  create.msg = WS_POPUP | WS_VISIBLE;
  create.wparam = wire::Pack(INT32_MAX - 10, INT32_MIN + 5);
  create.lparam = static_cast<int64_t>(wire::Pack(100, 50));
  wire::Writer names;
  names.Str("Edge");
  names.Str("edge");
  Hwnd top = request(create, names.data()).first.hwnd;
  ASSERT_NE(top, 0u);
  wire::WindowRecord record = record_of(top);
  EXPECT_EQ(std::make_pair(record.x, record.y), std::make_pair(kMax, -kMax));
  EXPECT_EQ(std::make_pair(record.width, record.height), std::make_pair(100, 50));

  // A child far off its far-off parent: its screen position is the sum, still in range.
  create.hwnd = top;
  create.msg = WS_CHILD | WS_VISIBLE;
  create.wparam = wire::Pack(INT32_MAX, INT32_MIN);
  Hwnd child = request(create, names.data()).first.hwnd;
  ASSERT_NE(child, 0u);
  record = record_of(child);
  EXPECT_EQ(std::make_pair(record.screen_x, record.screen_y), std::make_pair(2 * kMax, -2 * kMax));

  wire::Header move;
  move.kind = wire::Kind::kSetWindowPos;
  move.hwnd = top;
  move.msg = HWND_TOP;
  move.wparam = wire::Pack(INT32_MIN, INT32_MAX);
  move.lparam = static_cast<int64_t>(wire::Pack(INT32_MAX, INT32_MAX));
  EXPECT_FALSE(request(move).first.flags & wire::kFailed);
  record = record_of(top);
  EXPECT_EQ(std::make_pair(record.x, record.y), std::make_pair(-kMax, kMax));
  EXPECT_EQ(std::make_pair(record.width, record.height), std::make_pair(8192, 8192));

  // A surface change and pen input anywhere in the 32-bit range are answered.
  wire::Header changed;
  changed.kind = wire::Kind::kSurfaceChanged;
  changed.hwnd = child;
  changed.wparam = wire::Pack(INT32_MIN, INT32_MIN);
  changed.lparam = static_cast<int64_t>(wire::Pack(INT32_MAX, INT32_MAX));
  EXPECT_EQ(request(changed).first.seq, seq);
  wire::Header capture;
  capture.kind = wire::Kind::kSetCapture;
  capture.hwnd = child;
  request(capture);
  wire::Header pen;
  pen.kind = wire::Kind::kPointer;
  pen.msg = WM_MOUSEMOVE;
  pen.wparam = wire::Pack(INT32_MIN, INT32_MAX);
  EXPECT_EQ(request(pen).first.seq, seq);
  close(fd);
  EXPECT_NE(ws_->RegisterWindowMessage("StillThere"), 0u);
}

}  // namespace
}  // namespace window_test
