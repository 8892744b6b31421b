// The tab strip with more tabs than the screen is wide: every tab can still be reached.
#include "platform/ui/controls/tab_control.h"

#include <gtest/gtest.h>

#include "platform/ui/control_classes.h"
#include "tests/ui/ui_fixture.h"

namespace ui::testing {
namespace {

class TabControlTest : public UiTest {
 protected:
  // The strip's object belongs to its window: destroying the window frees it.
  void TearDown() override {
    for (const Hwnd h : made_) ws_.DestroyWindow(h);
  }
  TabControl* MakeTabs(int count) {
    platform::CreateWindowParams p;
    p.class_name = kTabClass;
    p.style = platform::WS_POPUP | platform::WS_VISIBLE;
    p.x = 0;
    p.y = 270;
    p.width = 240;
    p.height = 22;
    const Hwnd h = ws_.CreateWindow(p);
    made_.push_back(h);
    auto* tabs = dynamic_cast<TabControl*>(ControlFromHandle(ui_, h));
    for (int i = 0; i < count; ++i) tabs->AddTab("Tab number " + std::to_string(i));
    return tabs;
  }
  void Tap(TabControl* tabs, int x) {
    const platform::Rect r = tabs->ScreenRect();
    ws_.Tap(r.left + x, r.top + r.height() / 2);
    ws_.RunPending();
  }
  std::vector<Hwnd> made_;
};

TEST_F(TabControlTest, TabsBeyondTheRightEdgeAreReachedWithTheArrows) {
  TabControl* tabs = MakeTabs(7);
  const gfx::Rect client = ToGfx(tabs->ClientRect());
  // A selected tab is always shown whole.
  tabs->SetSelection(6);
  EXPECT_LE(tabs->TabRect(6).right, client.right);
  EXPECT_GE(tabs->TabRect(6).left, client.left);
  tabs->SetSelection(0);
  EXPECT_EQ(tabs->TabRect(0).left, client.left);
  // The right arrow at the right end brings the hidden tabs in, one at a time, until the last
  // one shows; then a tap on it chooses it.
  for (int i = 0; i < 7; ++i) Tap(tabs, client.right - 2);
  const gfx::Rect last = tabs->TabRect(6);
  ASSERT_FALSE(last.empty());
  EXPECT_LE(last.right, client.right);
  Tap(tabs, (last.left + last.right) / 2);
  EXPECT_EQ(tabs->selection(), 6);
}

TEST_F(TabControlTest, TabsThatFitShowNoArrows) {
  TabControl* tabs = MakeTabs(2);
  tabs->SetSelection(0);
  const gfx::Rect client = ToGfx(tabs->ClientRect());
  Tap(tabs, client.right - 2);  // empty strip, not an arrow
  EXPECT_EQ(tabs->selection(), 0);
  EXPECT_EQ(tabs->TabRect(0).left, client.left);
}

}  // namespace
}  // namespace ui::testing
