/*
 * Builds in code the dialog templates of the option pages and the profile dialogs. Small helpers
 * each produce one control template with its class and styles. The Page builder collects controls
 * in order, and can add a field together with its label or a column of radio buttons. Each public
 * function builds its template once, on its first call, into a function-local static and returns a
 * reference to it.
 */
#include "app/options/option_templates.h"

#include <initializer_list>
#include <utility>

#include "platform/ui/control_classes.h"
#include "platform/ui/messages.h"

namespace options {
namespace {

using namespace ui;  // the class names and styles
// Every field helper sets both flags, so each control starts its own group and takes a tab stop.
constexpr uint32_t kTab = platform::WS_TABSTOP;
constexpr uint32_t kGroup = platform::WS_GROUP;
// Pages are 240 pixels wide at 96 dpi (192 dialog units); the content keeps to 176 so that the
// scroll bar has its room, and starts below the title strip.
constexpr int kWidth = 192, kHeight = 200, kTop = 18;

// Labels carry no tab stop, so tabbing passes over them.
ControlTemplate Label(int id, const char* text, int x, int y, int cx, int cy = 10) {
  return {id, kStaticClass, text, SS_LEFT | kGroup, x, y, cx, cy};
}
// drop_height is the height with the list open, not the height of the closed box; sorted lists
// pass CBS_SORT in through style.
ControlTemplate List(int id, int x, int y, int cx, int drop_height, uint32_t style = 0) {
  return {id, kComboBoxClass, "", CBS_DROPDOWNLIST | kTab | kGroup | style, x, y, cx, drop_height};
}
ControlTemplate Edit(int id, int x, int y, int cx) {
  return {id, kEditClass, "", ES_AUTOHSCROLL | kTab | kGroup, x, y, cx, 12};
}
ControlTemplate Check(int id, const char* text, int x, int y, int cx) {
  return {id, kButtonClass, text, BS_AUTOCHECKBOX | kTab | kGroup, x, y, cx, 10};
}
ControlTemplate Push(int id, const char* text, int x, int y, int cx) {
  return {id, kButtonClass, text, BS_PUSHBUTTON | kTab | kGroup, x, y, cx, 14};
}

// A page of the sheet (or a dialog of the same size), its controls added top down.
struct Page {
  // A page starts empty, kWidth by kHeight, with no style bits.
  Page(int id, const char* title) : t{id, title, kWidth, kHeight, 0, {}} {}
  Page& Add(ControlTemplate c) {
    t.controls.push_back(std::move(c));
    return *this;
  }
  // `field` and its label: at the left margin, as wide as the room up to the field, and level
  // with the field's text.
  Page& Labelled(int label_id, const char* label, ControlTemplate field) {
    // Example: a field at x 118, y kTop+36 gets a label at x 4, y kTop+38, 112 wide, which leaves
    // 2 units before the field.
    Add(Label(label_id, label, 4, field.y + 2, field.x - 6));
    return Add(std::move(field));
  }
  // A group of radio buttons, one below the other from `y`; the first starts the group and
  // takes the tab stop.
  Page& Radios(int first_id, std::initializer_list<const char*> texts, int y, int cx) {
    int id = first_id;
    for (const char* text : texts) {
      // Example: from kTop+14 the four Pop-up radios land at kTop+14, +25, +36 and +47; only the
      // first carries the tab stop and the group flag.
      const uint32_t style = BS_AUTORADIOBUTTON | (id == first_id ? kTab | kGroup : 0);
      Add({id, kButtonClass, text, style, 10, y + (id - first_id) * 11, cx, 10});
      ++id;
    }
    return *this;
  }
  DialogTemplate t;
};

// Every warning page gets three rows of check box, edit and unit list; the ids come from the rows
// table, so the Day and Month pages differ only in ids and texts.
DialogTemplate WarningTemplate(int id, const char* title, const WarningRow (&rows)[3],
                               const char* const (&labels)[3], const char* what, const char* note) {
  Page page(id, title);
  // The note has room for a second line (translations run longer than the English).
  page.Add(Label(-1, what, 4, kTop, 172)).Add(Label(-1, note, 4, kTop + 11, 172, 18));
  for (int i = 0; i < 3; ++i) {
    // The page puts rows 2 and 3 exactly below row 1; the template stacks them roughly.
    const int y = kTop + 32 + i * 16;
    // Example: row 2 (i = 1) sits at kTop+48, and its check box sits one unit lower so its text
    // lines up with the edit.
    page.Add(Check(rows[i].check, labels[i], 4, y + 1, 80))
        .Add(Edit(rows[i].edit, 86, y, 48))
        .Add(List(rows[i].unit, 136, y, 40, 60));
  }
  return page.t;
}

}  // namespace

const DialogTemplate& TariffTemplate() {
  // The two labels with %s get ids of their own, unlike the fixed labels with -1, so they can be
  // looked up by id; the tariff list sorts its items.
  static const DialogTemplate t =
      Page(133, "Tariff")
          .Labelled(-1, "Tariff:", List(kTariffList, 42, kTop, 134, 90, CBS_SORT))
          .Add({kCustomLine, kRichInkClass, "", 0, 4, kTop + 18, 106, 10})
          .Add(Push(kUpdate, "Update", 112, kTop + 16, 64))
          .Labelled(kPaymentLabel, "Monthly payment (%s):", Edit(kPayment, 118, kTop + 36, 58))
          .Labelled(-1, "Inclusive data (MB):", Edit(kInclusive, 118, kTop + 52, 58))
          .Labelled(kPriceLabel, "Additional data price (%s):", Edit(kPrice, 118, kTop + 68, 58))
          .Labelled(-1, "for:", List(kPriceUnit, 118, kTop + 84, 58, 90))
          .t;
  return t;
}

const DialogTemplate& TariffDetailsTemplate() {
  // Every field here starts at x 110, so each label is 104 units wide.
  static const DialogTemplate t =
      Page(139, "Tariff Details")
          .Labelled(kOnlineLabel, "Online price (%s):", Edit(kOnlinePrice, 110, kTop, 66))
          .Labelled(-1, "per:", List(kOnlinePeriod, 110, kTop + 16, 66, 60))
          .Labelled(-1, "Data block size:", List(kBlockSize, 110, kTop + 32, 66, 100))
          .Add(Check(kHourlyRounding, "hourly rounding", 4, kTop + 50, 172))
          .Labelled(-1, "Month start day:", List(kMonthStart, 110, kTop + 66, 66, 100))
          .t;
  return t;
}

const DialogTemplate& ConnectionTemplate() {
  // The connection list is sorted, so its positions do not follow the order in which items are
  // added.
  static const DialogTemplate t =
      Page(137, "Connection")
          .Add(Check(kCountingEnabled, "Enable connection monitoring", 4, kTop, 172))
          .Add(Label(-1, "Connection:", 4, kTop + 16, 172))
          .Add(List(kConnection, 4, kTop + 28, 172, 90, CBS_SORT))
          .t;
  return t;
}

const DialogTemplate& DayWarnTemplate() {
  static const DialogTemplate t = WarningTemplate(
      169, "Day Warn", kDayRows, {"Day traffic #1:", "Day traffic #2:", "Day traffic #3:"},
      "Warn when day traffic exceeds:", "(in MB or in percents of day inclusive)");
  return t;
}

const DialogTemplate& MonthWarnTemplate() {
  static const DialogTemplate t = WarningTemplate(
      172, "Month Warn", kMonthRows,
      {"Month traffic #1:", "Month traffic #2:", "Month traffic #3:"},
      "Warn when month traffic exceeds:", "(in MB or in percents of month inclusive)");
  return t;
}

const DialogTemplate& IconTemplate() {
  // The icon position control is a trackbar spanning the full 172-unit content width.
  static const DialogTemplate t =
      Page(140, "Icon")
          .Add(Check(kShowIcon, "Show taskbar icon", 4, kTop, 172))
          .Add(Label(-1, "Icon position", 4, kTop + 16, 172))
          .Add({kIconPosition, kTrackbarClass, "", kTab | kGroup, 4, kTop + 28, 172, 16})
          .Add(Push(kCustomize, "Customize", 4, kTop + 50, 60))
          .t;
  return t;
}

const DialogTemplate& PopupTemplate() {
  // Four radio buttons with consecutive ids starting at kPopupToday.
  static const DialogTemplate t =
      Page(174, "Pop-up")
          .Add(Label(-1, "Pop-up window shows statistics for:", 4, kTop, 172))
          .Radios(kPopupToday, {"Today", "This week", "This month", "Current session"}, kTop + 14,
                  150)
          .t;
  return t;
}

const DialogTemplate& IconBarTemplate() {
  static const DialogTemplate t =
      Page(171, "Icon Bar")
          .Labelled(-1, "Icon type:", List(kBarType, 70, kTop, 106, 80))
          .Labelled(-1, "Data unit:", List(kBarUnit, 70, kTop + 16, 106, 60))
          .Labelled(-1, "Full row value:", Edit(kBarFull, 70, kTop + 32, 60))
          .Add(Check(kBarReset, "Reset bar when full", 4, kTop + 50, 172))
          .t;
  return t;
}

const DialogTemplate& ProfilesTemplate() {
  // Five radio buttons with identical text and consecutive ids from kProfileRadio, the last at
  // kTop+57; the check box below starts at kTop+74.
  static const DialogTemplate t =
      Page(166, "Profiles")
          .Add(Label(-1, "Choose active profile:", 4, kTop, 172))
          .Radios(kProfileRadio, {"Profile:", "Profile:", "Profile:", "Profile:", "Profile:"},
                  kTop + 13, 166)
          .Add(Check(kAutoProfile, "Auto change profile", 4, kTop + 74, 172))
          .Add(Push(kRenameProfiles, "Rename Profiles", 4, kTop + 90, 84))
          .Add(Push(kClearProfileData, "Clear Profile Data", 92, kTop + 90, 84))
          .t;
  return t;
}

const DialogTemplate& RenameProfilesTemplate() {
  // Built in a lambda because the five edits come from a loop, which a chained expression cannot
  // hold.
  static const DialogTemplate t = [] {
    Page page(173, "Rename profiles");
    page.Add(Label(-1, "Edit profile names:", 4, kTop, 172));
    // The edit ids run from kNameEdit to kNameEdit+4, spaced 14 units apart from kTop+12.
    for (int i = 0; i < 5; ++i) page.Add(Edit(kNameEdit + i, 4, kTop + 12 + i * 14, 172));
    return page.t;
  }();
  return t;
}

const DialogTemplate& ClearProfileTemplate() {
  // The push button reuses the kClearProfileData id of the Profiles dialog; the note label is 40
  // units high so the text after its line break has room.
  static const DialogTemplate t =
      Page(167, "Clear Profile")
          .Add(Label(-1, "Profile", 4, kTop, 172))
          .Add(List(kClearList, 4, kTop + 12, 172, 80))
          .Add(Push(kClearProfileData, "Clear Profile Data", 4, kTop + 30, 90))
          .Add(Label(-1,
                     "You can clear all history data in the profile.\nNote: it will erase all "
                     "traffic information for this profile.",
                     4, kTop + 50, 172, 40))
          .t;
  return t;
}

}  // namespace options
