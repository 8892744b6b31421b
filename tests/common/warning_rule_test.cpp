/*
 * Checks warning rules for data usage: their stored text form and its defaults, the byte threshold
 * a rule stands for in each unit, how Evaluate fires once, and the text shown for a threshold. A
 * rule is built with Rule and turned into a byte count by Threshold. Threshold's second argument
 * is the inclusive data that a percent rule is taken of. Evaluate compares a usage against that
 * count and keeps the rule's fired flag from one call to the next. ThresholdText formats the
 * threshold through a number locale and a localization table.
 */
#include "common/warning_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/localization.h"
#include "tests/common/texts_fake_locale.h"

namespace common {
namespace {

// Bytes in a megabyte, 1024 × 1024, used to build usages in megabyte steps.
constexpr uint32_t kMB = 1048576;

// Builds an enabled rule by default; pass 0 as the third argument for a disabled one. Index and
// fired keep WarningRule's defaults.
WarningRule Rule(int32_t unit, double value, int32_t enabled = 1) {
  WarningRule r;
  r.enabled = enabled;
  r.unit = unit;
  r.value = value;
  return r;
}

TEST(WarningRuleTextTest, StoredFormAndDefaults) {
  EXPECT_EQ(WarningValueName(4), "warning4");
  WarningRule r = Rule(kWarningPercent, 80.0);
  // The stored form is enabled, then the value with six decimals, then the unit; percent is
  // written as 0.
  EXPECT_EQ(FormatWarningRule(r), "1 80.000000 0");

  const std::string stored = "1 12.5 2";
  // The index comes from the argument, not the text, a 2 in the third field reads as kilobytes,
  // and fired starts false.
  const WarningRule read = ParseWarningRule(3, &stored);
  EXPECT_EQ(read.index, 3);
  EXPECT_EQ(read.enabled, 1);
  EXPECT_DOUBLE_EQ(read.value, 12.5);
  EXPECT_EQ(read.unit, kWarningKilobytes);
  EXPECT_FALSE(read.fired);

  WarningRule disabled;  // enabled 0, value 80, unit 0
  // Empty text, a missing unit field and a non-number in the enabled or value field all give the
  // default rule, with only the index set.
  const char* const kUnreadable[] = {"", "1 80", "x 1 2", "1 y 2"};
  for (const char* text : kUnreadable) {
    const std::string s = text;
    disabled.index = 5;
    EXPECT_EQ(ParseWarningRule(5, &s), disabled) << text;
  }
  // A null text is treated like unreadable text.
  EXPECT_EQ(ParseWarningRule(5, nullptr), disabled);
}

TEST(WarningThresholdTest, Units) {
  EXPECT_EQ(Threshold(Rule(kWarningMegabytes, 10), 0), 10u * kMB);
  // Kilobytes are 1024 bytes: 500 × 1024 = 512000.
  EXPECT_EQ(Threshold(Rule(kWarningKilobytes, 500), 0), 512000u);
  // Percent of the second argument: 50 % of 699050 is 349525.0, and the half byte of 349525.5 is
  // dropped.
  EXPECT_EQ(Threshold(Rule(kWarningPercent, 50), 699050), 349525u);  // truncated
  EXPECT_EQ(Threshold(Rule(7, 50), 699050), 349525u);                // unknown unit: percent
  // With no inclusive data, a percent rule has a zero threshold.
  EXPECT_EQ(Threshold(Rule(kWarningPercent, 80), 0), 0u);
  // 2 GB and more: kept in 64 bits, no overflow, no sign change.
  EXPECT_EQ(Threshold(Rule(kWarningMegabytes, 3072), 0), 3221225472u);
  // 1e6 MB is 1048576000000 bytes, far past 32 bits.
  EXPECT_EQ(Threshold(Rule(kWarningMegabytes, 1e6), 0), 1048576000000u);
  // Negative and NaN values both give a zero threshold.
  EXPECT_EQ(Threshold(Rule(kWarningMegabytes, -5), 0), 0u);
  EXPECT_EQ(Threshold(Rule(kWarningMegabytes, std::nan("")), 0), 0u);
}

TEST(WarningEvaluateTest, FiresOnceWhenPassedAndRearmsBelow) {
  WarningRule r = Rule(kWarningMegabytes, 10);
  // Evaluate fires only on a usage strictly above the threshold, and only on the call that first
  // passes it.
  EXPECT_FALSE(Evaluate(r, 9 * kMB, 0));
  EXPECT_FALSE(Evaluate(r, 10 * kMB, 0));  // equal does not fire
  EXPECT_TRUE(Evaluate(r, 10 * kMB + 1, 0));
  EXPECT_TRUE(r.fired);
  EXPECT_FALSE(Evaluate(r, 11 * kMB, 0));  // no second bubble
  // A usage below the threshold clears fired, so the next passing usage fires again.
  EXPECT_FALSE(Evaluate(r, 1 * kMB, 0));   // a new day re-arms
  EXPECT_FALSE(r.fired);
  EXPECT_TRUE(Evaluate(r, 11 * kMB, 0));
}

TEST(WarningEvaluateTest, ZeroThresholdAndDisabledRulesKeepTheirFlag) {
  WarningRule percent_without_inclusive = Rule(kWarningPercent, 80);
  percent_without_inclusive.fired = true;
  // A zero threshold never fires and leaves fired as it was, even with a huge usage.
  EXPECT_FALSE(Evaluate(percent_without_inclusive, 0, 0));
  EXPECT_TRUE(percent_without_inclusive.fired);
  percent_without_inclusive.fired = false;
  EXPECT_FALSE(Evaluate(percent_without_inclusive, 4000000000u, 0));
  EXPECT_FALSE(percent_without_inclusive.fired);

  WarningRule disabled = Rule(kWarningKilobytes, 1, 0);
  disabled.fired = true;
  // A disabled rule also leaves its flag untouched.
  EXPECT_FALSE(Evaluate(disabled, 0, 0));
  EXPECT_TRUE(disabled.fired);
}

TEST(WarningEvaluateTest, DayShareOfTheInclusiveData) {
  // 20 MB over a 30-day month: 699050 bytes a day; a 50 % day rule fires above 349525.
  WarningRule r = Rule(kWarningPercent, 50);
  EXPECT_FALSE(Evaluate(r, 349525, 699050));
  EXPECT_TRUE(Evaluate(r, 349526, 699050));
}

TEST(WarningEvaluateTest, ThresholdsOfTwoGigabytesAndMore) {
  WarningRule three_gb = Rule(kWarningMegabytes, 3072);
  EXPECT_FALSE(Evaluate(three_gb, 3221225472u, 0));
  EXPECT_TRUE(Evaluate(three_gb, 3221225473u, 0));
  // Beyond what a 32-bit counter can hold: never passed.
  WarningRule five_gb = Rule(kWarningMegabytes, 5120);
  EXPECT_FALSE(Evaluate(five_gb, 0xFFFFFFFFu, 0));
  EXPECT_FALSE(five_gb.fired);
  // Percent of a large month allowance, too.
  WarningRule month = Rule(kWarningPercent, 90);
  // 90 % of 4096 MB is 3865470566 bytes after truncation, and 4000000000 is above it.
  EXPECT_TRUE(Evaluate(month, 4000000000u, int64_t{4096} * kMB));
}

TEST(ThresholdTextTest, DataAmountsAndPercent) {
  testing::NumberLocale en_us;
  LocalizationTable english(LocalizationRules::kService);
  // Data amounts are shown as the whole value and the unit, with no space between.
  EXPECT_EQ(ThresholdText(Rule(kWarningMegabytes, 10), en_us, english), "10MB");
  EXPECT_EQ(ThresholdText(Rule(kWarningKilobytes, 500), en_us, english), "500KB");
  EXPECT_EQ(ThresholdText(Rule(kWarningMegabytes, 3072), en_us, english), "3072MB");
  EXPECT_EQ(ThresholdText(Rule(kWarningPercent, 80), en_us, english), "80.00 % of inclusive data");

  LocalizationTable german(LocalizationRules::kService);
  // The key is the English format itself; a translation with the same conversions replaces it.
  german.Add("%.2lf %% of inclusive data", "%.2lf %% der Inklusivdaten");
  EXPECT_EQ(ThresholdText(Rule(kWarningPercent, 12.5), en_us, german), "12.50 % der Inklusivdaten");
  // A translation that would read a string where a number is passed is not used as a format.
  LocalizationTable broken(LocalizationRules::kService);
  broken.Add("%.2lf %% of inclusive data", "%s %s %n");
  // Here the English format is used in place of the translation.
  EXPECT_EQ(ThresholdText(Rule(kWarningPercent, 80), en_us, broken), "80.00 % of inclusive data");
}

}  // namespace
}  // namespace common
