// The user's locale: numbers, currency, dates and times as the user's region writes them, and the
// device's ANSI code page.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace platform {

// What a locale writes numbers with, for FormatNumberText. The defaults are the C conventions:
// '.' before the decimals, no grouping, ASCII digits.
struct NumberSymbols {
  std::string decimal = ".";
  std::string group;        // between groups of the integer part; empty: no grouping
  int group_size = 3;       // digits of the group next to the decimal separator
  int next_group_size = 0;  // digits of each group further left; 0: as group_size
  std::string minus = "-";
  std::array<std::string, 10> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  bool operator==(const NumberSymbols&) const = default;
};

inline constexpr int kMaxNumberDecimals = 9;

// A number given as plain text ("-1234.5678": an optional leading '-', digits, at most one '.')
// written as the platform's number formatting writes it: rounded half away from zero to
// `decimals` places (0 to kMaxNumberDecimals) on the text itself, so "0.125" with two decimals is
// "0.13"; without leading zeros but one before the separator; the integer part grouped; the
// locale's digits, separators and minus sign; no minus for a value that rounds to zero.
// nullopt when `number` is no such text. Half to even, a tie goes to the even digit ("0.125" is
// "0.12"), as ICU rounds amounts of money.
enum class Rounding { kHalfAwayFromZero, kHalfEven };
std::optional<std::string> FormatNumberText(std::string_view number, int decimals,
                                            const NumberSymbols& symbols,
                                            Rounding rounding = Rounding::kHalfAwayFromZero);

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
  // The platform's number formatting for the user's locale (FormatNumberText with the locale's
  // symbols and grouping); empty when `number` is not a plain number text. The C conventions
  // unless a locale says otherwise.
  virtual std::string FormatNumber(std::string_view number, int decimals);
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
