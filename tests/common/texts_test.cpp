/*
 * Checks how TrafficText picks a unit and cuts decimals, using a fake locale for the decimal
 * separator, and how MoneyText prints 15 significant digits without trailing zeros.
 */
#include "common/texts.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/common/texts_fake_locale.h"

namespace common {
namespace {

constexpr int64_t kMB = 1048576;

TEST(TrafficTextTest, UnitsAndCuts) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // Kilobytes round to nearest with an exact half going down (1536 gives 1KB, 1537 gives 2KB);
  // megabytes are cut, with two decimals below 10 MB and one from there up.
  const Case kCases[] = {
      {0, "0B"},
      {500, "500B"},
      {1023, "1023B"},
      {1024, "1KB"},
      {1536, "1KB"},
      {1537, "2KB"},
      {1048064, "1023KB"},
      {1048065, "0.99MB"},  // cut, not rounded to 1
      {2 * kMB - 1, "1.99MB"},
      {5 * kMB + kMB / 2, "5.5MB"},
      {0x9FFFFF, "9.99MB"},  // last amount with two decimals
      {10 * kMB, "10MB"},    // one decimal from here, none shown
      {16 * kMB - 1, "15.9MB"},
      {5120 * kMB, "5120MB"},  // above 4 GB
      {-5, "-5B"},
  };
  testing::NumberLocale en_us;
  for (const Case& c : kCases) EXPECT_EQ(TrafficText(en_us, c.bytes), c.text) << c.bytes;
}

TEST(TrafficTextTest, UsesTheUsersDecimalSeparator) {
  testing::NumberLocale german(',');
  EXPECT_EQ(TrafficText(german, 1048065), "0,99MB");
  EXPECT_EQ(TrafficText(german, 5 * kMB + kMB / 2), "5,5MB");
  EXPECT_EQ(TrafficText(german, 1537), "2KB");
}

TEST(TrafficTextTest, HugeAmountsDoNotOverflow) {
  testing::NumberLocale en_us;
  // INT64_MAX / 2^20 is just under 8796093022208, cut to one decimal.
  EXPECT_EQ(TrafficText(en_us, INT64_MAX), "8796093022207.9MB");
}

TEST(MoneyTextTest, FifteenSignificantDigitsWithoutTrailingZeros) {
  EXPECT_EQ(MoneyText(19.4875), "19.4875");
  EXPECT_EQ(MoneyText(39.95), "39.95");
  EXPECT_EQ(MoneyText(0.0), "0");
  EXPECT_EQ(MoneyText(0.1 + 0.2), "0.3");
  EXPECT_EQ(MoneyText(-2.5), "-2.5");
  EXPECT_EQ(MoneyText(1e20), "1e+20");
  EXPECT_EQ(MoneyText(0.00001), "1e-05");
}

}  // namespace
}  // namespace common
