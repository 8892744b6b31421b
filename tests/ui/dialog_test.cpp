// Dialogs from templates: layout in dialog units, tab order, the basic controls as a user drives
// them, data exchange both ways and its errors as a user meets them, the modal loop.
#include <gtest/gtest.h>

#include "platform/ui/control_classes.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/message_box.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace ui::testing {
namespace {

// The fixture adds nothing to UiTest; every test here works through its ui_, ws_ and boxes_.
class DialogTest : public UiTest {};

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheDialogFontAndKeepTemplateOrder) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  gfx::Size base = ui_.DialogBaseUnits();
  ASSERT_GT(base.cx, 0);
  // The name edit: (50, 4) 100 x 12 dialog units from the dialog's client origin.
  platform::Rect r = dlg.GetDlgItem(kName)->ScreenRect();
  platform::Point o = ws_.ClientToScreen(dlg.hwnd(), {0, 0});
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height, each rounded half up. With base 8 x 16, left is (400 + 2) / 4 = 100, top is (64 +
  // 4) / 8 = 8 and height is (192 + 4) / 8 = 24 pixels.
  EXPECT_EQ(r.left - o.x, (50 * base.cx + 2) / 4);
  EXPECT_EQ(r.top - o.y, (4 * base.cy + 4) / 8);
  EXPECT_EQ(r.height(), (12 * base.cy + 4) / 8);
  // The dialog fills the screen below the taskbar.
  EXPECT_EQ(dlg.ScreenRect(), (platform::Rect{0, 26, 240, 320}));
  // Tab order is template order; the listing follows it.
  std::vector<std::string> lines = Controls(dlg.hwnd());
  // The listing has one line per template control, and none for anything else.
  ASSERT_EQ(lines.size(), SampleDialogTemplate().controls.size());
  // The second line belongs to the second template control. Its first nine characters are the id,
  // a tab, the class and a tab.
  EXPECT_EQ(lines[1].substr(0, 9), "101\tEdit\t");
  EXPECT_EQ(ws_.GetClassName(dlg.GetDlgItem(kKind)->hwnd()), "combobox");
}

TEST_F(DialogTest, AutomationCallsATextThatDoesNotFitItsControlClipped) {
  // Each control twice: once with room for its text, once without.
  static const DialogTemplate kTemplate = {
      1,
      "Clipping",
      192,
      150,
      0,
      {
          {10, kStaticClass, "From:", SS_LEFT, 4, 4, 40, 10},
          {11, kStaticClass, "From:", SS_LEFT, 4, 16, 20, 10},  // "From" of "From:"
          {12, kStaticClass, "Two words", SS_LEFT, 4, 28, 30, 20},  // broken onto two lines
          {13, kStaticClass, "Two words", SS_LEFT, 4, 52, 30, 8},   // the second line cut off
          {20, kButtonClass, "Check me", BS_AUTOCHECKBOX, 4, 64, 80, 10},
          {21, kButtonClass, "Check me", BS_AUTOCHECKBOX, 4, 76, 30, 10},
          {30, kEditClass, "60", 0, 4, 90, 30, 12},
          {31, kEditClass, "60", 0, 4, 104, 8, 12},  // "0" of "60"
      }};
  Dialog dlg(ui_, kTemplate);
  ASSERT_TRUE(dlg.Create(0));
  // These controls have room for their whole text, so their lines carry no clipped flag at all.
  for (int id : {10, 12, 20, 30}) {
    EXPECT_EQ(ControlLine(dlg.hwnd(), id).find("clipped"), std::string::npos)
        << ControlLine(dlg.hwnd(), id);
  }
  for (int id : {11, 13, 21, 31}) {
    // The flag is appended after a comma to the state field, just before the next tab.
    EXPECT_NE(ControlLine(dlg.hwnd(), id).find(",clipped\t"), std::string::npos)
        << ControlLine(dlg.hwnd(), id);
  }
  // A hidden control shows nothing that could be cut.
  dlg.GetDlgItem(11)->Show(false);
  // Once the control is hidden, its line drops the flag even though the text still does not fit.
  EXPECT_EQ(ControlLine(dlg.hwnd(), 11).find("clipped"), std::string::npos);
}

