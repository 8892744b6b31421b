// The main application's page and dialog bases: translated texts (an empty translation keeps
// the English), the dialog styling on real controls, scrolling pages and the input panel.
#include "appui/app_pages.h"

#include <gtest/gtest.h>

#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "tests/ui/ui_fixture.h"

namespace appui {
namespace {

using ui::testing::UiTest;

// Control ids of ShortTemplate. TallTemplate's edits take 200 to 209 and its labels -1, so the
// tests can look up either kind without a clash.
constexpr int kLabel = 10, kKind = 11, kWarn = 12, kReset = 13, kValue = 14;

// Fills each field of one control template: id, class, text, style, then the position and size the
// control has before any styling moves it.
ui::ControlTemplate Ctl(int id, const char* cls, const char* text, uint32_t style, int x, int y,
                        int cx, int cy) {
  ui::ControlTemplate c;
  c.id = id;
  c.class_name = cls;
  c.text = text;
  c.style = style;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  return c;
}

// Built once, on the first call, and shared by every page and dialog of the tests. Its lowest
// control, Reset, ends at 56 + 14 = 70, so a scrollable page made from it is expected to need no
// range.
const ui::DialogTemplate& ShortTemplate() {
  static const ui::DialogTemplate t = [] {
    ui::DialogTemplate d;
    d.id = 1;
    d.title = "General";
    d.controls = {
        Ctl(kLabel, "static", "Name:", 0, 4, 6, 50, 10),
        Ctl(kValue, "Edit", "", platform::WS_TABSTOP, 60, 4, 100, 12),
        Ctl(kKind, "combobox", "", ui::CBS_DROPDOWNLIST | platform::WS_TABSTOP, 60, 20, 100, 60),
        Ctl(kWarn, "Button", "Warn when exceeded", ui::BS_AUTOCHECKBOX | platform::WS_TABSTOP, 4,
            40, 150, 10),
        Ctl(kReset, "Button", "Reset", platform::WS_TABSTOP, 60, 56, 50, 14),
    };
    return d;
  }();
  return t;
}

// Ten labelled edits, taller than the page.
const ui::DialogTemplate& TallTemplate() {
  static const ui::DialogTemplate t = [] {
    ui::DialogTemplate d;
    d.id = 2;
    d.title = "Limits";
    // Each row sits 22 lower than the last: the tenth edit, id 209, starts at 4 + 9 * 22 = 202 and
    // ends at 214, below a page of the 320-high screen.
    for (int i = 0; i < 10; ++i) {
      d.controls.push_back(Ctl(-1, "static", "Limit:", 0, 4, 6 + i * 22, 50, 10));
      d.controls.push_back(Ctl(200 + i, "Edit", "", platform::WS_TABSTOP, 60, 4 + i * 22, 100, 12));
    }
    return d;
  }();
  return t;
}

// A page whose combo box is filled before the texts are translated, as the pages of the
// application fill theirs from their resources.
class KindPage : public CMyPropertyPage {
 public:
  KindPage(AppUi& app, const ui::DialogTemplate& t, bool scrollable)
      : CMyPropertyPage(app, t, "", scrollable, true) {}

 protected:
  // The items go in before the base's OnInitDialog, so the translation it applies finds them. The
  // second item is selected to check that the selection and data survive its new text.
  // TallTemplate has no combo box, so on the tall page the block is skipped.
  bool OnInitDialog() override {
    if (auto* combo = Item<ui::ComboBox>(kKind)) {
      combo->AddString("Private", 7);
      combo->AddString("Business", 8);
      combo->SetSelection(1);
    }
    // Asks for the input panel when control 205 takes the focus. Only TallTemplate has such an
    // edit, and the input-panel test taps it.
    RaiseInputPanelFor(205);
    return CMyPropertyPage::OnInitDialog();
  }
};

class AppPagesTest : public UiTest {
 protected:
  // The default screen is 240 x 320 at 96 dpi; the high-dpi fixture passes 480 x 640 at 192.
  explicit AppPagesTest(platform::ScreenInfo screen = {240, 320, 96, 96}) : UiTest(screen) {
    table_.Add("Name:", "");  // present but empty: the English stays
    table_.Add("Private", "");
    table_.Add("Business", "Geschaeftlich");
    table_.Add("Warn when exceeded", "Warnen");
    table_.Add("General", "Allgemein");
  }
  // Declared before app_ so that it exists when app_ is built with its address.
  common::LocalizationTable table_{common::LocalizationRules::kApplication};
  AppUi app_{ui_, &table_};
};

TEST_F(AppPagesTest, TextsAreTranslatedAndAnEmptyTranslationKeepsTheEnglish) {
  CMyPropertySheet sheet(app_, "");
  KindPage page(app_, ShortTemplate(), false);
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create(0));
  EXPECT_EQ(page.caption(), "Allgemein");
  EXPECT_EQ(page.GetDlgItem(kLabel)->text(), "Name:");
  EXPECT_EQ(page.GetDlgItem(kWarn)->text(), "Warnen");
  EXPECT_EQ(page.GetDlgItem(kReset)->text(), "Reset");  // no entry at all
  auto* combo = page.Item<ui::ComboBox>(kKind);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->ItemText(0), "Private");
  EXPECT_EQ(combo->ItemData(0), 7);
  EXPECT_EQ(combo->ItemText(1), "Geschaeftlich");  // in its place, with its data
  EXPECT_EQ(combo->ItemData(1), 8);
  // The item was selected before the translation, and the selection is still 1 after the second
  // item's text changed.
  EXPECT_EQ(combo->selection(), 1);
}

