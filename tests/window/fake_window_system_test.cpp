// The fake window system that tests of window classes use: timers driven by the manual clock,
// sent and posted messages, what foreign windows receive, painting and the composed screen.
#include "platform/testing/fake_window_system.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"

namespace {

using namespace platform;
using platform::testing::FakeWindowSystem;
using platform::testing::ManualClock;

class FakeWindowTest : public ::testing::Test {
 protected:
  FakeWindowTest() : ws_(clock_) {}
  // A proc result of -0x7777 means not handled, so the message goes on to DefWindowProc. 0x00FF00
  // is the class colour that erasing paints with, as the painting test reads back.
  Hwnd Make(const std::string& cls, WindowProc proc, uint32_t style, Rect r, Hwnd parent = 0) {
    WindowProc full = [this, proc](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
      if (proc) {
        if (auto res = proc(h, m, w, l); res != -0x7777) return res;
      }
      return ws_.DefWindowProc(h, m, w, l);
    };
    EXPECT_TRUE(ws_.RegisterClass({cls, full, 0x00FF00}).ok());
    return ws_.CreateWindow(
        {cls, "t", style, 0, r.left, r.top, r.width(), r.height(), parent, nullptr});
  }
  ManualClock clock_;
  FakeWindowSystem ws_;
};

TEST_F(FakeWindowTest, AdvanceFiresEachTimerAtItsTimeInOrder) {
  std::vector<std::pair<WParam, uint32_t>> fired;  // (id, tick)
  Hwnd h = Make("T",
                [&](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
                  if (m == WM_TIMER) fired.push_back({w, clock_.TickCount()});
                  return -0x7777;
                },
                WS_POPUP, {0, 0, 1, 1});
  uint32_t start = clock_.TickCount();
  // The 300 ms timer fires at 300, 600 and 900 within the first 999 ms. Timer 1 fires at 1000 as
  // the fourth entry.
  ws_.SetTimer(h, 1, 1000);
  ws_.SetTimer(h, 458, 300);
  ws_.Advance(999);
  EXPECT_EQ(fired.size(), 3u);  // 300, 600, 900
  ws_.Advance(1);
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[3], (std::pair<WParam, uint32_t>{1, start + 1000}));
  // After the kill, only timer 1 remains and fires four times in the next 4000 ms, which makes
  // eight entries.
  ws_.KillTimer(h, 458);
  ws_.Advance(4000);
  EXPECT_EQ(fired.size(), 8u);  // timer 1 alone, at 2000..5000
  EXPECT_EQ(fired.back().second, start + 5000);
}

TEST_F(FakeWindowTest, ForeignWindowsLogWhatTheyReceive) {
  Hwnd taskbar = ws_.AddTaskbar();
  // The taskbar spans the top 26 pixels of the 240-pixel-wide screen.
  EXPECT_EQ(ws_.GetWindowRect(taskbar), (Rect{0, 0, 240, 26}));
  Hwnd requester =
      ws_.AddForeignWindow({"Req", "", WS_POPUP, 0, 0, 0, 1, 1, 0, nullptr}, 77,
                           [](Hwnd, uint32_t, WParam, LParam) -> LResult { return 1; });
  Hwnd icon = Make("Icon", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, {120, 5, 136, 21}, taskbar);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(ws_.GetWindow(taskbar, GW_CHILD), icon);
  uint8_t reply[40] = {7};
  CopyDataStruct data{0, sizeof(reply), reply};
  // The send reaches the foreign proc at once, which returns 1. The delivery log keeps a copy of
  // the 40 reply bytes and the sender's handle in wparam.
  EXPECT_EQ(ws_.SendMessage(requester, WM_COPYDATA, icon, reinterpret_cast<LParam>(&data)), 1);
  ws_.PostMessage(requester, WM_USER, 1, 2);
  ASSERT_EQ(ws_.deliveries().size(), 1u);  // the posted one waits for the loop
  ws_.RunPending();
  ASSERT_EQ(ws_.deliveries().size(), 2u);
  EXPECT_EQ(ws_.deliveries()[0].copy_data, std::vector<uint8_t>(reply, reply + 40));
  EXPECT_EQ(ws_.deliveries()[0].wparam, icon);
  EXPECT_TRUE(ws_.deliveries()[1].posted);
  // After the kill, a send returns 0 and a post returns false, and nothing is delivered.
  ws_.KillForeignWindow(requester);
  EXPECT_EQ(ws_.SendMessage(requester, WM_USER, 0, 0), 0);  // lost without error
  EXPECT_FALSE(ws_.PostMessage(requester, WM_USER, 0, 0));
  // Registered names compare without case, so both spellings give the same message number.
  EXPECT_EQ(ws_.RegisterWindowMessage("GPRSRequestDataMessage"),
            ws_.RegisterWindowMessage("gprsREQUESTdatamessage"));
}