TEST_F(DialogTest, TheRichInkLinkPostsItsMessageToTheDialog) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  // A match at 4 means the line begins with a three-digit id and a tab.
  EXPECT_EQ(ControlLine(dlg.hwnd(), kCustomLink)
                .find("RichInk\t\"Select Custom to edit\"\tenabled,visible,link=Custom\t"),
            4u);
  Act(dlg.hwnd(), kCustomLink, "tap");
  EXPECT_EQ(dlg.custom_link_taps, 1);
}

TEST_F(DialogTest, DataGoesIntoTheControlsAndComesBack) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  EXPECT_EQ(dlg.GetDlgItem(kName)->text(), "Basic");
  EXPECT_EQ(dlg.GetDlgItem(kAmount)->text(), "19,95");  // the user's number format
  EXPECT_EQ(dlg.GetDlgItem(kSpinEdit)->text(), "10");
  EXPECT_TRUE(dlg.Item<Button>(kEnabled)->checked());
  EXPECT_TRUE(dlg.Item<Button>(kRadioB)->checked());
  // The position 13 is a three-digit id, a tab, "combobox" and a tab. Because the list is sorted,
  // sel=0 is "Business".
  EXPECT_EQ(ControlLine(dlg.hwnd(), kKind).find("\"Business\"\tenabled,visible,sel=0,items=4"),
            13u);  // sorted: Business, Contract, Flat rate, Prepaid
  EXPECT_NE(ControlLine(dlg.hwnd(), kDate).find("date=2024-02-29"), std::string::npos);

  Act(dlg.hwnd(), kName, "text", "Weekend");
  Act(dlg.hwnd(), kAmount, "text", "1,5");
  Act(dlg.hwnd(), kEnabled, "check", "0");
  Act(dlg.hwnd(), kRadioC, "tap");
  Act(dlg.hwnd(), kKind, "choose", "Prepaid");
  Act(dlg.hwnd(), kLevel, "pos", "7");
  Act(dlg.hwnd(), kDate, "date", "2023-12-31");
  Act(dlg.hwnd(), kSpin, "pos", "12");
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.name, "Weekend");
  // "1,5" reads as 1.5 because the comma is the user's decimal separator.
  EXPECT_DOUBLE_EQ(dlg.amount, 1.5);
  EXPECT_FALSE(dlg.enabled);
  EXPECT_EQ(dlg.radio, 2);
  EXPECT_FALSE(dlg.Item<Button>(kRadioB)->checked());
  // "Prepaid" is at index 3 of the sorted list, and the member keeps that index.
  EXPECT_EQ(dlg.kind, 3);
  EXPECT_EQ(dlg.level, 7);
  EXPECT_EQ(dlg.date, (Date{2023, 12, 31}));
  EXPECT_EQ(dlg.spin, 12);
  // Every value passed its check, so no message box was asked for.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DialogTest, AFailedCheckShowsItsMessageAndLeavesTheDialogOpenOnThatControl) {
  struct Case {
    int id;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {kAmount, "12abc", "Please enter a number."},
      {kAmount, "100000,5", "Please enter a value between 0 and 100000."},
      {kName, "A name far too long to keep", "Please enter no more than 20 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.clear();
    SampleDialog dlg(ui_);
    ASSERT_TRUE(dlg.Create(0));
    Act(dlg.hwnd(), c.id, "text", c.typed);
    Act(dlg.hwnd(), kApply, "tap");  // the focus moves away first
    // OK runs the checks. A failing one must show exactly one exclamation box and keep the dialog.
    ASSERT_TRUE(ActOnDialog(ui_, dlg.hwnd(), "ok", "").ok());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.message);
    EXPECT_EQ(boxes_[0].flags & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_FALSE(dlg.ended());
    EXPECT_TRUE(ws_.IsWindow(dlg.hwnd()));
    // The focus goes back to the control that failed, so the user can correct it at once.
    EXPECT_EQ(ws_.GetFocus(), dlg.GetDlgItem(c.id)->hwnd());
    EXPECT_EQ(dlg.GetDlgItem(c.id)->text(), c.typed);  // nothing typed is lost
  }
  // 0 and 100000 are inside the range.
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  Act(dlg.hwnd(), kAmount, "text", "100000");
  boxes_.clear();
  // The upper bound itself passes, so OK ends the dialog with no box.
  ASSERT_TRUE(ActOnDialog(ui_, dlg.hwnd(), "ok", "").ok());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(dlg.ended());
  EXPECT_EQ(dlg.result(), IDOK);
}

