/*
 * Checks how icon-bar settings are parsed from and formatted to their stored text, with defaults
 * for each bar, and how a bar's fill level of 0 to 5 comes from speed, traffic and battery inputs.
 * ParseIconBar takes a bar index and an optional stored string and falls back to DefaultIconBar
 * for that index. IconBarLevel picks a value and a threshold by type and unit, and ClampedLevel or
 * WrappingLevel turns them into a level depending on the reset flag. IconBarLevels applies this to
 * all three bars and can force the first two empty.
 */
#include "common/icon_bar_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// A binary megabyte, 2^20 bytes, matching the stored unit kBarUnitMegabytes in the month and day
// cases.
constexpr uint32_t kMB = 1048576;

// Leaves colour and the last field at their defaults, since the level cases only read type, full
// value, unit and reset flag; -1 is passed as the unit for types that take none.
IconBarSettings Bar(int32_t type, double full, int32_t unit, int32_t reset) {
  IconBarSettings b;
  b.type = type;
  b.full_row_value = full;
  b.data_unit = unit;
  b.reset_when_full = reset;
  return b;
}

TEST(IconBarSettingsTest, DefaultsOfTheThreeBars) {
  EXPECT_EQ(IconBarValueName(2), "iconbar2");
  // A null pointer stands for no stored text, so each bar gets its own default; the last field of
  // each default equals the bar index passed in.
  const IconBarSettings speed = ParseIconBar(0, nullptr);
  EXPECT_EQ(speed, (IconBarSettings{kBarSpeed, 19.0, kBarUnitNone, 0, 0xFFFFFF, 0}));
  const IconBarSettings session = ParseIconBar(1, nullptr);
  EXPECT_EQ(session,
            (IconBarSettings{kBarSessionTraffic, 100.0, kBarUnitPercentInclusive, 1, 0xFFFFFF, 1}));
  const IconBarSettings battery = ParseIconBar(2, nullptr);
  EXPECT_EQ(battery, (IconBarSettings{kBarBattery, 100.0, kBarUnitNone, 0, 0xFFFFFF, 2}));
}

TEST(IconBarSettingsTest, StoredFormHasTheResetFlagBeforeTheUnit) {
  // Stored order is type, full value with six decimals, reset flag, unit, then colour in lowercase
  // hex without leading zeros; the struct's last field is not stored.
  const std::string stored = "3 50.000000 0 1 ff";
  const IconBarSettings month = ParseIconBar(0, &stored);
  // The trailing field comes from the bar index argument (0 here), not from the text, and "ff"
  // reads as 0x0000FF.
  EXPECT_EQ(month, (IconBarSettings{kBarMonthTraffic, 50.0, kBarUnitMegabytes, 0, 0x0000FF, 0}));
  EXPECT_EQ(FormatIconBar(month), stored);

  const IconBarSettings wraps{kBarDayTraffic, 12.5, kBarUnitKilobytes, 1, 0x00A0B0C0, 2};
  EXPECT_EQ(FormatIconBar(wraps), "2 12.500000 1 2 a0b0c0");
  const std::string text = FormatIconBar(wraps);
  // Parsing with bar 2 restores the last field of 2, so the formatted text round-trips to the same
  // struct.
  EXPECT_EQ(ParseIconBar(2, &text), wraps);
}

TEST(IconBarSettingsTest, IncompleteOrMalformedStringsGiveTheBarsDefaults) {
  // Each text lacks the colour, is empty, is not numeric, has a non-number for the full value or
  // has bad hex; none yields a partly filled struct.
  const char* const kTexts[] = {"3 50.000000 0 1", "", "garbage", "3 x 0 1 ff", "3 50 0 1 zz"};
  for (const char* text : kTexts) {
    const std::string s = text;
    for (int bar = 0; bar < kIconBarCount; ++bar) {
      EXPECT_EQ(ParseIconBar(bar, &s), DefaultIconBar(bar)) << text << " bar " << bar;
    }
  }
}

TEST(IconBarLevelTest, Rules) {
  EXPECT_EQ(ClampedLevel(0, 0), 5);  // a zero threshold reads as full
  // The expected values fit five steps when clamped: 99×5/100 = 4.95, taken down to 4.
  EXPECT_EQ(ClampedLevel(99, 100), 4);
  EXPECT_EQ(WrappingLevel(0, 0), 0);  // a zero threshold wraps to empty rather than dividing
  EXPECT_EQ(WrappingLevel(12345, 0), 0);
  // Wrapping levels fit six steps that restart: 99×6/100 = 5.94 gives 5, while 100×6/100 = 6
  // restarts at 0.
  EXPECT_EQ(WrappingLevel(99, 100), 5);
  EXPECT_EQ(WrappingLevel(100, 100), 0);
  // Products above 32 bits, as month bars of a few gigabytes reach.
  EXPECT_EQ(ClampedLevel(3221225472u, 4194304000u), 3);
  // 3221225472×6/4194304000 ≈ 4.6 gives 4; the clamped form above gives 3221225472×5/4194304000 ≈
  // 3.84, so 3.
  EXPECT_EQ(WrappingLevel(3221225472u, 4194304000u), 4);
  // 0xFFFFFFFE×5 does not fit in 32 bits; the expected 4 needs the product kept wider.
  EXPECT_EQ(ClampedLevel(0xFFFFFFFEu, 0xFFFFFFFFu), 4);
}

