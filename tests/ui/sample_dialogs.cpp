/*
 * Builds the sample dialog's control layout once and drives the dialog and the three property
 * pages that reuse its control ids. SampleDialog fills its combo box, sets the up-down, trackbar
 * and edit limits and the swatch bitmap in OnInitDialog. It then registers a window message and
 * embeds that message's number in the rich ink line's link, and WindowProc counts each arrival of
 * that message. DoDataExchange binds the public data members to the controls. SamplePage picks one
 * of three templates by index, exchanges only its own page's controls and appends one entry per
 * framework callback to a shared log.
 */
#include "tests/ui/sample_dialogs.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/control_classes.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/rich_ink.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/up_down.h"

namespace ui::testing {

namespace {
// Short aliases so the template rows below stay on one line each.
constexpr uint32_t kTab = platform::WS_TABSTOP;
constexpr uint32_t kGroupStart = platform::WS_GROUP;
}  // namespace

// Built once on first call as a function-local static, so every dialog shares the same template
// and the returned reference stays valid. Labels carry id -1 because no code looks them up. Each
// label starts a group, and so does kRadioA, so the radio group is kRadioA, kRadioB and kRadioC up
// to the "Kind:" label.
const DialogTemplate& SampleDialogTemplate() {
  static const DialogTemplate kTemplate = {
      900,
      "Sample",
      156,
      200,
      0,
      {
          {kLabel, kStaticClass, "Name:", SS_LEFT | kGroupStart, 4, 6, 40, 10},
          {kName, kEditClass, "", kTab, 50, 4, 100, 12},
          {-1, kStaticClass, "Amount:", SS_LEFT | kGroupStart, 4, 21, 40, 10},
          {kAmount, kEditClass, "", kTab, 50, 19, 50, 12},
          {-1, kStaticClass, "PIN:", SS_LEFT | kGroupStart, 104, 21, 16, 10},
          {kDigits, kEditClass, "", ES_NUMBER | kTab, 122, 19, 28, 12},
          {-1, kStaticClass, "Serial:", SS_LEFT | kGroupStart, 4, 36, 40, 10},
          {kReadOnly, kEditClass, "TB-0042", ES_READONLY | kTab, 50, 34, 100, 12},
          {-1, kStaticClass, "Every", SS_LEFT | kGroupStart, 4, 51, 40, 10},
          {kSpinEdit, kEditClass, "", ES_NUMBER | ES_READONLY | kTab, 50, 49, 24, 12},
          {kSpin, kUpDownClass, "",
           UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 74,
           49, 11, 12},
          {-1, kStaticClass, "seconds", SS_LEFT | kGroupStart, 88, 51, 40, 10},
          {kEnabled, kButtonClass, "Warn when exceeded", BS_AUTOCHECKBOX | kTab, 4, 65, 140, 10},
          {kPeriodBox, kButtonClass, "Period", BS_GROUPBOX, 4, 78, 148, 46},
          {kRadioA, kButtonClass, "Today", BS_AUTORADIOBUTTON | kTab | kGroupStart, 10, 89, 80, 10},
          {kRadioB, kButtonClass, "This week", BS_AUTORADIOBUTTON, 10, 100, 80, 10},
          {kRadioC, kButtonClass, "This month", BS_AUTORADIOBUTTON, 10, 111, 80, 10},
          {-1, kStaticClass, "Kind:", SS_LEFT | kGroupStart, 4, 130, 40, 10},
          {kKind, kComboBoxClass, "", CBS_DROPDOWNLIST | CBS_SORT | kTab | kGroupStart, 50, 128,
           100, 60},
          {-1, kStaticClass, "Level:", SS_LEFT | kGroupStart, 4, 146, 40, 10},
          {kLevel, kTrackbarClass, "", kTab, 46, 143, 106, 14},
          {-1, kStaticClass, "Start:", SS_LEFT | kGroupStart, 4, 163, 40, 10},
          {kDate, kDatePickerClass, "", kTab, 50, 161, 64, 12},
          {kSwatch, kStaticClass, "", SS_BITMAP, 120, 90, 12, 12},
          {kApply, kButtonClass, "Apply", BS_PUSHBUTTON | kTab, 118, 160, 34, 14},
          {kCustomLink, kRichInkClass, "", 0, 4, 180, 148, 10},
      }};
  return kTemplate;
}

bool SampleDialog::OnInitDialog() {
  auto* kinds = Item<ComboBox>(kKind);
  // With CBS_SORT the list holds Business, Contract, Flat rate, Prepaid, so a kind of 1 means
  // Contract.
  for (const char* k : {"Prepaid", "Contract", "Business", "Flat rate"}) kinds->AddString(k);
  Item<Edit>(kName)->SetLimit(0);
  // Together with ES_NUMBER this keeps the PIN edit to four digits.
  Item<Edit>(kDigits)->SetLimit(4);
  // Matches the 3..60 range that DoDataExchange checks on the buddy edit kSpinEdit.
  Item<UpDown>(kSpin)->SetRange(3, 60);
  Item<Trackbar>(kLevel)->SetRange(0, 10);
  // The size is scaled through ui(), so the swatch keeps its size on the 192 dpi screen.
  gfx::Bitmap swatch(ui().ScaleX(12), ui().ScaleY(6), gfx::Rgb(185, 246, 117));
  Item<StaticControl>(kSwatch)->SetBitmap(swatch);
  // Loaded as a program loads the line: the link runs the command that posts our message.
  custom_link_message_ = ws().RegisterWindowMessage(kCustomLinkMessage);
  // The handle and the registered message number are cast to int and written in decimal into the
  // link, between the "Select " and " to edit" text around the "Custom" link text. The buffer
  // holds 160 bytes, and snprintf cuts longer output.
  char line[160];
  std::snprintf(line, sizeof line, "%s<file:\"\\Windows\\cmdmsg %d %d\"{%s}>%s", "Select ",
                static_cast<int>(hwnd()), static_cast<int>(custom_link_message_), "Custom",
                " to edit");
  // The text goes to the control as a length and a pointer, after registration, so the link
  // carries the real message number.
  ws().SendMessage(GetDlgItem(kCustomLink)->hwnd(), kRichInkSetLinkText, std::strlen(line),
                   reinterpret_cast<LParam>(line));
  // The items and ranges exist before the base runs, and its result is returned unchanged.
  return Dialog::OnInitDialog();
}

LResult SampleDialog::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  // custom_link_message_ is 0 until OnInitDialog registers the message, and the second test keeps
  // message 0 from being counted and swallowed in that time.
  if (msg == custom_link_message_ && msg != 0) {
    ++custom_link_taps;
    return 0;
  }
  return Dialog::WindowProc(msg, wparam, lparam);
}

