// The user's locale: numbers, currency, dates and times as the user's region writes them, and the
// device's ANSI code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace platform {

class Locale {
 public:
  Locale() = default;
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;
  virtual ~Locale() = default;

  // The platform's number-to-text conversion for the user's default locale: the shortest form
  // of the value (up to 15 significant digits) with the user's decimal separator, no grouping.
  virtual std::string NumberToText(double value) = 0;
  // The inverse of NumberToText; false when the text is not a number.
  virtual bool TextToNumber(std::string_view text, double* value) = 0;
  // A value as money in the user's currency format, with the currency symbol.
  virtual std::string FormatCurrency(double value) = 0;
  virtual std::string CurrencySymbol() = 0;
  // A date in a picture of the platform's date format language ("MMMM yyyy", "MMMM, d",
  // "MMM yyyy", "ddd"); an empty picture gives the user's short date.
  virtual std::string FormatDate(const LocalTime& t, std::string_view picture) = 0;
  // The user's time format without seconds ("14:05" or "2:05 PM").
  virtual std::string FormatTime(const LocalTime& t) = 0;
  // The hour alone in the "ht" form: "14" in 24-hour mode, "2P" in 12-hour mode.
  virtual std::string FormatHour(const LocalTime& t) = 0;
  // True when the user's time format uses 24 hours.
  virtual bool Is24Hour() = 0;
  // Conversions between the device's ANSI code page (e.g. 1252) and UTF-8. Bytes or characters
  // that have no mapping become '?'.
  virtual std::string AnsiToUtf8(std::string_view ansi) = 0;
  virtual std::string Utf8ToAnsi(std::string_view utf8) = 0;
  // The system default locale as a BCP 47 tag ("en-US", "ja-JP"); its first subtag is the
  // primary language.
  virtual std::string LanguageTag() { return "en-US"; }
};

}  // namespace platform
