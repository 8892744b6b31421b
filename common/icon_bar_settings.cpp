/*
 * Holds the settings of the icon bars, turns them into and out of their stored five-field text,
 * and works out each bar's fill level from the current measurements. ParseIconBar and
 * FormatIconBar share kStoredFormat and each keeps a CNumericLocale alive while it scans or
 * prints. IconBarLevels picks which bars to compute. IconBarLevel turns a bar's full row value
 * into a byte threshold, then reads the level as clamped at 5 or wrapping each threshold.
 */
#include "common/icon_bar_settings.h"

#include <cstdio>

#include "common/c_numeric_locale.h"
#include "common/float_convert.h"

namespace common {
namespace {

constexpr char kStoredFormat[] = "%d %lf %d %d %x";
constexpr uint32_t kBatteryFull = 80;  // percent from which the battery bar is full

// The threshold of a traffic bar whose full row value is in MB, KB or percent of `inclusive`.
uint32_t TrafficThreshold(const IconBarSettings& bar, double inclusive) {
  switch (bar.data_unit) {
    case kBarUnitPercentInclusive:
      // Percent of the inclusive bytes: full_row_value 50 with 1,000,000 inclusive bytes gives a
      // threshold of 500,000.
      return TruncToUint32(inclusive * bar.full_row_value * 0.01);
    case kBarUnitKilobytes:
      return TruncToUint32(bar.full_row_value * 1024.0);
    default:
      // Megabytes, and any other unit: the default full_row_value 19 gives 19 * 1048576 =
      // 19,922,944 bytes.
      return TruncToUint32(bar.full_row_value * 1048576.0);
  }
}

int ByResetFlag(const IconBarSettings& bar, uint32_t v, uint32_t t) {
  // A nonzero reset flag makes the bar start over after each threshold; otherwise it stays full at
  // 5.
  return bar.reset_when_full != 0 ? WrappingLevel(v, t) : ClampedLevel(v, t);
}

}  // namespace

std::string IconBarValueName(int bar_index) { return "iconbar" + std::to_string(bar_index); }

IconBarSettings DefaultIconBar(int bar_index) {
  IconBarSettings bar;
  bar.bar_index = bar_index;
  // Bar 1 shows the session's share of the charging block and bar 2 the battery; every other index
  // keeps the struct defaults, a speed bar of 19.
  if (bar_index == 1) {
    bar.type = kBarSessionTraffic;
    bar.full_row_value = 100.0;
    bar.data_unit = kBarUnitPercentInclusive;
    bar.reset_when_full = 1;
  } else if (bar_index == 2) {
    bar.type = kBarBattery;
    bar.full_row_value = 100.0;
  }
  return bar;
}

IconBarSettings ParseIconBar(int bar_index, const std::string* text) {
  if (text == nullptr) return DefaultIconBar(bar_index);
  IconBarSettings bar;
  bar.bar_index = bar_index;
  // "%x" needs an unsigned int target, so the colour is read here and copied into the bar only
  // after all five fields succeed.
  unsigned int colour = 0;
  CNumericLocale c_locale;
  const int fields = std::sscanf(text->c_str(), kStoredFormat, &bar.type, &bar.full_row_value,
                                 &bar.reset_when_full, &bar.data_unit, &colour);
  // A partial read drops the fields already scanned and returns the whole default bar.
  if (fields != 5) return DefaultIconBar(bar_index);
  bar.colour = colour;
  return bar;
}

std::string FormatIconBar(const IconBarSettings& bar) {
  const unsigned int colour = bar.colour;
  CNumericLocale c_locale;
  // The call with a null buffer only measures the text, so the string can be sized exactly.
  const int n = std::snprintf(nullptr, 0, kStoredFormat, bar.type, bar.full_row_value,
                              bar.reset_when_full, bar.data_unit, colour);
  std::string out(static_cast<size_t>(n), '\0');
  // The size passed is one more than the string's length to leave room for the terminating NUL.
  std::snprintf(out.data(), out.size() + 1, kStoredFormat, bar.type, bar.full_row_value,
                bar.reset_when_full, bar.data_unit, colour);
  return out;
}

// Products are taken in 64 bits: 5 v and 6 (v mod t) overflow 32 bits from about 700 MB on,
// which month bars reach.
int ClampedLevel(uint32_t v, uint32_t t) {
  if (v >= t) return kMaxBarLevel;
  // v = 3, t = 10 gives 15 / 10 = level 1.
  return static_cast<int>(uint64_t{5} * v / t);
}

int WrappingLevel(uint32_t v, uint32_t t) {
  if (t == 0) return 0;
  // v = 25, t = 10 gives 6 * 5 / 10 = 3; v = 19 gives 54 / 10 = 5.
  return static_cast<int>(uint64_t{6} * (v % t) / t);
}

int BatteryLevel(uint32_t percent) { return ClampedLevel(percent, kBatteryFull); }

int IconBarLevel(const IconBarSettings& bar, const IconBarInputs& in) {
  switch (bar.type) {
    case kBarSpeed:
      // The full row value is in kilobits per second: 128 bytes per second each.
      return ClampedLevel(in.speed, TruncToUint32(bar.full_row_value * 128.0));
    case kBarSessionTraffic:
      if (bar.data_unit == kBarUnitPercentInclusive) {
        // With the default block size of 1, v mod 1 is 0 and the bar shows empty.
        return WrappingLevel(in.session, in.block_size);  // how far the charging block is used
      }
      // The unit here is not percent, so TrafficThreshold never reads the zero it is given.
      return ByResetFlag(bar, in.session, TrafficThreshold(bar, 0.0));
    case kBarDayTraffic:
      return ByResetFlag(bar, in.day, TrafficThreshold(bar, static_cast<double>(in.day_inclusive)));
    case kBarMonthTraffic:
      return ByResetFlag(bar, in.month,
                         TrafficThreshold(bar, static_cast<double>(in.month_inclusive)));
    case kBarBattery:
      return BatteryLevel(in.battery);
    default:
      return 0;
  }
}

std::array<int, kIconBarCount> IconBarLevels(const std::array<IconBarSettings, kIconBarCount>& bars,
                                             const IconBarInputs& in, bool counting_enabled) {
  std::array<int, kIconBarCount> levels{};
  const bool all = counting_enabled && in.session != 0;
  // When not every bar is computed, the loop starts at 2, so bars 0 and 1 keep the zero from the
  // value-initialised array.
  for (int i = all ? 0 : 2; i < kIconBarCount; ++i) levels[i] = IconBarLevel(bars[i], in);
  return levels;
}

}  // namespace common
