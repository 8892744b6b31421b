// The module LazyLocale loads: ICU's locale behind one C entry point.
#include <cstdio>

#include "platform/linux/locale/icu_locale.h"

using platform::linux_backend::IcuLocale;
using platform::linux_backend::LocaleSettings;

// The caller owns the returned locale; on failure it returns null and copies the status text into
// `error`, cut to `error_size`.
extern "C" __attribute__((visibility("default"))) platform::Locale* tb_create_icu_locale(
    const char* locale_id, int ansi_code_page, int hour_format, char* error, size_t error_size) {
  LocaleSettings settings;
  settings.locale_id = locale_id != nullptr ? locale_id : "";
  settings.ansi_code_page = ansi_code_page;
  settings.hour_format = hour_format;
  // Settings that fail get the usual locale instead, so null means even that failed.
  auto made = IcuLocale::CreateOrUsual(settings);
  if (!made.ok()) {
    if (error != nullptr && error_size > 0) {
      std::snprintf(error, error_size, "%s", made.status().ToString().c_str());
    }
    return nullptr;
  }
  return std::move(made).value().release();
}
