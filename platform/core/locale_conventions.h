// A locale's regional conventions as settings: the separators, digits, grouping, minus sign,
// currency symbol and money form, and the hour form. Worked out once from the full locale
// service, they let a program write numbers, amounts and hours as that service writes them
// without loading it; the service itself writes them through the same functions, so both give
// the same text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/locale.h"

namespace platform {

struct LocaleConventions {
  // What the conventions were made for: the locale's settings and the version of the service
  // that made them.
  std::string locale_id;
  int hour_format = 0;
  int ansi_code_page = 1252;
  std::string made_by;

  // The decimal and grouping separators as the locale has them (no-break spaces kept): the
  // number-to-text conversion and its inverse.
  std::string decimal = ".";
  std::string group = ",";
  // The number formatting (FormatNumberText).
  NumberSymbols number;
  std::string currency_symbol;

  // Amounts of money: the number (rounded half to even on its shortest decimal form) between a
  // prefix and a suffix, for positive amounts and, when `negative` is set, for negative ones.
  struct Money {
    NumberSymbols symbols;
    int decimals = 2;
    std::string prefix;
    std::string suffix;
    bool negative = false;
    std::string negative_prefix;
    std::string negative_suffix;
    bool operator==(const Money&) const = default;
  };
  std::optional<Money> money;  // none: the locale's amounts are not written this way

  bool is_24_hour = false;
  std::string am = "AM";
  std::string pm = "PM";

  bool operator==(const LocaleConventions&) const = default;
};

// The shortest form of `value` (up to 15 significant digits) with `decimal` for the point, no
// grouping; no "-0".
std::string NumberToTextWith(std::string_view decimal, double value);
// Its inverse: spaces around, plain, no-break and narrow no-break spaces taken as one another,
// grouping separators anywhere in the integer part, an optional '+'. False for anything else.
bool TextToNumberWith(std::string_view decimal, std::string_view group, std::string_view text,
                      double* value);
// An amount in the money form; nullopt when the form does not cover it (not finite, 1e12 or
// more, negative without a negative form).
std::optional<std::string> MoneyText(const LocaleConventions::Money& money, double value);
// The hour in the "ht" form: "14" in 24-hour mode, "2P" in 12-hour mode (the first character of
// the day-half marker).
std::string HourText(bool is_24_hour, std::string_view am, std::string_view pm,
                     const LocalTime& t);

}  // namespace platform
