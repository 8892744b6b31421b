/*
 * Formats plain decimal text without converting it to binary. It rounds on the digit string, trims
 * leading zeros, groups the integer part from the separator leftwards and maps each digit to the
 * locale's symbol. Locale::FormatNumber applies this with the default symbols.
 */
#include "platform/core/locale.h"

#include <algorithm>

namespace platform {

std::optional<std::string> FormatNumberText(std::string_view number, int decimals,
                                            const NumberSymbols& symbols, Rounding rounding) {
  if (decimals < 0 || decimals > kMaxNumberDecimals) return std::nullopt;
  bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);
  size_t dot = number.find('.');
  std::string_view whole = number.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  auto all_digits = [](std::string_view s) {
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  // "", "-" and "." are refused; "5." and ".5" are accepted.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!all_digits(whole) || !all_digits(fraction)) return std::nullopt;

  // The digits kept, rounded on the text itself (no binary rounding).
  std::string digits(whole);
  digits.append(fraction.substr(0, decimals));
  const size_t places = static_cast<size_t>(decimals);
  // Missing places are padded, e.g. "1.5" with three decimals gives "1500".
  digits.append(places - std::min(fraction.size(), places), '0');
  bool up = fraction.size() > places && fraction[places] >= '5';
  // It is a tie only when every digit after the first dropped one is zero, so with half to even
  // "0.1251" still rounds up.
  if (up && rounding == Rounding::kHalfEven && fraction[places] == '5' &&
      fraction.find_first_not_of('0', places + 1) == std::string_view::npos) {
    up = !digits.empty() && (digits.back() - '0') % 2 == 1;  // a tie
  }
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  size_t int_len = digits.size() - places;
  // No leading zeros, but one zero before the separator.
  size_t lead = 0;
  while (lead + 1 < int_len && digits[lead] == '0') ++lead;
  // No integer digits remain for ".4" with no decimals; a lone "0" is added.
  if (int_len == 0) {
    digits.insert(digits.begin(), '0');
    int_len = 1;
  } else {
    digits.erase(0, lead);
    int_len -= lead;
  }
  // This catches a negative value that rounds to zero.
  if (digits.find_first_not_of('0') == std::string::npos) negative = false;  // no "-0.00"

  auto digit = [&](char c) -> const std::string& { return symbols.digits[c - '0']; };
  // Group sizes from the separator leftwards: the first, then the next one repeated.
  std::string integer;
  const int first = symbols.group_size;
  const int next = symbols.next_group_size > 0 ? symbols.next_group_size : first;
  int in_group = 0;
  int size = first;
  // Digits go right to left. With group ",", size 3 and next 2, 1234567 becomes "12,34,567".
  for (size_t i = int_len; i-- > 0;) {
    // A group_size of 0 or less turns grouping off.
    if (!symbols.group.empty() && first > 0 && in_group == size) {
      integer.insert(0, symbols.group);
      in_group = 0;
      size = next;
    }
    integer.insert(0, digit(digits[i]));
    ++in_group;
  }
  std::string out = negative ? symbols.minus + integer : integer;
  if (decimals > 0) {
    out += symbols.decimal;
    for (size_t i = int_len; i < digits.size(); ++i) out += digit(digits[i]);
  }
  return out;
}

std::string Locale::FormatNumber(std::string_view number, int decimals) {
  // Invalid text gives an empty string.
  return FormatNumberText(number, decimals, NumberSymbols{}).value_or(std::string());
}

}  // namespace platform
