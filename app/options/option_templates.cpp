#include "app/options/option_templates.h"

#include "platform/ui/control_classes.h"
#include "platform/ui/messages.h"

namespace options {
namespace {

using namespace ui;  // the class names and styles
constexpr uint32_t kTab = platform::WS_TABSTOP;
constexpr uint32_t kGroup = platform::WS_GROUP;
constexpr uint32_t kLabel = SS_LEFT | kGroup;
constexpr uint32_t kList = CBS_DROPDOWNLIST | kTab | kGroup;
constexpr uint32_t kCheck = BS_AUTOCHECKBOX | kTab | kGroup;
constexpr uint32_t kPush = BS_PUSHBUTTON | kTab | kGroup;
constexpr uint32_t kEdit = ES_AUTOHSCROLL | kTab | kGroup;
// Pages are 240 pixels wide at 96 dpi (192 dialog units); the content keeps to 176 so that the
// scroll bar has its room, and starts below the title strip.
constexpr int kWidth = 192, kHeight = 200, kTop = 18;

}  // namespace

const DialogTemplate& TariffTemplate() {
  static const DialogTemplate t = {
      133,
      "Tariff",
      kWidth,
      kHeight,
      0,
      {
          {-1, kStaticClass, "Tariff:", kLabel, 4, kTop + 2, 36, 10},
          {kTariffList, kComboBoxClass, "", kList | CBS_SORT, 42, kTop, 134, 90},
          {kCustomLine, kRichInkClass, "", 0, 4, kTop + 18, 106, 10},
          {kUpdate, kButtonClass, "Update", kPush, 112, kTop + 16, 64, 14},
          {kPaymentLabel, kStaticClass, "Monthly payment (%s):", kLabel, 4, kTop + 38, 112, 10},
          {kPayment, kEditClass, "", kEdit, 118, kTop + 36, 58, 12},
          {-1, kStaticClass, "Inclusive data (MB):", kLabel, 4, kTop + 54, 112, 10},
          {kInclusive, kEditClass, "", kEdit, 118, kTop + 52, 58, 12},
          {kPriceLabel, kStaticClass, "Additional data price (%s):", kLabel, 4, kTop + 70, 112, 10},
          {kPrice, kEditClass, "", kEdit, 118, kTop + 68, 58, 12},
          {-1, kStaticClass, "for:", kLabel, 4, kTop + 86, 112, 10},
          {kPriceUnit, kComboBoxClass, "", kList, 118, kTop + 84, 58, 90},
      }};
  return t;
}

const DialogTemplate& TariffDetailsTemplate() {
  static const DialogTemplate t = {
      139,
      "Tariff Details",
      kWidth,
      kHeight,
      0,
      {
          {kOnlineLabel, kStaticClass, "Online price (%s):", kLabel, 4, kTop + 2, 104, 10},
          {kOnlinePrice, kEditClass, "", kEdit, 110, kTop, 66, 12},
          {-1, kStaticClass, "per:", kLabel, 4, kTop + 18, 104, 10},
          {kOnlinePeriod, kComboBoxClass, "", kList, 110, kTop + 16, 66, 60},
          {-1, kStaticClass, "Data block size:", kLabel, 4, kTop + 34, 104, 10},
          {kBlockSize, kComboBoxClass, "", kList, 110, kTop + 32, 66, 100},
          {kHourlyRounding, kButtonClass, "hourly rounding", kCheck, 4, kTop + 50, 172, 10},
          {-1, kStaticClass, "Month start day:", kLabel, 4, kTop + 68, 104, 10},
          {kMonthStart, kComboBoxClass, "", kList, 110, kTop + 66, 66, 100},
      }};
  return t;
}

const DialogTemplate& ConnectionTemplate() {
  static const DialogTemplate t = {
      137,
      "Connection",
      kWidth,
      kHeight,
      0,
      {
          {kCountingEnabled, kButtonClass, "Enable connection monitoring", kCheck, 4, kTop, 172,
           10},
          {-1, kStaticClass, "Connection:", kLabel, 4, kTop + 16, 172, 10},
          {kConnection, kComboBoxClass, "", kList | CBS_SORT, 4, kTop + 28, 172, 90},
      }};
  return t;
}

namespace {
DialogTemplate WarningTemplate(int id, const char* title, const WarningRow (&rows)[3],
                               const char* const (&labels)[3], const char* what, const char* note) {
  DialogTemplate t{id, title, kWidth, kHeight, 0, {}};
  t.controls.push_back({-1, kStaticClass, what, kLabel, 4, kTop, 172, 10});
  // The note has room for a second line (translations run longer than the English).
  t.controls.push_back({-1, kStaticClass, note, kLabel, 4, kTop + 11, 172, 18});
  for (int i = 0; i < 3; ++i) {
    // The page puts rows 2 and 3 exactly below row 1; the template stacks them roughly.
    const int y = kTop + 32 + i * 16;
    t.controls.push_back({rows[i].check, kButtonClass, labels[i], kCheck, 4, y + 1, 80, 10});
    t.controls.push_back({rows[i].edit, kEditClass, "", kEdit, 86, y, 48, 12});
    t.controls.push_back({rows[i].unit, kComboBoxClass, "", kList, 136, y, 40, 60});
  }
  return t;
}
}  // namespace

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
  static const DialogTemplate t = {
      140,
      "Icon",
      kWidth,
      kHeight,
      0,
      {
          {kShowIcon, kButtonClass, "Show taskbar icon", kCheck, 4, kTop, 172, 10},
          {-1, kStaticClass, "Icon position", kLabel, 4, kTop + 16, 172, 10},
          {kIconPosition, kTrackbarClass, "", kTab | kGroup, 4, kTop + 28, 172, 16},
          {kCustomize, kButtonClass, "Customize", kPush, 4, kTop + 50, 60, 14},
      }};
  return t;
}

