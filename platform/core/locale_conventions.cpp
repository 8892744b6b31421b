/*
 * Writes and reads numbers, money amounts, hours, dates and ANSI text by a locale's conventions
 * held as plain settings, without the full locale service. Number text goes through snprintf or
 * from_chars, with the locale's separators swapped in and out. Amounts go through FormatNumberText
 * between the money form's prefix and suffix. Code-page conversion maps bytes through the table of
 * high characters one way, and looks characters up in the sorted tables the other way, using a
 * strict UTF-8 reader. DatePictureToIcuPattern turns a date picture into an ICU pattern, which
 * DateTimeText then writes from a LocalTime with the locale's names and digits.
 */
#include "platform/core/locale_conventions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/tzdb_time_zone.h"

namespace platform {

std::string NumberToTextWith(std::string_view decimal, double value) {
  // Negative zero compares equal to zero, so this assignment turns -0 into +0 and no minus sign is
  // printed for it.
  if (value == 0) value = 0;  // no "-0"
  char buf[40];
  // %G picks fixed or exponent form and drops trailing zeros: 1234.5 gives "1234.5" and 1e20 gives
  // "1E+20". Only the point is replaced afterwards, so with decimal "," the first becomes
  // "1234,5".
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
  // The first pass turns the multi-byte spaces into plain ones, so trimming and grouping see only
  // one kind of space.
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
      s += ' ', i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {
      s += ' ', i += 3;
    } else {
      s += text[i++];
    }
  }
  // The group separator is changed the same way; otherwise a no-break group would never match the
  // text, whose copies are already ' '.
  if (group == "\xC2\xA0" || group == "\xE2\x80\xAF") group = " ";
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  // Empty text, or text of spaces only, is not a number.
  if (b == std::string::npos) return false;
  s = s.substr(b, e - b + 1);
  std::string plain;
  // Each decimal separator becomes '.' and each group separator is dropped wherever it stands. For
  // example, decimal "," with a no-break space group turns "1 234,5" into "1234.5".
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
  // from_chars does not accept a leading '+', so it is removed here; a '-' is left for from_chars
  // to read.
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  // A leftover space or tab is inner whitespace that was not the group separator, such as "1 2"
  // with group ".", and is refused.
  if (plain.empty() || plain.find_first_of(" \t") != std::string::npos) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  // The whole string must be consumed. from_chars also reads "inf" and "nan", which the finiteness
  // test refuses.
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::optional<std::string> MoneyText(const LocaleConventions::Money& money, double value) {
  // signbit counts -0 as negative, so -0 needs the negative form.
  const bool negative = std::signbit(value);
  if (negative && !money.negative) return std::nullopt;
  const double magnitude = std::fabs(value);
  // Written with ! so that NaN, for which every comparison is false, is refused along with
  // infinity and amounts of 1e12 or more.
  if (!(magnitude < 1e12)) return std::nullopt;
  // The shortest decimal form of the value, which amounts are rounded on.
  char buf[64];
  // Fixed notation without a precision gives the shortest text that reads back as the same double,
  // e.g. "2.675" rather than the binary value just below it, so the rounding works on those
  // digits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  // FormatNumberText rounds half to even at money.decimals with the money symbols; its failure is
  // passed on as nullopt.
  std::optional<std::string> number = FormatNumberText(std::string_view(buf, end - buf),
                                                       money.decimals, money.symbols,
                                                       Rounding::kHalfEven);
  if (!number) return std::nullopt;
  return negative ? money.negative_prefix + *number + money.negative_suffix
                  : money.prefix + *number + money.suffix;
}

std::string HourText(bool is_24_hour, std::string_view am, std::string_view pm,
                     const LocalTime& t) {
  // 24-hour mode gives the bare hour with no leading zero, e.g. 9 or 14.
  if (is_24_hour) return std::to_string(t.hour);
  // Hours 0 and 12 both show as 12; hour 14 gives 2 with the pm marker, so "PM" yields "2P".
  int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::string_view marker = t.hour < 12 ? am : pm;
  // The "t" element is the first character of the marker.
  size_t len = marker.empty() ? 0 : 1;
  while (len < marker.size() && (static_cast<unsigned char>(marker[len]) & 0xC0) == 0x80) ++len;
  // The lead byte is taken together with the continuation bytes (10xxxxxx) that follow it, so a
  // multi-byte first letter stays whole; an empty marker adds nothing.
  return std::to_string(h) + std::string(marker.substr(0, len));
}

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range: U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF);
// false at anything else.
bool NextUtf8(std::string_view text, size_t* i, uint32_t* c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  // The lead byte is read without a bounds check, so *i must be below text.size().
  const unsigned char b = byte(*i);
  // The lead byte sets the length. 0xC0, 0xC1, 0xF5 and above, and continuation bytes all give 0,
  // because none of them can start a valid sequence.
  size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || *i + n > text.size()) return false;
  uint32_t v = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) return false;
    v = (v << 6) | (byte(*i + k) & 0x3F);
  }
  // Overlong three- and four-byte forms, values past U+10FFFF and UTF-16 surrogates are refused;
  // *i and *c change only on success.
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
      (v >= 0xD800 && v <= 0xDFFF)) {
    return false;
  }
  *i += n;
  *c = v;
  return true;
}

}  // namespace