TEST_F(AppPagesTest, ControlsGetTheDialogFontsAndHeights) {
  CMyDialog dlg(app_, ShortTemplate(), false, false);
  ASSERT_TRUE(dlg.Create(0));
  EXPECT_EQ(dlg.GetDlgItem(kReset)->font(), app_.fonts().Bold());
  EXPECT_EQ(dlg.GetDlgItem(kWarn)->font(), app_.fonts().Normal());
  EXPECT_EQ(dlg.GetDlgItem(kLabel)->font(), app_.fonts().Bold());  // a static without WS_GROUP

  struct Case {
    int id;
    int top, height;            // placed at (screen)
    int want_top, want_height;  // after the styling
  };
  // Each case moves the control to a screen top and height, restyles the whole dialog, and reads
  // the result. An edit 26 high is cut to 20 while one 18 high stays, a checkbox at 57 moves up to
  // 56, and a combo box 30 high becomes 19.
  for (const Case& c :
       {Case{kValue, 40, 26, 40, 20}, Case{kValue, 40, 18, 40, 18}, Case{kWarn, 57, 16, 56, 16},
        Case{kWarn, 56, 16, 56, 16}, Case{kKind, 80, 30, 80, 19}}) {
    ui::Control* ctl = dlg.GetDlgItem(c.id);
    // Turns screen y c.top into the dialog's client y, since Move is given rectangles in the
    // parent's coordinates, as RectInParent returns them.
    platform::Point o = ws_.ScreenToClient(dlg.hwnd(), {0, c.top});
    ctl->Move({10, o.y, 100, o.y + c.height});
    app_.ApplyStyling(dlg);
    platform::Rect r = ctl->ScreenRect();
    EXPECT_EQ(r.top, c.want_top) << c.id << " at " << c.top;
    EXPECT_EQ(r.height(), c.want_height) << c.id << " of " << c.height;
  }
}

class AppPagesHighDpiTest : public AppPagesTest {
 protected:
  AppPagesHighDpiTest() : AppPagesTest({480, 640, 192, 192}) {}
};

// At 192 dpi, the same 30-high combo box that became 19 at 96 dpi grows to 38.
TEST_F(AppPagesHighDpiTest, AComboBoxCanBecomeTaller) {
  CMyDialog dlg(app_, ShortTemplate(), false, false);
  ASSERT_TRUE(dlg.Create(0));
  ui::Control* combo = dlg.GetDlgItem(kKind);
  platform::Rect r = combo->RectInParent();
  combo->Move({r.left, r.top, r.right, r.top + 30});
  app_.ApplyStyling(dlg);
  EXPECT_EQ(combo->ScreenRect().height(), 38);
}

class ScrollingPagesTest : public AppPagesTest {
 protected:
  // Both pages are scrollable KindPages. sheet_ is declared before them, so it is built before the
  // body adds them; the tall page is page 0.
  ScrollingPagesTest() : tall_(app_, TallTemplate(), true), fits_(app_, ShortTemplate(), true) {
    sheet_.AddPage(&tall_);
    sheet_.AddPage(&fits_);
  }
  CMyPropertySheet sheet_{app_, ""};
  KindPage tall_, fits_;
};

