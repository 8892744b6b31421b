// A locale's regional conventions as settings: the separators, digits, grouping, minus sign,
// currency symbol and money form, and the hour form. Worked out once from the full locale
// service, they let a program write numbers, amounts and hours as that service writes them
// without loading it; the service itself writes them through the same functions, so both give
// the same text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // The names and forms dates and times are written with on the Gregorian calendar (ICU
  // patterns; no-break spaces as plain spaces, as the locale writes them), when they give what
  // the full service writes (checked on samples when the conventions are made).
  struct Dates {
    std::array<std::string, 12> months;        // "MMMM", January first
    std::array<std::string, 12> short_months;  // "MMM"
    std::array<std::string, 7> days;           // "EEEE", Sunday first
    std::array<std::string, 7> short_days;     // "EEE"
    std::array<std::string, 10> digits;
    std::string time;        // the time form (hours and minutes, 12 or 24 hours as set)
    std::string short_date;  // the short date, for an empty picture
    bool operator==(const Dates&) const = default;
  };
  std::optional<Dates> dates;  // none: the full service writes dates and times

  // The ANSI code page as tables, when it is one byte a character and they convert as the full
  // service does (checked on every byte and every character of the Basic Multilingual Plane
  // when the conventions are made). ASCII is itself; characters beyond the plane are left to
  // the full service.
  struct CodePage {
    std::array<uint32_t, 128> high{};  // the character of each byte from 0x80; 0: none ('?')
    std::vector<std::pair<uint32_t, uint8_t>> from;  // beyond ASCII: character -> byte, sorted
    std::vector<uint32_t> ignored;  // characters written as nothing (default ignorables), sorted
    bool operator==(const CodePage&) const = default;
  };
  std::optional<CodePage> code_page;  // none: the full service converts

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

// ANSI bytes of the code page as UTF-8 ('?' for a byte without a character), and UTF-8 as those
// bytes ('?' for a character the code page lacks); nullopt for text that is not UTF-8 or holds a
// character beyond the Basic Multilingual Plane.
std::string AnsiToUtf8With(const LocaleConventions::CodePage& code_page, std::string_view ansi);
std::optional<std::string> Utf8ToAnsiWith(const LocaleConventions::CodePage& code_page,
                                          std::string_view utf8);

// A date picture of the platform's format language ("MMMM, d", "ddd", "dd/MM/yyyy 'de' MMMM")
// as an ICU date pattern. Quoted text stays literal; letters that are not picture elements are
// quoted so ICU does not read them as fields. A lone "y" (year without century, no leading zero)
// has no ICU field: with `year` given it becomes that text, else two digits.
std::string DatePictureToIcuPattern(std::string_view picture, int year = -1);
// The date and time `t` in an ICU pattern of the fields y, M (numbers and names), d, E, h, H, m,
// s and a, and quoted or other literal text; nullopt for any other field, a date outside the
// Gregorian years 1583..9999 or fields out of their range (the full service writes those).
std::optional<std::string> DateTimeText(const LocaleConventions::Dates& dates,
                                        std::string_view am, std::string_view pm,
                                        const LocalTime& t, std::string_view pattern);

}  // namespace platform