std::string AnsiToUtf8With(const LocaleConventions::CodePage& code_page, std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // ASCII bytes map to themselves; bytes from 0x80 index the table.
    const uint32_t c = b < 0x80 ? b : code_page.high[b - 0x80];
    // A table entry of 0 means the byte has no character, and it becomes '?'; a real NUL byte
    // stays NUL.
    AppendUtf8(&out, c == 0 && b != 0 ? '?' : c);
  }
  return out;
}

std::optional<std::string> Utf8ToAnsiWith(const LocaleConventions::CodePage& code_page,
                                          std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = 0;
    // Malformed UTF-8 or a character beyond the Basic Multilingual Plane fails the whole
    // conversion instead of writing '?'.
    if (!NextUtf8(utf8, &i, &c) || c >= 0x10000) return std::nullopt;
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Default-ignorable characters write nothing; binary_search needs `ignored` sorted.
    if (std::binary_search(code_page.ignored.begin(), code_page.ignored.end(), c)) continue;
    // Pairing c with byte 0, the smallest byte, makes lower_bound land on c's entry when there is
    // one; `from` must be sorted.
    auto it = std::lower_bound(code_page.from.begin(), code_page.from.end(),
                               std::pair<uint32_t, uint8_t>(c, 0));
    out += it != code_page.from.end() && it->first == c ? static_cast<char>(it->second) : '?';
  }
  return out;
}

std::string DatePictureToIcuPattern(std::string_view picture, int year) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    if (c == '\'') {  // quoted text; '' inside stands for one quote, as in ICU
      size_t end = i + 1;
      while (end < picture.size()) {
        // A doubled quote inside is stepped over as a pair and kept doubled, since ICU reads it
        // the same way; an unterminated quote runs to the end.
        if (picture[end] == '\'' && end + 1 < picture.size() && picture[end + 1] == '\'') {
          end += 2;
        } else if (picture[end] == '\'') {
          break;
        } else {
          ++end;
        }
      }
      // The opening quote and the contents are copied as they stand and a closing quote is added,
      // so "'de'" comes out unchanged; i then steps past the closing quote.
      out.append(picture.substr(i, end - i));
      out += '\'';
      i = end + 1;
      continue;
    }
    // A field is a run of one repeated letter, and the length of the run picks the ICU field.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case 'd':
        // Three or more d's are the weekday name, as in "ddd", not the day of the month.
        out += run == 1 ? "d" : run == 2 ? "dd" : run == 3 ? "EEE" : "EEEE";
        break;
      case 'M':
        out += run == 1 ? "M" : run == 2 ? "MM" : run == 3 ? "MMM" : "MMMM";
        break;
      case 'y':
        // "y" is the year without century and without a leading zero, a field ICU lacks: it
        // goes in as literal text when the year is known.
        if (run == 1 && year >= 0) {
          // Year 2005 gives the literal '5'.
          out += "'" + std::to_string(year % 100) + "'";
        } else {
          out += run <= 2 ? "yy" : "yyyy";
        }
        break;
      case 'g':
        // Any run of g is a single era field.
        out += "G";
        break;
      default:
        // Any other letter is quoted so that ICU reads it as text: "T" becomes "'T'". Other
        // characters pass through unchanged.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
          out += '\'';
          out.append(run, c);
          out += '\'';
        } else {
          out.append(run, c);
        }
    }
    i += run;
  }
  return out;
}

