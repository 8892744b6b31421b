// One traffic warning of a profile: three on the day's traffic (indices 0..2) and three on the
// billing month's (3..5). A rule fires once when its period's traffic passes its threshold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/localization.h"
#include "platform/core/locale.h"

namespace common {

enum WarningUnit : int32_t {
  kWarningPercent = 0,  // of the inclusive data; any value other than 1 and 2 means this too
  kWarningMegabytes = 1,
  kWarningKilobytes = 2,
};

constexpr int kWarningRuleCount = 6;
constexpr int kFirstMonthWarning = 3;

struct WarningRule {
  int32_t index = 0;
  bool fired = false;  // not stored
  int32_t enabled = 0;
  int32_t unit = kWarningPercent;
  double value = 80.0;
  bool operator==(const WarningRule&) const = default;
};

// "warning%d" with the index.
std::string WarningValueName(int index);
// Reads "%d %lf %d" (enabled, value, unit). A missing value (nullptr) or fewer than three fields
// give the disabled default (0, 80.0, 0). The fired flag is always clear.
WarningRule ParseWarningRule(int index, const std::string* text);
// "1 80.000000 0".
std::string FormatWarningRule(const WarningRule& rule);

// The threshold in bytes: MB and KB values scaled, percent of `base` (the day inclusive or the
// month's inclusive bytes) otherwise, truncated. Kept in 64 bits so that thresholds of 2 GB and
// more neither overflow nor turn negative; NaN and negative thresholds give 0 (no threshold).
uint64_t Threshold(const WarningRule& rule, int64_t base);

// Updates the fired flag for the period's traffic and tells whether the rule fired just now.
// A disabled rule and a threshold of 0 leave the flag as it is. Traffic equal to the threshold
// does not fire; a threshold of 4 GB or more can never be passed by the 32-bit traffic counters.
bool Evaluate(WarningRule& rule, uint32_t traffic, int64_t base);

// "10MB", "500KB" or the translated "%.2lf %% of inclusive data" ("80.00 % of inclusive data").
std::string ThresholdText(const WarningRule& rule, platform::Locale& locale,
                          const LocalizationTable& table);

}  // namespace common
