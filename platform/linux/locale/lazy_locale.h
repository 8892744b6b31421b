// The user's locale without ICU's megabytes where they are not needed: numbers, amounts, the
// currency symbol and the hour form come from the device's regional conventions (a small file
// worked out once with ICU by a short-lived program, locale_conventions_file.h); ICU itself (a
// few megabytes of libraries and data) is loaded from a separate module only for what needs it
// (dates, times, code pages, amounts the conventions do not cover), or for everything when
// there are no conventions. A program idling in the background stays small this way.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/device_profile.h"
#include "platform/core/locale.h"
#include "platform/core/locale_conventions.h"

namespace platform::linux_backend {

// What a locale is made of: the device profile's locale id, code page and hour format.
struct LocaleSettings {
  std::string locale_id = "en-US";  // a BCP 47 tag
  int ansi_code_page = 1252;
  int hour_format = 0;  // 12 or 24 overrides the locale's time format; 0 keeps it
  static LocaleSettings Of(const DeviceProfile& profile) {
    return {profile.locale, profile.ansi_code_page, profile.hour_format};
  }
};

// The module's one entry point: a new ICU locale, or null with the reason in `error`. Settings a
// locale cannot be made of fall back to "en-US"/1252 first, as a program starting would.
using CreateLocaleFn = Locale* (*)(const char* locale_id, int ansi_code_page,
                                  int hour_format, char* error, size_t error_size);
inline constexpr const char* kLocaleModuleEntry = "tb_create_icu_locale";
inline constexpr const char* kLocaleModuleFile = "tb_icu_locale.so";

class DeviceRoot;

class LazyLocale : public Locale {
 public:
  // `module` empty: $TB_ICU_LOCALE when set, else kLocaleModuleFile next to the running
  // program, else the one this build made. `conventions_file` empty: no conventions, ICU
  // answers everything.
  explicit LazyLocale(LocaleSettings settings, std::string module = {},
                      std::string conventions_file = {});
  // The device's locale: its profile's settings, its conventions file.
  explicit LazyLocale(const DeviceRoot& root);
  ~LazyLocale() override;

  // Loads the module if it is not loaded yet: true when it is, false when it could not be (then
  // a plain locale answers what the conventions do not: '.' decimals without grouping, ISO
  // dates, 24-hour times, Latin-1 for the code page).
  bool loaded();
  // True when the module was loaded (asking loads nothing).
  bool module_loaded() const { return loaded_.load(); }
  // The conventions that answer numbers, amounts and hours: read from the file, or worked out
  // (tb_locale_conventions beside the module) when the file is missing or made for other
  // settings; none when neither works.
  const std::optional<LocaleConventions>& Conventions();

  std::string NumberToText(double value) override;
  bool TextToNumber(std::string_view text, double* value) override;
  std::string FormatNumber(std::string_view number, int decimals) override;
  std::string FormatCurrency(double value) override;
  std::string CurrencySymbol() override;
  std::string FormatDate(const LocalTime& t, std::string_view picture) override;
  std::string FormatTime(const LocalTime& t) override;
  std::string FormatHour(const LocalTime& t) override;
  bool Is24Hour() override;
  // From the settings: asking for the language loads nothing.
  std::string LanguageTag() override { return settings_.locale_id; }
  std::string AnsiToUtf8(std::string_view ansi) override;
  std::string Utf8ToAnsi(std::string_view utf8) override;

 private:
  Locale& Get();
  std::string ModulePath() const;

  LocaleSettings settings_;
  std::string module_;
  std::string conventions_file_;
  std::once_flag once_;
  std::atomic<bool> loaded_ = false;
  std::unique_ptr<Locale> locale_;
  std::once_flag conventions_once_;
  std::optional<LocaleConventions> conventions_;
};

}  // namespace platform::linux_backend
