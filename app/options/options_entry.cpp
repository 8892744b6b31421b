/*
 * Runs the Options sheet or the Profiles dialog modally and reports whether it closed with OK,
 * along with the sheet's working tariff and payment day.
 */
#include "app/options/options_entry.h"

#include "app/options/options_sheet.h"
#include "app/options/profile_dialogs.h"
#include "platform/ui/messages.h"

namespace options {

OptionsResult RunOptionsSheet(const OptionsContext& context, int initial_page) {
  COptionsSheet sheet(context, initial_page);
  OptionsResult result;
  result.ok = sheet.DoModal(context.owner) == ui::IDOK;
  // Copied whether the sheet ended with OK or Cancel.
  result.tariff = sheet.tariff;
  result.payment_day = sheet.payment_day;
  return result;
}

bool RunProfilesDialog(const OptionsContext& context) {
  CProfilesDialog dialog(context);
  return dialog.DoModal(context.owner) == ui::IDOK;
}

}  // namespace options