TEST_F(DialogTest, EditsTakeKeysAsTheUserTypesThem) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  auto* digits = dlg.Item<Edit>(kDigits);
  ui_.SetFocus(digits->hwnd());
  digits->SetSel(0, -1);
  // The loop also sends the array's terminating U'\0'. It changes nothing, which the count of 6
  // below bears out.
  for (char32_t c : U"1a2b3456") ws_.SendMessage(digits->hwnd(), platform::WM_CHAR, c, 0);
  EXPECT_EQ(digits->text(), "1234");  // letters refused, the limit of 4 stops the rest
  // Left moves the caret from the end of "1234" to just before "4", so Backspace removes "3".
  ws_.SendMessage(digits->hwnd(), platform::WM_KEYDOWN, platform::VK_LEFT, 0);
  ws_.SendMessage(digits->hwnd(), platform::WM_KEYDOWN, platform::VK_BACK, 0);
  EXPECT_EQ(digits->text(), "124");
  // The digit goes in at the caret, between "2" and "4".
  ws_.SendMessage(digits->hwnd(), platform::WM_CHAR, '9', 0);
  EXPECT_EQ(digits->text(), "1294");
  // Automation refuses what the keys would refuse, and changes nothing.
  EXPECT_FALSE(ActOnControl(ui_, dlg.hwnd(), kDigits, "text", "12a").ok());
  EXPECT_FALSE(ActOnControl(ui_, dlg.hwnd(), kDigits, "text", "12345").ok());
  EXPECT_FALSE(ActOnControl(ui_, dlg.hwnd(), kReadOnly, "text", "x").ok());
  // The refused automation calls left both texts as they were.
  EXPECT_EQ(digits->text(), "1294");
  EXPECT_EQ(dlg.GetDlgItem(kReadOnly)->text(), "TB-0042");
  // Every change told the dialog.
  int changes = 0;
  for (auto [id, code] : dlg.commands) changes += id == kDigits && code == EN_CHANGE;
  // The six changes are four accepted digits, one Backspace and one typed "9". Refused keys and
  // refused automation count none.
  EXPECT_EQ(changes, 6);
}

TEST_F(DialogTest, TapsOnRadioButtonsAndCheckBoxesChangeThemAndTellTheDialog) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  platform::Rect a = dlg.GetDlgItem(kRadioA)->ScreenRect();
  // The tap lands two pixels in from the left edge at half the height, on the button's mark.
  ws_.Tap(a.left + 2, a.top + a.height() / 2);
  EXPECT_TRUE(dlg.Item<Button>(kRadioA)->checked());
  EXPECT_FALSE(dlg.Item<Button>(kRadioB)->checked());
  platform::Rect c = dlg.GetDlgItem(kEnabled)->ScreenRect();
  ws_.Tap(c.left + 2, c.top + c.height() / 2);
  EXPECT_FALSE(dlg.Item<Button>(kEnabled)->checked());
  EXPECT_EQ(dlg.commands.back(), (std::pair<int, int>{kEnabled, BN_CLICKED}));
  // A disabled control takes no tap and says so in the listing.
  dlg.GetDlgItem(kEnabled)->Enable(false);
  // The same tap on the disabled check box leaves it unchecked and adds no command.
  ws_.Tap(c.left + 2, c.top + c.height() / 2);
  EXPECT_FALSE(dlg.Item<Button>(kEnabled)->checked());
  EXPECT_NE(ControlLine(dlg.hwnd(), kEnabled).find("\tdisabled,visible\t"), std::string::npos);
  EXPECT_FALSE(ActOnControl(ui_, dlg.hwnd(), kEnabled, "check", "1").ok());
}

