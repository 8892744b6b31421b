// The framework's part of scrolling (the bar, its taps, moving the controls) and the wait cursor.
#include <gtest/gtest.h>

#include "platform/ui/control_classes.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace ui::testing {
namespace {

// The sample dialog with a scroll bar style, keeping the WM_VSCROLL codes it gets.
class ScrollingDialog : public SampleDialog {
 public:
  using SampleDialog::SampleDialog;
  std::vector<std::pair<int, int>> scrolls;  // (code, position)

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override {
    if (msg == platform::WM_VSCROLL) {
      scrolls.emplace_back(int(wparam & 0xFFFF), int(wparam >> 16));
      return 0;
    }
    return SampleDialog::WindowProc(msg, wparam, lparam);
  }
};

class ScrollTest : public UiTest {
 protected:
  Hwnd Bar(const Dialog& dlg) {
    for (Hwnd c = ws_.GetWindow(dlg.hwnd(), platform::GW_CHILD); c != 0;
         c = ws_.GetWindow(c, platform::GW_HWNDNEXT)) {
      if (ws_.GetClassName(c) == kScrollBarClass) return c;
    }
    return 0;
  }
  void TapScreen(int x, int y) {
    ws_.Tap(x, y);
    ws_.RunPending();
  }
};

TEST_F(ScrollTest, TheBarShowsWhileTheRangeExceedsThePageAndSendsItsCodes) {
  ScrollingDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  dlg.set_style(dlg.style() | platform::WS_VSCROLL);
  dlg.SetScrollInfo({0, 0, 0, 0});
  EXPECT_FALSE(dlg.scroll_bar_shown());
  dlg.SetScrollInfo({0, 587, 294, 400});
  ASSERT_TRUE(dlg.scroll_bar_shown());
  EXPECT_EQ(dlg.scroll_info().pos, 587 - 294 + 1);  // kept within the range
  // The bar lies along the right edge, over the dialog's full height.
  platform::Rect d = dlg.ScreenRect();
  Hwnd bar = Bar(dlg);
  ASSERT_NE(bar, 0u);
  platform::Rect b = ws_.GetWindowRect(bar);
  EXPECT_EQ(b.right, d.right);
  EXPECT_EQ(b.top, d.top);
  EXPECT_EQ(b.bottom, d.bottom);
  EXPECT_EQ(b.width(), 11);
  // It is not a control of the dialog.
  for (const std::string& line : Controls(dlg.hwnd()))
    EXPECT_EQ(line.find("ScrollBar"), std::string::npos);

  dlg.SetScrollInfo({0, 587, 294, 0});
  TapScreen(b.left + 5, b.bottom - 3);   // the down arrow
  TapScreen(b.left + 5, b.top + 3);      // the up arrow
  TapScreen(b.left + 5, b.bottom - 20);  // the track below the thumb
  ASSERT_GE(dlg.scrolls.size(), 6u);
  std::vector<int> codes;
  for (auto [code, pos] : dlg.scrolls) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL,
                                     SB_PAGEDOWN, SB_ENDSCROLL}));
  // Dragging the thumb to the bottom tracks to the last position.
  dlg.scrolls.clear();
  int thumb_y = b.top + 11 + 3;
  ws_.Pointer(platform::WM_LBUTTONDOWN, b.left + 5, thumb_y);
  ws_.Pointer(platform::WM_MOUSEMOVE, b.left + 5, b.bottom);
  ws_.Pointer(platform::WM_LBUTTONUP, b.left + 5, b.bottom);
  ws_.RunPending();
  ASSERT_EQ(dlg.scrolls.size(), 3u);
  EXPECT_EQ(dlg.scrolls[0], (std::pair<int, int>{SB_THUMBTRACK, 587 - 294 + 1}));
  EXPECT_EQ(dlg.scrolls[1].first, SB_THUMBPOSITION);
}

TEST_F(ScrollTest, ScrollingMovesTheControlsButNotTheBar) {
  ScrollingDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  dlg.set_style(dlg.style() | platform::WS_VSCROLL);
  dlg.SetScrollInfo({0, 587, 294, 0});
  Hwnd bar = Bar(dlg);
  ASSERT_NE(bar, 0u);
  platform::Rect bar_before = ws_.GetWindowRect(bar);
  platform::Rect name_before = dlg.GetDlgItem(kName)->ScreenRect();
  dlg.ScrollChildren(-30);
  platform::Rect name_after = dlg.GetDlgItem(kName)->ScreenRect();
  EXPECT_EQ(name_after.top, name_before.top - 30);
  EXPECT_EQ(name_after.left, name_before.left);
  EXPECT_EQ(ws_.GetWindowRect(bar), bar_before);
}

TEST_F(ScrollTest, TheWaitCursorShowsFromTheFirstWaitToTheLast) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  ws_.RunPending();
  {
    WaitCursor outer(ui_);
    Hwnd w = ui_.wait_window();
    ASSERT_NE(w, 0u);
    platform::Rect r = ws_.GetWindowRect(w);
    EXPECT_EQ(r.left + r.right, 240);  // centred
    EXPECT_EQ(r.top + r.bottom, 320);
    // Drawn at once, before any loop turn: some pixel of it is not white.
    platform::ScreenView s = ws_.GetScreen();
    bool drawn = false;
    for (int y = r.top; y < r.bottom && !drawn; ++y) {
      for (int x = r.left; x < r.right && !drawn; ++x) {
        const uint8_t* p = s.pixels + size_t(y) * s.stride + size_t(x) * 3;
        drawn = p[0] != 255 || p[1] != 255 || p[2] != 255;
      }
    }
    EXPECT_TRUE(drawn);
    {
      WaitCursor inner(ui_);
      EXPECT_EQ(ui_.wait_window(), w);
    }
    EXPECT_TRUE(ws_.IsWindow(w));
  }
  EXPECT_EQ(ui_.wait_window(), 0u);
  EXPECT_FALSE(ui_.waiting());
}

}  // namespace
}  // namespace ui::testing