const DialogTemplate& PopupTemplate() {
  static const DialogTemplate t = {
      174,
      "Pop-up",
      kWidth,
      kHeight,
      0,
      {
          {-1, kStaticClass, "Pop-up window shows statistics for:", kLabel, 4, kTop, 172, 10},
          {kPopupToday, kButtonClass, "Today", BS_AUTORADIOBUTTON | kTab | kGroup, 10, kTop + 14,
           150, 10},
          {kPopupToday + 1, kButtonClass, "This week", BS_AUTORADIOBUTTON, 10, kTop + 25, 150, 10},
          {kPopupToday + 2, kButtonClass, "This month", BS_AUTORADIOBUTTON, 10, kTop + 36, 150, 10},
          {kPopupToday + 3, kButtonClass, "Current session", BS_AUTORADIOBUTTON, 10, kTop + 47, 150,
           10},
      }};
  return t;
}

const DialogTemplate& IconBarTemplate() {
  static const DialogTemplate t = {
      171,
      "Icon Bar",
      kWidth,
      kHeight,
      0,
      {
          {-1, kStaticClass, "Icon type:", kLabel, 4, kTop + 2, 64, 10},
          {kBarType, kComboBoxClass, "", kList, 70, kTop, 106, 80},
          {-1, kStaticClass, "Data unit:", kLabel, 4, kTop + 18, 64, 10},
          {kBarUnit, kComboBoxClass, "", kList, 70, kTop + 16, 106, 60},
          {-1, kStaticClass, "Full row value:", kLabel, 4, kTop + 34, 64, 10},
          {kBarFull, kEditClass, "", kEdit, 70, kTop + 32, 60, 12},
          {kBarReset, kButtonClass, "Reset bar when full", kCheck, 4, kTop + 50, 172, 10},
      }};
  return t;
}

const DialogTemplate& ProfilesTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d{166, "Profiles", kWidth, kHeight, 0, {}};
    d.controls.push_back({-1, kStaticClass, "Choose active profile:", kLabel, 4, kTop, 172, 10});
    for (int i = 0; i < 5; ++i) {
      const uint32_t style = BS_AUTORADIOBUTTON | (i == 0 ? kTab | kGroup : 0);
      d.controls.push_back(
          {kProfileRadio + i, kButtonClass, "Profile:", style, 10, kTop + 13 + i * 11, 166, 10});
    }
    d.controls.push_back(
        {kAutoProfile, kButtonClass, "Auto change profile", kCheck, 4, kTop + 74, 172, 10});
    d.controls.push_back(
        {kRenameProfiles, kButtonClass, "Rename Profiles", kPush, 4, kTop + 90, 84, 14});
    d.controls.push_back(
        {kClearProfileData, kButtonClass, "Clear Profile Data", kPush, 92, kTop + 90, 84, 14});
    return d;
  }();
  return t;
}

const DialogTemplate& RenameProfilesTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d{173, "Rename profiles", kWidth, kHeight, 0, {}};
    d.controls.push_back({-1, kStaticClass, "Edit profile names:", kLabel, 4, kTop, 172, 10});
    for (int i = 0; i < 5; ++i) {
      d.controls.push_back({kNameEdit + i, kEditClass, "", kEdit, 4, kTop + 12 + i * 14, 172, 12});
    }
    return d;
  }();
  return t;
}

const DialogTemplate& ClearProfileTemplate() {
  static const DialogTemplate t = {
      167,
      "Clear Profile",
      kWidth,
      kHeight,
      0,
      {
          {-1, kStaticClass, "Profile", kLabel, 4, kTop, 172, 10},
          {kClearList, kComboBoxClass, "", kList, 4, kTop + 12, 172, 80},
          {kClearProfileData, kButtonClass, "Clear Profile Data", kPush, 4, kTop + 30, 90, 14},
          {-1, kStaticClass,
           "You can clear all history data in the profile.\nNote: it will erase all traffic "
           "information for this profile.",
           kLabel, 4, kTop + 50, 172, 40},
      }};
  return t;
}

}  // namespace options
