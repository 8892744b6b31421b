// The settings of the three bars of the taskbar icon, their stored text form, and the fill level
// (0..5 strokes) each bar shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace common {

enum IconBarType : int32_t {
  kBarSpeed = 0,
  kBarSessionTraffic = 1,
  kBarDayTraffic = 2,
  kBarMonthTraffic = 3,
  kBarBattery = 4,
};

enum IconBarUnit : int32_t {
  kBarUnitNone = -1,
  kBarUnitPercentInclusive = 0,
  kBarUnitMegabytes = 1,
  kBarUnitKilobytes = 2,
};

constexpr int kIconBarCount = 3;
constexpr int kMaxBarLevel = 5;

struct IconBarSettings {
  int32_t type = kBarSpeed;
  double full_row_value = 19.0;
  int32_t data_unit = kBarUnitNone;
  int32_t reset_when_full = 0;  // 1: the bar wraps to empty each time the full value is passed
  uint32_t colour = 0xFFFFFF;   // 0x00BBGGRR
  int32_t bar_index = 0;        // not stored; selects the value name
  bool operator==(const IconBarSettings&) const = default;
};

// "iconbar%d" with the bar index.
std::string IconBarValueName(int bar_index);
IconBarSettings DefaultIconBar(int bar_index);
// Reads "%d %lf %d %d %x" (type, full row value, reset flag, data unit, colour; note the reset
// flag before the unit). A missing value (nullptr) or a text from which not all five fields can
// be read gives the bar's defaults as a whole.
IconBarSettings ParseIconBar(int bar_index, const std::string* text);
std::string FormatIconBar(const IconBarSettings& bar);

// 5 when v >= t (so also when t is 0), else floor(5 v / t).
int ClampedLevel(uint32_t v, uint32_t t);
// floor(6 (v mod t) / t): runs 0..5 within each multiple of t. A threshold of 0 gives 0 (empty).
int WrappingLevel(uint32_t v, uint32_t t);
// 5 from 80 % on, else floor(5 v / 80).
int BatteryLevel(uint32_t percent);

// What the bars measure, from the period figures, the tariff and the battery.
struct IconBarInputs {
  uint32_t speed = 0;           // bytes per second
  uint32_t session = 0;         // bytes of the current session
  uint32_t day = 0;             // today's bytes
  uint32_t day_inclusive = 0;   // today's share of the inclusive bytes
  uint32_t month = 0;           // the billing month's bytes
  int64_t month_inclusive = 0;  // inclusive bytes of the tariff
  uint32_t block_size = 1;      // the tariff's data block, 1 without blocks
  uint32_t battery = 0;         // percent
};

// The level of one bar; 0 for an unknown type.
int IconBarLevel(const IconBarSettings& bar, const IconBarInputs& in);

// The levels of the three bars. Without counting or without session traffic bars 0 and 1 are 0
// and only bar 2 is computed.
std::array<int, kIconBarCount> IconBarLevels(const std::array<IconBarSettings, kIconBarCount>& bars,
                                             const IconBarInputs& in, bool counting_enabled);

}  // namespace common
