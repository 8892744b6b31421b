// The user's locale through ICU, for a locale id of the device profile ("en-US", "de-DE"): numbers,
// currency, date pictures, times and the ANSI code page.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/device_profile.h"
#include "platform/core/locale.h"
#include "platform/core/locale_conventions.h"
#include "platform/core/result.h"
#include "platform/linux/locale/lazy_locale.h"

namespace platform::linux_backend {

class IcuLocale : public Locale {
 public:
  using Settings = LocaleSettings;
  // InvalidArgument for a malformed locale tag or a code page ICU has no converter for.
  static Result<std::unique_ptr<IcuLocale>> Create(const Settings& settings);
  static Result<std::unique_ptr<IcuLocale>> Create(const DeviceProfile& profile);
  // Settings that cannot be served get the usual locale ("en-US", 1252), as a program starting
  // would; an error only when not even that can be made.
  static Result<std::unique_ptr<IcuLocale>> CreateOrUsual(const Settings& settings);
  ~IcuLocale() override;

  std::string NumberToText(double value) override;
  bool TextToNumber(std::string_view text, double* value) override;
  // The locale's separators, digits, minus sign and group sizes (the primary and secondary
  // grouping of its number pattern; ICU's minimum grouping digits are not applied: 1234 is
  // grouped in every locale, as the platform does).
  std::string FormatNumber(std::string_view number, int decimals) override;
  std::string FormatCurrency(double value) override;
  std::string CurrencySymbol() override;
  std::string FormatDate(const LocalTime& t, std::string_view picture) override;
  std::string FormatTime(const LocalTime& t) override;
  std::string FormatHour(const LocalTime& t) override;
  bool Is24Hour() override;
  std::string LanguageTag() override;
  std::string AnsiToUtf8(std::string_view ansi) override;
  std::string Utf8ToAnsi(std::string_view utf8) override;

  // The conventions this locale writes numbers, amounts and hours with, marked as made for
  // `settings` (those asked for, which may be ones this locale stands in for); `made_by` is
  // left to the caller.
  LocaleConventions Conventions(const Settings& settings);

 private:
  struct Impl;
  explicit IcuLocale(std::unique_ptr<Impl> impl);

  std::mutex mu_;  // ICU formatters and converters are not thread-safe
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::linux_backend