TEST(IconBarLevelTest, ByTypeAndUnit) {
  struct Case {
    const char* what;
    IconBarSettings bar;
    IconBarInputs in;
    int level;
  };
  // Builds default IconBarInputs and lets each case set only the fields it uses through a generic
  // lambda.
  auto with = [](auto set) {
    IconBarInputs i;
    set(i);
    return i;
  };
  // Speed full value 19 with speed 2432 gives 2432×8/1024 = 19 kbit/s, full; 1216 gives 9.5, half,
  // so 2. Session in KB: 40960 bytes is 40 of 100 KB, 0.4×5 = 2. Day percent: 349525 of 699050 is
  // 50 %, so 2. A block size of 1 counts as no blocks and gives 0. Battery has its own edges: 80
  // and above is 5, 15 and below is 0.
  const Case kCases[] = {
      {"speed full at 19 kbit/s", Bar(kBarSpeed, 19, -1, 0), with([](auto& i) { i.speed = 2432; }),
       5},
      {"speed half way", Bar(kBarSpeed, 19, -1, 0), with([](auto& i) { i.speed = 1216; }), 2},
      {"speed ignores the reset flag", Bar(kBarSpeed, 19, -1, 1),
       with([](auto& i) { i.speed = 5000; }), 5},
      {"session block use: 150 KB in 100 KB blocks", Bar(kBarSessionTraffic, 100, 0, 0),
       with([](auto& i) {
         i.session = 153600;
         i.block_size = 102400;
       }),
       3},
      {"session without blocks", Bar(kBarSessionTraffic, 100, 0, 0), with([](auto& i) {
         i.session = 153600;
         i.block_size = 1;
       }),
       0},
      {"session in KB, clamped", Bar(kBarSessionTraffic, 100, kBarUnitKilobytes, 0),
       with([](auto& i) { i.session = 40960; }), 2},
      {"day in MB wrapping, just below", Bar(kBarDayTraffic, 10, kBarUnitMegabytes, 1),
       with([](auto& i) { i.day = 10485759; }), 5},
      {"day in MB wrapping, at the full value", Bar(kBarDayTraffic, 10, kBarUnitMegabytes, 1),
       with([](auto& i) { i.day = 10485760; }), 0},
      {"day in MB wrapping, past it", Bar(kBarDayTraffic, 10, kBarUnitMegabytes, 1),
       with([](auto& i) { i.day = 12582912; }), 1},
      {"day percent of the day inclusive", Bar(kBarDayTraffic, 100, 0, 0), with([](auto& i) {
         i.day = 349525;
         i.day_inclusive = 699050;
       }),
       2},
      {"month percent, clamped", Bar(kBarMonthTraffic, 50, 0, 0), with([](auto& i) {
         i.month = 20 * kMB;
         // int64_t keeps the product in 64 bits; 20 MB of 20 MB inclusive is 100 %, twice the full
         // value of 50, clamped to 5.
         i.month_inclusive = 20 * int64_t{kMB};
       }),
       5},
      {"month percent, no inclusive data, clamped: full", Bar(kBarMonthTraffic, 100, 0, 0),
       with([](auto& i) { i.month = 1; }), 5},
      {"month percent, no inclusive data, wrapping: empty", Bar(kBarMonthTraffic, 100, 0, 1),
       with([](auto& i) { i.month = 1; }), 0},
      {"month of gigabytes", Bar(kBarMonthTraffic, 4000, kBarUnitMegabytes, 0),
       with([](auto& i) { i.month = 3221225472u; }), 3},
      {"battery 79 %", Bar(kBarBattery, 100, -1, 0), with([](auto& i) { i.battery = 79; }), 4},
      {"battery 80 %", Bar(kBarBattery, 100, -1, 0), with([](auto& i) { i.battery = 80; }), 5},
      {"battery 15 %", Bar(kBarBattery, 100, -1, 0), with([](auto& i) { i.battery = 15; }), 0},
      {"battery 16 %", Bar(kBarBattery, 100, -1, 0), with([](auto& i) { i.battery = 16; }), 1},
      {"unknown type", Bar(9, 100, -1, 0), with([](auto& i) { i.speed = i.battery = 100; }), 0},
  };
  // The description is streamed on failure so the failing case can be told apart.
  for (const Case& c : kCases) EXPECT_EQ(IconBarLevel(c.bar, c.in), c.level) << c.what;
}

TEST(IconBarLevelTest, BarsZeroAndOneAreEmptyWithoutCountingOrSession) {
  const std::array<IconBarSettings, kIconBarCount> bars = {DefaultIconBar(0), DefaultIconBar(1),
                                                           DefaultIconBar(2)};
  IconBarInputs in;
  in.speed = 100000;
  in.session = 51200;
  in.block_size = 102400;
  in.battery = 50;
  // Speed 100000 is well past the full value, so bar 0 is full; battery 50 % gives 3.
  EXPECT_EQ(IconBarLevels(bars, in, true), (std::array<int, 3>{5, 3, 3}));
  // With the flag false only bars 0 and 1 are forced to 0; the battery bar is unaffected.
  EXPECT_EQ(IconBarLevels(bars, in, false), (std::array<int, 3>{0, 0, 3}));
  in.session = 0;
  // A zero session also empties bars 0 and 1 even with the flag true.
  EXPECT_EQ(IconBarLevels(bars, in, true), (std::array<int, 3>{0, 0, 3}));
}

}  // namespace
}  // namespace common