TEST_F(FakeWindowTest, PaintingShowsOnTheComposedScreen) {
  Hwnd taskbar = ws_.AddTaskbar();
  Surface bar = ws_.GetWindowSurface(taskbar);
  // The whole taskbar surface is filled with 0x20, so any pixel the icon does not cover reads
  // 0x20.
  std::memset(bar.pixels, 0x20, size_t(bar.stride) * bar.height);
  int paints = 0;
  Hwnd icon = Make(
      "Icon",
      [&](Hwnd h, uint32_t m, WParam, LParam) -> LResult {
        if (m != WM_PAINT) return -0x7777;
        ++paints;
        PaintStruct ps = ws_.BeginPaint(h);
        ps.surface.pixels[0] = 0xEE;
        ws_.EndPaint(h, ps);
        return 0;
      },
      WS_CHILD | WS_VISIBLE, {120, 5, 136, 21}, taskbar);
  ws_.RunPending();
  EXPECT_EQ(paints, 1);
  ScreenView s = ws_.GetScreen();
  // The icon starts at (120, 5), so row 4 still shows the taskbar. Row 5 shows the painted 0xEE
  // and then the erase colour's middle byte.
  EXPECT_EQ(s.pixels[(4 * s.stride) + 120 * 3], 0x20);      // the taskbar row above the icon
  EXPECT_EQ(s.pixels[(5 * s.stride) + 120 * 3], 0xEE);      // the icon's first pixel
  EXPECT_EQ(s.pixels[(5 * s.stride) + 121 * 3 + 1], 0xFF);  // erased with the class colour
  // The hidden icon is invalidated, yet the paint count stays at 1 because hidden windows are not
  // painted.
  ws_.ShowWindow(icon, SW_HIDE);
  ws_.InvalidateRect(icon, nullptr, true);
  ws_.RunPending();
  EXPECT_EQ(paints, 1);  // hidden windows wait
}

TEST_F(FakeWindowTest, TapActivatesAndPostsPenMessages) {
  std::vector<uint32_t> msgs;
  Hwnd pad = Make("Pad",
                  [&](Hwnd, uint32_t m, WParam, LParam) -> LResult {
                    msgs.push_back(m);
                    return -0x7777;
                  },
                  WS_POPUP | WS_VISIBLE, {0, 30, 240, 320});
  // The messages from creation are dropped, so only the tap's messages are checked, and the filter
  // ignores all other messages.
  msgs.clear();
  ws_.Tap(10, 40);
  EXPECT_EQ(ws_.GetActiveWindow(), pad);
  std::vector<uint32_t> pen;
  for (uint32_t m : msgs) {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_ACTIVATE) pen.push_back(m);
  }
  EXPECT_EQ(pen, (std::vector<uint32_t>{WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(FakeWindowTest, AWindowThatChangesSizeGetsWmSizeAsOnTheDevice) {
  std::vector<LParam> sizes;
  Hwnd w = Make("Sized",
                [&](Hwnd, uint32_t m, WParam, LParam l) -> LResult {
                  if (m == WM_SIZE) sizes.push_back(l);
                  return -0x7777;
                },
                WS_POPUP | WS_VISIBLE, {0, 30, 240, 320});
  // Creation's WM_SIZE is dropped. A move that keeps the size sends none, so only the resize to
  // 240 x 250 is recorded.
  sizes.clear();
  ws_.MoveWindow(w, 0, 40, 240, 250, true);  // moved and shorter
  ws_.MoveWindow(w, 0, 50, 240, 250, true);  // only moved
  EXPECT_EQ(sizes, (std::vector<LParam>{MakeLParam(240, 250)}));
}

}  // namespace
