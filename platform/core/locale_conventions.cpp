#include "platform/core/locale_conventions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

std::string NumberToTextWith(std::string_view decimal, double value) {
  if (value == 0) value = 0;  // no "-0"
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);  // shortest of up to 15 significant digits
  std::string text = buf;
  size_t dot = text.find('.');
  if (dot != std::string::npos) text.replace(dot, 1, decimal);
  return text;
}

bool TextToNumberWith(std::string_view decimal, std::string_view group, std::string_view text,
                      double* value) {
  // Plain, no-break and narrow no-break spaces around or inside (as grouping) are all spaces.
  std::string s;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
      s += ' ', i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {
      s += ' ', i += 3;
    } else {
      s += text[i++];
    }
  }
  if (group == "\xC2\xA0" || group == "\xE2\x80\xAF") group = " ";
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  s = s.substr(b, e - b + 1);
  std::string plain;
  for (size_t i = 0; i < s.size();) {
    if (!decimal.empty() && s.compare(i, decimal.size(), decimal) == 0) {
      plain += '.';
      i += decimal.size();
    } else if (!group.empty() && s.compare(i, group.size(), group) == 0) {
      i += group.size();
    } else {
      plain += s[i++];
    }
  }
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  if (plain.empty() || plain.find_first_of(" \t") != std::string::npos) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::optional<std::string> MoneyText(const LocaleConventions::Money& money, double value) {
  const bool negative = std::signbit(value);
  if (negative && !money.negative) return std::nullopt;
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12)) return std::nullopt;
  // The shortest decimal form of the value, which amounts are rounded on.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::optional<std::string> number = FormatNumberText(std::string_view(buf, end - buf),
                                                       money.decimals, money.symbols,
                                                       Rounding::kHalfEven);
  if (!number) return std::nullopt;
  return negative ? money.negative_prefix + *number + money.negative_suffix
                  : money.prefix + *number + money.suffix;
}

std::string HourText(bool is_24_hour, std::string_view am, std::string_view pm,
                     const LocalTime& t) {
  if (is_24_hour) return std::to_string(t.hour);
  int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::string_view marker = t.hour < 12 ? am : pm;
  // The "t" element is the first character of the marker.
  size_t len = marker.empty() ? 0 : 1;
  while (len < marker.size() && (static_cast<unsigned char>(marker[len]) & 0xC0) == 0x80) ++len;
  return std::to_string(h) + std::string(marker.substr(0, len));
}

}  // namespace platform
