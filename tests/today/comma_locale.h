// A small locale for the Today tests: numbers as the shortest text with a decimal comma, and
// formatted with a decimal comma and a grouping dot, so a test sees whether the user's
// separators are used.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/locale.h"

namespace today::test {

class CommaLocale : public platform::Locale {
 public:
  std::string NumberToText(double value) override {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.15g", value);
    std::string s = buf;
    for (char& c : s) {
      if (c == '.') c = ',';
    }
    return s;
  }
  bool TextToNumber(std::string_view, double*) override { return false; }
  std::string FormatNumber(std::string_view number, int decimals) override {
    platform::NumberSymbols german;
    german.decimal = ",";
    german.group = ".";
    return platform::FormatNumberText(number, decimals, german).value_or("");
  }
  std::string FormatCurrency(double value) override { return NumberToText(value); }
  std::string CurrencySymbol() override { return "EUR"; }
  std::string FormatDate(const platform::LocalTime&, std::string_view) override { return ""; }
  std::string FormatTime(const platform::LocalTime&) override { return ""; }
  std::string FormatHour(const platform::LocalTime&) override { return ""; }
  bool Is24Hour() override { return true; }
  std::string AnsiToUtf8(std::string_view s) override { return std::string(s); }
  std::string Utf8ToAnsi(std::string_view s) override { return std::string(s); }
};

}  // namespace today::test
