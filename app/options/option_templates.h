// The dialog templates of the Options sheet, the icon customisation and the profile dialogs,
// with the control ids the pages refer to.
#pragma once

#include "platform/ui/dialog_template.h"

namespace options {

// Tariff page.
inline constexpr int kTariffList = 1029, kCustomLine = 1036, kUpdate = 1030;
inline constexpr int kPaymentLabel = 1047, kPayment = 1010, kInclusive = 1004;
inline constexpr int kPriceLabel = 1048, kPrice = 1005, kPriceUnit = 1006;
// Tariff Details page.
inline constexpr int kOnlineLabel = 1049, kOnlinePrice = 1007, kOnlinePeriod = 1011;
inline constexpr int kBlockSize = 1008, kHourlyRounding = 1009, kMonthStart = 1063;
// Connection page.
inline constexpr int kCountingEnabled = 1039, kConnection = 1037;
// Icon page.
inline constexpr int kShowIcon = 1035, kCustomize = 1084, kIconPosition = 1054;
// Pop-up page: four radio buttons from 1050.
inline constexpr int kPopupToday = 1050;
// Icon bar page.
inline constexpr int kBarType = 1097, kBarUnit = 1094, kBarFull = 1087, kBarReset = 1098;
// Profiles dialog: five radio buttons from 1064.
inline constexpr int kProfileRadio = 1064, kAutoProfile = 1100, kRenameProfiles = 1101;
inline constexpr int kClearProfileData = 1071;
// Rename profiles: five edits from 1102.
inline constexpr int kNameEdit = 1102;
// Clear Profile.
inline constexpr int kClearList = 1072;

// The three rows of a warning page: check box, edit, unit list.
struct WarningRow {
  int check, edit, unit;
};
inline constexpr WarningRow kDayRows[3] = {
    {1074, 1075, 1076}, {1080, 1081, 1082}, {1089, 1090, 1091}};
inline constexpr WarningRow kMonthRows[3] = {
    {1077, 1078, 1079}, {1092, 1093, 1094}, {1098, 1099, 1100}};

const ui::DialogTemplate& TariffTemplate();          // 133
const ui::DialogTemplate& TariffDetailsTemplate();   // 139
const ui::DialogTemplate& ConnectionTemplate();      // 137
const ui::DialogTemplate& DayWarnTemplate();         // 169
const ui::DialogTemplate& MonthWarnTemplate();       // 172
const ui::DialogTemplate& IconTemplate();            // 140
const ui::DialogTemplate& PopupTemplate();           // 174
const ui::DialogTemplate& IconBarTemplate();         // 171
const ui::DialogTemplate& ProfilesTemplate();        // 166
const ui::DialogTemplate& RenameProfilesTemplate();  // 173
const ui::DialogTemplate& ClearProfileTemplate();    // 167

}  // namespace options