// name is capped at 20 characters, amount must lie in 0..100000, and spin is read from the buddy
// edit within 3..60. The radio value is taken from the group that starts at kRadioA.
void SampleDialog::DoDataExchange(DataExchange& dx) {
  dx.Text(kName, name, 20);
  dx.Number(kAmount, amount, 0, 100000);
  dx.Text(kDigits, digits);
  dx.Integer(kSpinEdit, spin, 3, 60);
  dx.Check(kEnabled, enabled);
  dx.Radio(kRadioA, radio);
  dx.ComboIndex(kKind, kind);
  dx.Slider(kLevel, level);
  dx.DateValue(kDate, date);
}

bool SampleDialog::OnCommand(int id, uint16_t code, Hwnd) {
  // Every command is recorded before dispatch, including menu commands, which the end-to-end test
  // reads back as (id, 0).
  commands.emplace_back(id, code);
  // Only Apply clicks are handled here, and every other command returns false.
  if (id == kApply && code == BN_CLICKED) {
    ++apply_clicks;
    return true;
  }
  return false;
}

}  // namespace ui::testing

namespace ui::testing {
namespace {

// index must be 0, 1 or 2 to select the General, Limits or Period template. The array is built
// once and shared by all pages.
const DialogTemplate& PageTemplate(int index) {
  static const DialogTemplate kPages[] = {
      {901,
       "General",
       156,
       120,
       0,
       {
           {-1, kStaticClass, "Name:", SS_LEFT | kGroupStart, 4, 6, 40, 10},
           {kName, kEditClass, "", kTab, 50, 4, 100, 12},
           {-1, kStaticClass, "Amount:", SS_LEFT | kGroupStart, 4, 21, 40, 10},
           {kAmount, kEditClass, "", kTab, 50, 19, 50, 12},
           {kEnabled, kButtonClass, "Warn when exceeded", BS_AUTOCHECKBOX | kTab, 4, 36, 140, 10},
           {kApply, kButtonClass, "Reset", BS_PUSHBUTTON | kTab, 50, 52, 50, 14},
       }},
      {902,
       "Limits",
       156,
       120,
       0,
       {
           {-1, kStaticClass, "Kind:", SS_LEFT | kGroupStart, 4, 6, 40, 10},
           {kKind, kComboBoxClass, "", CBS_DROPDOWNLIST | kTab, 50, 4, 100, 60},
           {-1, kStaticClass, "Level:", SS_LEFT | kGroupStart, 4, 24, 40, 10},
           {kLevel, kTrackbarClass, "", kTab, 46, 21, 106, 14},
           {-1, kStaticClass, "Every", SS_LEFT | kGroupStart, 4, 42, 40, 10},
           {kSpinEdit, kEditClass, "", ES_NUMBER | kTab, 50, 40, 24, 12},
           {kSpin, kUpDownClass, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, 74, 40, 11,
            12},
           {-1, kStaticClass, "seconds", SS_LEFT | kGroupStart, 88, 42, 40, 10},
       }},
      {903,
       "Period",
       156,
       120,
       0,
       {
           {kPeriodBox, kButtonClass, "Pop-up shows", BS_GROUPBOX, 4, 2, 148, 46},
           {kRadioA, kButtonClass, "Today", BS_AUTORADIOBUTTON | kTab | kGroupStart, 10, 13, 80,
            10},
           {kRadioB, kButtonClass, "This week", BS_AUTORADIOBUTTON, 10, 24, 80, 10},
           {kRadioC, kButtonClass, "This month", BS_AUTORADIOBUTTON, 10, 35, 80, 10},
           {-1, kStaticClass, "Start:", SS_LEFT | kGroupStart, 4, 56, 40, 10},
           {kDate, kDatePickerClass, "", kTab, 50, 54, 70, 12},
       }},
  };
  return kPages[index];
}

}  // namespace

// The log is not owned and must outlive the page. Several pages may append to one log.
SamplePage::SamplePage(Ui& ui, int index, std::vector<std::string>* log)
    : PropertyPage(ui, PageTemplate(index)), index_(index), log_(log) {}

bool SamplePage::OnInitDialog() {
  log_->push_back(std::to_string(index_) + ":init");
  // Only the Limits page has a combo box, a trackbar and an up-down. Its combo has no CBS_SORT, so
  // the items stay in this order and index 0 is Prepaid.
  if (index_ == 1) {
    auto* kinds = Item<ComboBox>(kKind);
    for (const char* k : {"Prepaid", "Contract", "Business"}) kinds->AddString(k);
    Item<Trackbar>(kLevel)->SetRange(0, 10);
    Item<UpDown>(kSpin)->SetRange(3, 60);
  }
  return PropertyPage::OnInitDialog();
}

void SamplePage::DoDataExchange(DataExchange& dx) {
  // Each page exchanges only the controls of its own template. Any index other than 0 or 1 takes
  // the Period branch.
  if (index_ == 0) {
    dx.Text(kName, name, 20);
    dx.Number(kAmount, amount, 0, 100000);
    dx.Check(kEnabled, enabled);
  } else if (index_ == 1) {
    dx.ComboIndex(kKind, kind);
    dx.Slider(kLevel, level);
    dx.Integer(kSpinEdit, spin, 3, 60);
  } else {
    dx.Radio(kRadioA, radio);
    dx.DateValue(kDate, date);
  }
}

bool SamplePage::OnSetActive() {
  // The page logs its activation and returns true without calling the base.
  log_->push_back(std::to_string(index_) + ":setactive");
  return true;
}

bool SamplePage::OnKillActive() {
  log_->push_back(std::to_string(index_) + ":killactive");
  // The page logs first, then leaves the decision to the base.
  return PropertyPage::OnKillActive();
}

void SamplePage::OnOK() {
  log_->push_back(std::to_string(index_) + ":ok");
  // saved holds UpdateData(true)'s result, which is false when a check on this page failed.
  saved = UpdateData(true);
}

// Cancel is only logged, and the members keep their values.
void SamplePage::OnCancel() { log_->push_back(std::to_string(index_) + ":cancel"); }

}  // namespace ui::testing
