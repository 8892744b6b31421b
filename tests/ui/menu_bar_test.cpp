// The menu bar under a sheet (drop-down menus, text buttons, taps and automation paths) and the
// title bar's OK in the taskbar.
#include "platform/ui/menu_bar.h"

#include <gtest/gtest.h>

#include "platform/ui/control_classes.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace ui::testing {
namespace {

// Command ids for the three Tools items; the tests compare what the sheet records against them.
constexpr int kProfiles = 32785, kOptions = 32774, kAbout = 32775;

// A sheet that keeps the commands it gets (and still ends on OK and Cancel).
class RecordingSheet : public PropertySheet {
 public:
  using PropertySheet::PropertySheet;
  // Every id passed to OnCommand, in order, including IDOK and IDCANCEL.
  std::vector<int> commands;

 protected:
  bool OnCommand(int id, uint16_t, Hwnd) override {
    commands.push_back(id);
    // Returns true for menu commands. It returns false for IDOK and IDCANCEL, which is what still
    // lets the sheet end; the Cancel automation test checks that.
    return id != IDOK && id != IDCANCEL;
  }
};

class MenuBarTest : public UiTest {
 protected:
  MenuBarTest() : page_(ui_, 0, &log_) { sheet_.AddPage(&page_); }

  MenuBar* MakeBar() {
    MenuBar* bar = MenuBar::Create(ui_, sheet_);
    EXPECT_NE(bar, nullptr);
    // EXPECT_NE has already recorded the failure; returning null lets the caller's ASSERT_NE stop
    // the test.
    if (bar == nullptr) return nullptr;
    // "About..." gets two false flags, and the tests treat it as disabled. The "\tCtrl+O" part of
    // Options is a shortcut text that the bar strips.
    bar->AddMenu({"&Tools",
                  {{"&Profiles...", kProfiles},
                   {"&Options...\tCtrl+O", kOptions},
                   MenuSeparator(),
                   {"About...", kAbout, false, false}}});
    bar->AddButton("Cancel", IDCANCEL);
    ws_.RunPending();
    return bar;
  }
  // Finds the first visible popup-class top-level window; a hidden popup counts as closed, and 0
  // means none.
  Hwnd Popup() {
    for (Hwnd h : ws_.TopLevelWindows()) {
      if (ws_.GetClassName(h) == kMenuPopupClass && ws_.IsWindowVisible(h)) return h;
    }
    return 0;
  }
  void TapScreen(platform::Point p) {
    ws_.Tap(p.x, p.y);
    // Running pending work makes the tap's effects (commands, popups closing) visible to the next
    // line.
    ws_.RunPending();
  }
  platform::Point Centre(const platform::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // Declaration order matters: log_ and sheet_ are built before page_, which takes &log_ and is
  // added to sheet_ in the constructor body.
  std::vector<std::string> log_;
  RecordingSheet sheet_{ui_, "Sheet"};
  SamplePage page_;
};

TEST_F(MenuBarTest, TheBarLiesAcrossTheBottomWithTheMenuTextsCleaned) {
  ASSERT_TRUE(sheet_.Create(0));
  MenuBar* bar = MakeBar();
  ASSERT_NE(bar, nullptr);
  // The bar is 26 pixels tall across the 240 by 320 screen's bottom, 294 to 320, and the sheet
  // ends exactly where it begins.
  EXPECT_EQ(bar->ScreenRect(), (platform::Rect{0, 320 - 26, 240, 320}));
  EXPECT_EQ(sheet_.ScreenRect().bottom, bar->ScreenRect().top);
  EXPECT_EQ(bar->button_text(0), "Tools");
  // Cleaning drops the "&" mnemonic marker and everything from the tab onward.
  EXPECT_EQ(bar->menu(0)->items[1].text, "Options...");
  // The bar goes with its sheet.
  Hwnd bar_hwnd = bar->hwnd();
  sheet_.Destroy();
  // Destroying the sheet destroys the bar window too.
  EXPECT_FALSE(ws_.IsWindow(bar_hwnd));
}

TEST_F(MenuBarTest, TapsOpenTheMenuAboveTheBarAndChooseAnItem) {
  ASSERT_TRUE(sheet_.Create(0));
  MenuBar* bar = MakeBar();
  platform::Rect bar_rect = bar->ScreenRect();
  gfx::Rect tools = bar->ButtonRect(0);
  // ButtonRect is relative to the bar, so the bar's screen left is added; y is 5 pixels into the
  // bar.
  TapScreen({bar_rect.left + (tools.left + tools.right) / 2, bar_rect.top + 5});
  Hwnd popup = Popup();
  ASSERT_NE(popup, 0u);
  platform::Rect pr = ws_.GetWindowRect(popup);
  // The popup opens upward, its bottom edge on the bar's top.
  EXPECT_EQ(pr.bottom, bar_rect.top);
  EXPECT_EQ(pr.left, 0);
  // The second row is "Options...".
  int row = ui_.ScaleY(20);
  // Past a 1-pixel top border, one full row down, then half a row: the middle of the second row.
  // With row 20 that is pr.top + 31.
  TapScreen({pr.left + 10, pr.top + 1 + row + row / 2});
  EXPECT_EQ(sheet_.commands, std::vector<int>{kOptions});
  EXPECT_EQ(Popup(), 0u);

  // A tap outside the open menu closes it and chooses nothing; a disabled item does nothing.
  TapScreen({bar_rect.left + (tools.left + tools.right) / 2, bar_rect.top + 5});
  ASSERT_NE(Popup(), 0u);
  // (200, 100) lies outside the popup, so it closes with no command recorded.
  TapScreen({200, 100});
  EXPECT_EQ(Popup(), 0u);
  EXPECT_EQ(sheet_.commands.size(), 1u);
  TapScreen({bar_rect.left + (tools.left + tools.right) / 2, bar_rect.top + 5});
  pr = ws_.GetWindowRect(Popup());
  // Half a row above the bottom border is the middle of the last row, About... A tap on a disabled
  // item leaves the menu open and records nothing.
  TapScreen({pr.left + 10, pr.bottom - 1 - row / 2});  // About..., disabled
  EXPECT_EQ(sheet_.commands.size(), 1u);
  EXPECT_NE(Popup(), 0u);
}

TEST_F(MenuBarTest, AutomationChoosesByPath) {
  ASSERT_TRUE(sheet_.Create(0));
  MakeBar();
  // A menu path is the cleaned bar text, a slash, then the cleaned item text.
  EXPECT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "menu", "Tools/Profiles...").ok());
  EXPECT_EQ(sheet_.commands, std::vector<int>{kProfiles});
  struct Case {
    const char* path;
    platform::ErrorCode code;
  };
  // An unknown item, an unknown menu, or a path through a text button give kNotFound; a disabled
  // item gives kInvalidArgument. None of them records a command or leaves a popup open.
  for (const Case& c : {Case{"Tools/Nothing", platform::ErrorCode::kNotFound},
                        Case{"File/Open", platform::ErrorCode::kNotFound},
                        Case{"Cancel/x", platform::ErrorCode::kNotFound},
                        Case{"Tools/About...", platform::ErrorCode::kInvalidArgument}}) {
    platform::Status s = ActOnDialog(ui_, sheet_.hwnd(), "menu", c.path);
    EXPECT_EQ(s.code(), c.code) << c.path << ": " << s.ToString();
  }
  EXPECT_EQ(sheet_.commands.size(), 1u);
  EXPECT_EQ(Popup(), 0u);
  // The text button: Cancel ends the sheet.
  EXPECT_TRUE(ActOnDialog(ui_, sheet_.hwnd(), "menu", "Cancel").ok());
  EXPECT_TRUE(sheet_.ended());
  EXPECT_EQ(page_.saved, false);
}

