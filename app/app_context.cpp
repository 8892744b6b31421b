/*
 * Opens every part of a device in dependency order. First the folder must exist; then the device
 * root supplies the registry path, the clock, the profile's zone name and the host-path mapping
 * the other parts use. Any failure returns its status, and the partly built context is freed with
 * it. The per-profile accessors read the registry on each call. The history accessors hand out
 * closures that share one reader through shared_ptr, so the reader lives as long as the returned
 * callable.
 */
#include "app/app_context.h"

#include <sys/stat.h>

#include "common/settings.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/device_clock.h"
#include "platform/linux/locale/lazy_locale.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace app {

using platform::Result;
using platform::Status;
using namespace platform::linux_backend;

Result<std::unique_ptr<AppContext>> AppContext::Open(const std::string& dir) {
  struct stat st;
  // A failed stat and a path that is not a folder both become NotFound.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::NotFound("no device folder at " + dir);
  }
  auto root = DeviceRoot::Open(dir);
  if (!root.ok()) return root.status();
  auto context = std::make_unique<AppContext>();
  context->root = std::move(root).value();
  // `profile` refers into the root that the context now owns, so it stays valid for the rest of
  // Open.
  const platform::DeviceProfile& profile = context->root->profile();

  auto registry = SqliteRegistry::Open(context->root->RegistryPath());
  if (!registry.ok()) return registry.status();
  context->registry = std::move(registry).value();

  auto clock = DeviceClock::Open(*context->root);
  if (!clock.ok()) return clock.status();
  context->clock = std::move(clock).value();
  auto zone = platform::TzdbTimeZone::Create(profile.time_zone);
  // An unknown zone name falls back to UTC; Open fails only when UTC cannot be created either.
  if (!zone.ok()) zone = platform::TzdbTimeZone::Create("UTC");
  if (!zone.ok()) return zone.status();
  context->zone = std::move(zone).value();
  context->locale = std::make_unique<LazyLocale>(*context->root);

  // The translation file: "languagedir" + "\localization.txt"; none means English.
  const std::string language_dir =
      common::ProductKey(*context->registry).ReadText("languagedir", "");
  // A path that HostPath cannot map, or a file that fails to load, leaves the table as
  // constructed.
  auto file = context->root->HostPath(language_dir + "\\localization.txt");
  if (file.ok()) (void)context->table.Load(file.value());

  // The lambda keeps a raw pointer to the root. `history` is declared after `root`, so it is
  // destroyed first and never outlives the pointer.
  DeviceRoot* device = context->root.get();
  context->history = std::make_unique<common::HistoryStore>(
      *context->registry, kInstallFolder, [device](std::string_view phone_path) {
        auto host = device->HostPath(phone_path);
        // A phone path with no host counterpart yields an empty string.
        return host.ok() ? host.value() : std::string();
      });
  return context;
}

common::Tariff AppContext::ProfileTariff(int profile) {
  return common::LoadProfileTariff(*registry, profile);
}

int AppContext::PaymentDay(int profile) {
  const uint32_t day = common::ProfileKey(*registry, profile).ReadDword(kPaymentDayValue, 1);
  // A stored 0 or a value above 31 reads as day 1.
  return day >= 1 && day <= 31 ? static_cast<int>(day) : 1;
}

common::RecordSource AppContext::History(int profile) {
  auto reader =
      std::make_shared<common::HistoryReader>(history->OpenHistory(profile, /*with_pending=*/true));
  // Each call opens a fresh reader, including the pending hour. shared_ptr lets the returned
  // callable keep that reader alive after this function returns.
  return [reader](common::HistoryRecord* out) { return reader->ReadRecord(out); };
}

common::RecordReplay AppContext::HistoryReplay(int profile) {
  auto reader =
      std::make_shared<common::HistoryReader>(history->OpenHistory(profile, /*with_pending=*/true));
  // Both closures share one reader, so the rewind restarts the same stream the read closure walks.
  return {[reader](common::HistoryRecord* out) { return reader->ReadRecord(out); },
          [reader] { reader->Rewind(); }};
}

// Examples: "$0.00" has its first '0' at 1, so the text before it, "$", is kept with trailing
// blanks trimmed. "0,00 €" starts with '0', so the text after the last '0', " €", is kept with
// leading blanks trimmed, giving "€". Text with no '0' is returned whole with leading blanks
// trimmed.
std::string CurrencySymbolOf(platform::Locale& locale) {
  const std::string text = locale.FormatCurrency(0.0);
  if (text.empty()) return "$";
  auto trim = [](std::string s, bool leading) {
    if (leading) {
      s.erase(0, s.find_first_not_of(' '));
    } else {
      const size_t end = s.find_last_not_of(' ');
      // An all-blank string has no non-blank character and is erased to empty.
      s.erase(end == std::string::npos ? 0 : end + 1);
    }
    return s;
  };
  const size_t first = text.find('0');
  if (first == 0 || first == std::string::npos) {
    const size_t last = text.rfind('0');
    return trim(last == std::string::npos ? text : text.substr(last + 1), true);
  }
  return trim(text.substr(0, first), false);
}

}  // namespace app