namespace {

// `value` in the locale's digits, at least `width` of them.
void AppendDigits(std::string* out, const std::array<std::string, 10>& digits, int value,
                  int width) {
  char buf[16];
  // %0*d pads to `width` with zeros, so 7 at width 2 gives "07". Each ASCII digit then indexes the
  // locale's digit table.
  const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
  for (int i = 0; i < n; ++i) *out += digits[buf[i] - '0'];
}

}  // namespace

std::optional<std::string> DateTimeText(const LocaleConventions::Dates& dates,
                                        std::string_view am, std::string_view pm,
                                        const LocalTime& t, std::string_view pattern) {
  if (t.year < 1583 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
      t.second < 0 || t.second > 59) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  // A day the month does not have (31 June) is left to the full service.
  if (LocalTimeOfSeconds(days * 86400).day != t.day) return std::nullopt;
  // For dates before 1970, days % 7 lies in -6..6, so adding 11 keeps the sum positive. Day 0
  // gives 4, Thursday in the Sunday-first tables.
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {  // quoted text; '' stands for one quote, inside quotes or out
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      // An opening quote with no closing quote copies the rest of the pattern as text.
      size_t j = i + 1;
      for (; j < pattern.size(); ++j) {
        if (pattern[j] != '\'') {
          out += pattern[j];
        } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
          out += '\'';
          ++j;
        } else {
          break;
        }
      }
      i = j + 1;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      out += c;
      ++i;
      continue;
    }
    int run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    i += run;
    switch (c) {
      case 'y':
        // yy is the last two digits, zero-padded. y, yyy and yyyy give the whole year padded to
        // the run length, so y writes 1999 in full.
        if (run == 2) {
          AppendDigits(&out, dates.digits, t.year % 100, 2);
        } else {
          AppendDigits(&out, dates.digits, t.year, run);
        }
        break;
      case 'M':
        // Five or more M's or E's give nullopt.
        if (run >= 5) return std::nullopt;
        if (run == 4) {
          out += dates.months[t.month - 1];
        } else if (run == 3) {
          out += dates.short_months[t.month - 1];
        } else {
          AppendDigits(&out, dates.digits, t.month, run);
        }
        break;
      case 'E':
        if (run >= 5) return std::nullopt;
        out += run == 4 ? dates.days[weekday] : dates.short_days[weekday];
        break;
      case 'd':
      case 'h':
      case 'H':
      case 'm':
      case 's': {
        // These fields take one or two letters only; a run of two pads with a zero.
        if (run > 2) return std::nullopt;
        // h writes 12 for hours 0 and 12, as HourText does.
        const int twelve = t.hour % 12 == 0 ? 12 : t.hour % 12;
        const int value = c == 'd'   ? t.day
                          : c == 'h' ? twelve
                          : c == 'H' ? t.hour
                          : c == 'm' ? t.minute
                                     : t.second;
        AppendDigits(&out, dates.digits, value, run);
        break;
      }
      case 'a':
        if (run > 3) return std::nullopt;
        // a, aa and aaa all write the whole marker.
        out += t.hour < 12 ? am : pm;
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace platform
