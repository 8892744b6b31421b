// A locale for tests of the data and money texts: numbers as the platform's number-to-text
// conversion writes them (shortest form, 15 significant digits) with a chosen decimal separator.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/core/locale.h"

namespace common::testing {

class NumberLocale : public platform::Locale {
 public:
  explicit NumberLocale(char decimal_separator = '.') : separator_(decimal_separator) {}

  std::string NumberToText(double value) override {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    for (char& c : text) {
      if (c == '.') c = separator_;
    }
    return text;
  }
  bool TextToNumber(std::string_view, double*) override { return false; }
  std::string FormatCurrency(double value) override { return "$" + NumberToText(value); }
  std::string CurrencySymbol() override { return "$"; }
  std::string FormatDate(const platform::LocalTime&, std::string_view) override { return {}; }
  std::string FormatTime(const platform::LocalTime&) override { return {}; }
  std::string FormatHour(const platform::LocalTime&) override { return {}; }
  bool Is24Hour() override { return true; }
  // Windows-1252 would map 0x80..0x9F differently; the tests only use Latin-1 letters.
  std::string AnsiToUtf8(std::string_view ansi) override {
    std::string out;
    for (char ch : ansi) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out.push_back(ch);
      } else {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  std::string Utf8ToAnsi(std::string_view utf8) override { return std::string(utf8); }

 private:
  char separator_;
};

}  // namespace common::testing