TEST_F(ScrollingPagesTest, OnlyAPageThatDoesNotFitGetsARange) {
  ASSERT_TRUE(sheet_.Create(0));
  platform::Rect page = tall_.ScreenRect();
  int lowest = tall_.GetDlgItem(209)->ScreenRect().bottom;
  ui::ScrollInfo info = tall_.scroll_info();
  EXPECT_EQ(info.min, 0);
  // The range runs from the page's top to 4 below the lowest edit, and one page step is the page's
  // visible height.
  EXPECT_EQ(info.max, 4 + lowest - page.top);
  EXPECT_EQ(info.page, page.height());
  EXPECT_TRUE(tall_.scroll_bar_shown());

  ASSERT_TRUE(sheet_.SetActivePage(1));
  // A page that fits keeps a default ScrollInfo and shows no bar.
  EXPECT_EQ(fits_.scroll_info(), (ui::ScrollInfo{}));
  EXPECT_FALSE(fits_.scroll_bar_shown());
}

TEST_F(ScrollingPagesTest, ScrollingMovesTheControlsAndAPageShownAgainStartsAtTheTop) {
  ASSERT_TRUE(sheet_.Create(0));
  ui::Control* first = tall_.GetDlgItem(200);
  int top = first->ScreenRect().top;
  // One line down is 8, and every control moves up by that much.
  tall_.Send(platform::WM_VSCROLL, ui::SB_LINEDOWN);
  EXPECT_EQ(tall_.scroll_offset(), 8);
  EXPECT_EQ(first->ScreenRect().top, top - 8);
  // SB_BOTTOM stops at max - page, where the lowest edit ends 4 above the page's bottom.
  tall_.Send(platform::WM_VSCROLL, ui::SB_BOTTOM);
  ui::ScrollInfo info = tall_.scroll_info();
  EXPECT_EQ(tall_.scroll_offset(), info.max - info.page);  // no further than the last page
  EXPECT_EQ(tall_.GetDlgItem(209)->ScreenRect().bottom + 4, tall_.ScreenRect().bottom);
  tall_.Send(platform::WM_VSCROLL, ui::SB_LINEUP);
  tall_.Send(platform::WM_VSCROLL, ui::SB_THUMBPOSITION | (0 << 16));  // not acted on
  EXPECT_EQ(tall_.scroll_offset(), info.max - info.page - 8);

  // Showing the other page and coming back resets the offset, the controls and the bar's position
  // to the top.
  ASSERT_TRUE(sheet_.SetActivePage(1));
  ASSERT_TRUE(sheet_.SetActivePage(0));
  EXPECT_EQ(tall_.scroll_offset(), 0);
  EXPECT_EQ(first->ScreenRect().top, top);
  EXPECT_EQ(tall_.scroll_info().pos, 0);
}

TEST_F(ScrollingPagesTest, TheFocusedEditStaysInViewWhenTheInputPanelRises) {
  ASSERT_TRUE(sheet_.Create(0));
  ui::Control* edit = tall_.GetDlgItem(205);
  int page_bottom_before = tall_.ScreenRect().bottom;
  ASSERT_LT(edit->ScreenRect().bottom, page_bottom_before);  // in view, at offset 0
  ASSERT_EQ(tall_.scroll_offset(), 0);
  // A tap in the edit: its focus raises the input panel, which would cover it.
  platform::Rect r = edit->ScreenRect();
  // The tap lands 3 inside the edit's corner. RunPending delivers the focus and the panel's rise
  // before the checks.
  ws_.Tap(r.left + 3, r.top + 3);
  ws_.RunPending();
  ASSERT_TRUE(ui_.input_panel_up());
  platform::Rect page = tall_.ScreenRect();
  // The panel's top on the 320-high screen, above the menu bar.
  int sip_top = 320 - ui_.MenuBarHeight() - ui_.InputPanelHeight();
  EXPECT_LE(page.bottom, sip_top);
  EXPECT_GT(tall_.scroll_offset(), 0);
  EXPECT_EQ(edit->ScreenRect().bottom, page.bottom);  // just in view
  // Leaving the edit lowers the panel again; the range follows the taller page.
  ui_.SetFocus(tall_.GetDlgItem(200)->hwnd());
  ws_.RunPending();
  EXPECT_FALSE(ui_.input_panel_up());
  EXPECT_EQ(tall_.ScreenRect().bottom, page_bottom_before);
}

}  // namespace
}  // namespace appui
