// Property sheets: pages made when first shown, tabs at the bottom, the order of the framework's
// calls, pages that refuse to be left, OK and Cancel.
#include <gtest/gtest.h>

#include "platform/ui/controls/tab_control.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace ui::testing {
namespace {

class PropertySheetTest : public UiTest {
 protected:
  PropertySheetTest() {
    for (int i = 0; i < 3; ++i) {
      pages_.push_back(std::make_unique<SamplePage>(ui_, i, &log_));
      sheet_.AddPage(pages_.back().get());
    }
  }
  std::vector<std::string> log_;
  PropertySheet sheet_{ui_, "Sample sheet"};
  std::vector<std::unique_ptr<SamplePage>> pages_;
};

TEST_F(PropertySheetTest, PagesAreMadeWhenFirstShownAboveTabsAtTheBottom) {
  ASSERT_TRUE(sheet_.Create(0));
  EXPECT_EQ(log_, (std::vector<std::string>{"0:init", "0:setactive"}));
  EXPECT_EQ(pages_[1]->hwnd(), 0u);
  // The sheet ends above the menu bar; the tabs are its bottom row, the page fills the rest.
  EXPECT_EQ(sheet_.ScreenRect(), (platform::Rect{0, 26, 240, 320 - 26}));
  platform::Rect tabs = sheet_.tab_control()->ScreenRect();
  platform::Rect page = pages_[0]->ScreenRect();
  EXPECT_EQ(tabs.bottom, sheet_.ScreenRect().bottom);
  EXPECT_EQ(page.bottom, tabs.top);
  EXPECT_EQ(page.top, 26);

  log_.clear();
  ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "page", "2").ok());
  EXPECT_EQ(log_, (std::vector<std::string>{"0:killactive", "2:init", "2:setactive"}));
  EXPECT_FALSE(pages_[0]->visible());
  EXPECT_EQ(sheet_.tab_control()->selection(), 2);
  // The listing is the active page's.
  EXPECT_EQ(Controls(sheet_.hwnd()).size(), 6u);
  // Back to a page made before: shown again, not made again.
  log_.clear();
  ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "page", "0").ok());
  EXPECT_EQ(log_, (std::vector<std::string>{"2:killactive", "0:setactive"}));
  EXPECT_FALSE(ActOnDialog(ui_, sheet_.hwnd(), "page", "3").ok());
}

TEST_F(PropertySheetTest, APageWithBadDataIsNotLeftAndSaysWhy) {
  ASSERT_TRUE(sheet_.Create(0));
  Act(sheet_.hwnd(), kAmount, "text", "abc");
  ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "page", "1").ok());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Please enter a number.");
  EXPECT_EQ(sheet_.active_index(), 0);
  EXPECT_EQ(sheet_.tab_control()->selection(), 0);
  EXPECT_EQ(pages_[1]->hwnd(), 0u);
  EXPECT_EQ(ws_.GetFocus(), pages_[0]->GetDlgItem(kAmount)->hwnd());
  // OK is refused the same way, and the sheet stays.
  ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "ok", "").ok());
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_FALSE(sheet_.ended());
}

TEST_F(PropertySheetTest, OkSavesTheCreatedPagesOnlyAndCancelSavesNothing) {
  ws_.PostTask([&] {
    ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "page", "2").ok());
    ASSERT_TRUE(ActOnControl(ui_, sheet_.hwnd(), kRadioC, "tap", "").ok());
    ASSERT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "ok", "").ok());
  });
  EXPECT_EQ(sheet_.DoModal(), IDOK);
  EXPECT_TRUE(pages_[0]->saved);
  EXPECT_FALSE(pages_[1]->saved);  // never shown, never saved
  EXPECT_TRUE(pages_[2]->saved);
  EXPECT_EQ(pages_[2]->radio, 2);
  EXPECT_EQ(log_.back(), "2:ok");

  PropertySheet again(ui_, "Again");
  std::vector<std::string> log;
  SamplePage only(ui_, 0, &log);
  again.AddPage(&only);
  ws_.PostTask([&] {
    ASSERT_TRUE(ActOnControl(ui_, again.hwnd(), kName, "text", "Changed").ok());
    ASSERT_TRUE(ActOnDialog(ui_, again.hwnd(), "cancel", "").ok());
  });
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_EQ(only.name, "Basic");
  EXPECT_EQ(log.back(), "0:cancel");
}

TEST_F(PropertySheetTest, TappingATabShowsItsPage) {
  ASSERT_TRUE(sheet_.Create(0));
  gfx::Rect tab = sheet_.tab_control()->TabRect(1);
  platform::Point o = ws_.ClientToScreen(sheet_.tab_control()->hwnd(), {0, 0});
  ws_.Tap(o.x + tab.left + tab.width() / 2, o.y + tab.top + tab.height() / 2);
  EXPECT_EQ(sheet_.active_index(), 1);
  EXPECT_TRUE(pages_[1]->visible());
}

}  // namespace
}  // namespace ui::testing
