// The platform's number formatting rules, apart from any locale: rounding on the text, zeros,
// grouping and the symbols a locale gives.
#include <gtest/gtest.h>

#include "platform/core/locale.h"

namespace platform {
namespace {

// One input text, the number of decimals to keep, and the exact text expected back.
struct Case {
  const char* number;
  int decimals;
  const char* want;
};

// Rounding works on the decimal text itself, so "0.125" keeps its exact tie and goes up to "0.13",
// and the 30-digit integer carries its last digit with nothing lost. A carry can add a digit
// ("9.995" gives "10.00"), and a negative that rounds to zero loses its sign ("-0.004" gives
// "0.00").
TEST(NumberFormatTest, RoundsTheTextHalfAwayFromZero) {
  const Case kCases[] = {
      {"0.125", 2, "0.13"},      {"0.124999", 2, "0.12"}, {"-0.125", 2, "-0.13"},
      {"9.995", 2, "10.00"},     {"99.5", 0, "100"},      {".5", 0, "1"},
      {".05", 1, "0.1"},         {"5.", 2, "5.00"},       {"1.5", 4, "1.5000"},
      {"007.25", 1, "7.3"},      {"000", 2, "0.00"},      {"-0.004", 2, "0.00"},
      {"-0", 0, "0"},            {"0.123456789123", 9, "0.123456789"},
      {"123456789012345678901234567890.5", 0, "123456789012345678901234567891"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatNumberText(c.number, c.decimals, NumberSymbols{}), c.want) << c.number;
  }
  // Accepted input is an optional leading minus, digits and at most one point, with at least one
  // digit; spaces, a plus, an exponent, a group mark or a second sign all give nullopt.
  for (const char* bad : {"", "-", ".", "--1", "1-", "1.2.3", "1,5", " 1", "1 ", "+1", "1e3"}) {
    EXPECT_EQ(FormatNumberText(bad, 2, NumberSymbols{}), std::nullopt) << '"' << bad << '"';
  }
  // Decimals of -1 and 10 are refused, while 9 is accepted in the table above.
  EXPECT_EQ(FormatNumberText("1", -1, NumberSymbols{}), std::nullopt);
  EXPECT_EQ(FormatNumberText("1", 10, NumberSymbols{}), std::nullopt);
}

// Only an exact half goes to the even digit: "0.12500" is still a tie and gives "0.12", but
// "0.1250001" is past half and gives "0.13".
TEST(NumberFormatTest, HalfToEvenSendsOnlyExactTiesToTheEvenDigit) {
  const Case kCases[] = {
      {"0.125", 2, "0.12"}, {"0.135", 2, "0.14"}, {"0.1250001", 2, "0.13"}, {"0.12500", 2, "0.12"},
      {"2.5", 0, "2"},      {"3.5", 0, "4"},      {".5", 0, "0"},           {"9.995", 2, "10.00"},
      {"0.126", 2, "0.13"}, {"-0.125", 2, "-0.12"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatNumberText(c.number, c.decimals, NumberSymbols{}, Rounding::kHalfEven), c.want)
        << c.number;
  }
}

// Groups are counted from the decimal point: the first has three digits and, when next_group_size
// is set, later ones have that size, so "1234567" with 2 becomes "12,34,567". "-999999.999" is
// rounded to "1000000.00" first, then grouped.
TEST(NumberFormatTest, GroupsTheIntegerPartWithTheLocalesSymbols) {
  NumberSymbols thousands;
  thousands.group = ",";
  NumberSymbols indian = thousands;
  indian.next_group_size = 2;
  NumberSymbols other;  // multi-byte symbols and digits
  other.decimal = "\xD9\xAB";
  other.group = "\xD9\xAC";
  other.minus = "\xE2\x88\x92";
  // Each of the ten digits gets its own multi-byte text, and the expected string in the last case
  // is assembled from these same symbols.
  for (int i = 0; i < 10; ++i) other.digits[i] = std::string("\xD9") + static_cast<char>(0xA0 + i);
  struct Case {
    const NumberSymbols* symbols;
    const char* number;
    const char* want;
  };
  const Case kCases[] = {
      {&thousands, "0", "0.00"},
      {&thousands, "999", "999.00"},
      {&thousands, "1000", "1,000.00"},
      {&thousands, "-999999.999", "-1,000,000.00"},
      {&indian, "1234567", "12,34,567.00"},
      {&indian, "123", "123.00"},
      {&other, "-1234.5", "\xE2\x88\x92\xD9\xA1\xD9\xAC\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xAB\xD9\xA5\xD9\xA0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(FormatNumberText(c.number, 2, *c.symbols), c.want);
}

}  // namespace
}  // namespace platform