TEST_F(DialogTest, ModalLoopRunsUntilTheDialogEndsAndGivesItsResult) {
  SampleDialog dlg(ui_);
  // The posted task runs inside DoModal's loop, so the dialog's window exists by then.
  ws_.PostTask([&] {
    ASSERT_TRUE(ActOnControl(ui_, dlg.hwnd(), kName, "text", "Modal").ok());
    ASSERT_TRUE(ActOnDialog(ui_, dlg.hwnd(), "ok", "").ok());
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.name, "Modal");
  // A dialog that has ended has no window left, so its handle reads 0.
  EXPECT_EQ(dlg.hwnd(), 0u);

  SampleDialog cancelled(ui_);
  ws_.PostTask([&] {
    ASSERT_TRUE(ActOnControl(ui_, cancelled.hwnd(), kName, "text", "Lost").ok());
    ASSERT_TRUE(ActOnDialog(ui_, cancelled.hwnd(), "cancel", "").ok());
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // Cancel reads nothing back, so the typed "Lost" never reaches the member.
  EXPECT_EQ(cancelled.name, "Basic");
}

TEST_F(DialogTest, AMessageBoxIsADialogWithItsButtons) {
  // With the handler cleared, MessageBox builds a real dialog window, which the posted task finds
  // by its title.
  ui_.message_box_handler = nullptr;
  int answer = 0;
  std::vector<std::string> listing;
  ws_.PostTask([&] {
    Hwnd box = FindWindowByHandleOrTitle(ws_, "Question");
    ASSERT_NE(box, 0u);
    listing = Controls(box);
    ASSERT_TRUE(ActOnControl(ui_, box, IDNO, "tap", "").ok());
  });
  // MessageBox runs its own loop until the task taps No. The listing is taken while the box is
  // still open.
  answer = MessageBox(ui_, 0, "Do you want to continue?", "Question", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDNO);
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[0].substr(0, 39), "65535\tstatic\t\"Do you want to continue?\"");
  // The buttons carry the standard IDYES (6) and IDNO (7) ids, in template order after the text.
  EXPECT_EQ(listing[1].substr(0, 13), "6\tButton\t\"Yes");
  EXPECT_EQ(listing[2].substr(0, 12), "7\tButton\t\"No");
}

TEST_F(DialogTest, ComboBoxKeepsItemDataThroughInsertsAndDeletes) {
  SampleDialog dlg(ui_);
  ASSERT_TRUE(dlg.Create(0));
  auto* combo = dlg.Item<ComboBox>(kKind);
  combo->ResetContent();
  // Into an empty sorted list, "b" goes at index 0.
  EXPECT_EQ(combo->AddString("b", 2), 0);
  // A space sorts before any letter, so " Custom" takes index 0.
  EXPECT_EQ(combo->AddString(" Custom", 0), 0);   // sorted first by its space
  // Without regard to case, "A" falls between " Custom" and "b".
  EXPECT_EQ(combo->AddString("A", 1), 1);         // case-insensitive order
  // The list now reads zz, " Custom", A, b.
  EXPECT_EQ(combo->InsertString(0, "zz", 9), 0);  // inserting never sorts
  combo->SetSelection(2);                         // "A"
  // Deleting index 0 shifts every later item up one place. The selection follows "A" from 2 to 1.
  EXPECT_TRUE(combo->DeleteString(0));
  EXPECT_EQ(combo->selection(), 1);
  EXPECT_EQ(combo->ItemText(1), "A");
  // Each item's data moved with its text: "A" still has 1 and "b" still has 2.
  EXPECT_EQ(combo->ItemData(1), 1);
  EXPECT_EQ(combo->ItemData(2), 2);
  // FindExact matches " Custom" whatever the case.
  EXPECT_EQ(combo->FindExact(" custom"), 0);
  std::string unread = "kept";
  // An index past the end fails and leaves the out-string untouched.
  EXPECT_FALSE(combo->ItemTextAt(7, &unread));
  EXPECT_EQ(unread, "kept");
  // The drop-down opens on a tap and a tap on an item chooses it.
  platform::Rect r = combo->ScreenRect();
  ws_.Tap(r.left + 4, r.top + 4);
  ASSERT_TRUE(combo->dropped());
  // While it is open, the drop-down list is the first top-level window.
  platform::Rect list = ws_.GetWindowRect(ws_.TopLevelWindows().front());
  // The tap goes one pixel below the list's top, plus two rows of ScaleY(18), plus 4. That lands
  // in row 2, "b".
  ws_.Tap(list.left + 4, list.top + 1 + ui_.ScaleY(18) * 2 + 4);
  EXPECT_FALSE(combo->dropped());
  EXPECT_EQ(combo->selection(), 2);
  // Choosing from the list sends CBN_SELCHANGE to the dialog as its latest command.
  EXPECT_EQ(dlg.commands.back(), (std::pair<int, int>{kKind, CBN_SELCHANGE}));
}

}  // namespace
}  // namespace ui::testing