TEST_F(MenuBarTest, ADialogWithoutABarSaysSo) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  EXPECT_EQ(ActOnDialog(ui_, dlg.hwnd(), "menu", "Tools/Options...").code(),
            platform::ErrorCode::kNotFound);
}

TEST_F(MenuBarTest, TheTitleBarOkIsTheSheetsOk) {
  ASSERT_TRUE(sheet_.Create(0));
  Hwnd ok = ui_.title_ok_window();
  ASSERT_NE(ok, 0u);
  platform::Rect r = ws_.GetWindowRect(ok);
  // The OK sits at the screen's top right, 26 pixels tall like the bar.
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 26);
  // With bad data the sheet stays open on the page and says why.
  Act(sheet_.hwnd(), kAmount, "text", "abc");
  TapScreen(Centre(r));
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(sheet_.ended());
  // "12,5" is accepted and read as 12.5, a comma taken as the decimal separator.
  Act(sheet_.hwnd(), kAmount, "text", "12,5");
  TapScreen(Centre(r));
  EXPECT_TRUE(sheet_.ended());
  EXPECT_TRUE(page_.saved);
  EXPECT_DOUBLE_EQ(page_.amount, 12.5);
  // Gone with the last window that showed it.
  EXPECT_FALSE(ws_.IsWindow(ok));
  EXPECT_EQ(ui_.title_ok_window(), 0u);
}

TEST_F(MenuBarTest, ADisabledSheetTakesNoOkAndNoMenuTap) {
  ASSERT_TRUE(sheet_.Create(0));
  MenuBar* bar = MakeBar();
  // With the sheet disabled, neither the OK tap nor the Cancel button reaches OnCommand, so
  // commands stays empty.
  sheet_.Enable(false);  // as under a modal dialog
  TapScreen(Centre(ws_.GetWindowRect(ui_.title_ok_window())));
  EXPECT_FALSE(sheet_.ended());
  platform::Rect bar_rect = bar->ScreenRect();
  gfx::Rect cancel = bar->ButtonRect(1);
  TapScreen({bar_rect.left + (cancel.left + cancel.right) / 2, bar_rect.top + 5});
  EXPECT_FALSE(sheet_.ended());
  EXPECT_TRUE(sheet_.commands.empty());
}

}  // namespace
}  // namespace ui::testing
