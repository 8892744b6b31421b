// What the main application reads from its device: the registry, the clock and the time zone,
// the user's locale, the translation table and the profiles' history files, opened in one place for the
// window and for the command line.
#pragma once

#include <memory>
#include <string>

#include "common/chart_buckets.h"
#include "common/history_file.h"
#include "common/localization.h"
#include "common/tariff.h"
#include "platform/core/clock.h"
#include "platform/core/locale.h"
#include "platform/core/registry.h"
#include "platform/core/result.h"
#include "platform/linux/device/device_root.h"

namespace app {

inline constexpr const char* kInstallFolder = "\\Program Files\\Tallyband";
inline constexpr const char* kPaymentDayValue = "paymentday";

struct AppContext {
  // Opens the device in `dir`, which must exist (a mistyped folder is not made a new device).
  // The registry is read under the access rules, so missing values are created with their
  // defaults, as the main application always does.
  static platform::Result<std::unique_ptr<AppContext>> Open(const std::string& dir);

  // The profile's tariff and payment day, as the main sheet reads them.
  common::Tariff ProfileTariff(int profile);
  int PaymentDay(int profile);
  // The profile's records, then its pending hour.
  common::RecordSource History(int profile);
  // The same, to be read more than once (the file and the pending hour as they were at the call).
  common::RecordReplay HistoryReplay(int profile);

  std::unique_ptr<platform::linux_backend::DeviceRoot> root;
  std::unique_ptr<platform::Registry> registry;
  std::unique_ptr<platform::Clock> clock;  // the device's, which `devicectl clock` moves
  std::unique_ptr<platform::TimeZone> zone;
  std::unique_ptr<platform::Locale> locale;
  common::LocalizationTable table{common::LocalizationRules::kApplication};
  std::unique_ptr<common::HistoryStore> history;
};

// The currency symbol as the pages show it: "0" in the currency format, the text after the last
// "0" when the number comes first, else the text before it, blanks trimmed; "$" when the format
// gives nothing.
std::string CurrencySymbolOf(platform::Locale& locale);

}  // namespace app
