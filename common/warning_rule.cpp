/*
 * Stored warning rules are strings of three fields, "enabled value unit", that ParseWarningRule
 * reads and FormatWarningRule writes, each while a CNumericLocale is held. Threshold turns a rule
 * into bytes, as megabytes, kilobytes or a percent of a caller-given base. Evaluate compares that
 * threshold with the period's traffic and keeps the rule's fired flag across calls, so it reports
 * only the moment the flag turns on. ThresholdText renders the same threshold for display, as a
 * traffic amount or as a translated percent line.
 */
#include "common/warning_rule.h"

#include <cstdio>

#include "common/c_numeric_locale.h"
#include "common/float_convert.h"
#include "common/texts.h"

namespace common {
namespace {

// Parsing and formatting share this one format, so a formatted rule has the three fields the
// parser expects.
constexpr char kStoredFormat[] = "%d %lf %d";
constexpr char kPercentTextFormat[] = "%.2lf %% of inclusive data";

// Example: value 80 with unit 0 and base 1000000 gives 800000.0 bytes; value 10 with unit 1 gives
// 10485760.0. Any unit other than 1 and 2 falls through to the percent case.
double ThresholdValue(const WarningRule& rule, int64_t base) {
  switch (rule.unit) {
    case kWarningMegabytes:
      return rule.value * 1048576.0;
    case kWarningKilobytes:
      return rule.value * 1024.0;
    default:
      return static_cast<double>(base) * rule.value * 0.01;
  }
}

}  // namespace

std::string WarningValueName(int index) { return "warning" + std::to_string(index); }

WarningRule ParseWarningRule(int index, const std::string* text) {
  WarningRule rule;
  rule.index = index;
  if (text == nullptr) return rule;
  // Fields are read into a copy, so a text that matches only one or two fields does not leave
  // half-read values; the untouched default is returned then.
  WarningRule read = rule;
  CNumericLocale c_locale;
  if (std::sscanf(text->c_str(), kStoredFormat, &read.enabled, &read.value, &read.unit) == 3) {
    return read;
  }
  return rule;
}

std::string FormatWarningRule(const WarningRule& rule) {
  CNumericLocale c_locale;
  // The first call only measures the length. The second writes into a string of exactly that size;
  // its size + 1 lets snprintf put its terminator in the string's own trailing null slot.
  const int n = std::snprintf(nullptr, 0, kStoredFormat, rule.enabled, rule.value, rule.unit);
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, kStoredFormat, rule.enabled, rule.value, rule.unit);
  return out;
}

uint64_t Threshold(const WarningRule& rule, int64_t base) {
  return TruncToUint64(ThresholdValue(rule, base));
}

bool Evaluate(WarningRule& rule, uint32_t traffic, int64_t base) {
  if (rule.enabled == 0) return false;
  const bool was_fired = rule.fired;
  const uint64_t threshold = Threshold(rule, base);
  // Example: threshold 800000 with traffic 800001 sets fired, and the call returns true; the next
  // call with more traffic returns false, because fired was already set.
  if (threshold != 0) rule.fired = threshold < traffic;
  return rule.fired && !was_fired;
}

std::string ThresholdText(const WarningRule& rule, platform::Locale& locale,
                          const LocalizationTable& table) {
  if (rule.unit == kWarningMegabytes || rule.unit == kWarningKilobytes) {
    // The base is passed as 0 because megabyte and kilobyte thresholds do not use it.
    return TrafficText(locale, TruncToInt64(ThresholdValue(rule, 0)));
  }
  const std::string format = table.TranslateFormat(kPercentTextFormat);
  CNumericLocale c_locale;
  const int n = std::snprintf(nullptr, 0, format.c_str(), rule.value);
  // A negative length means the translated format could not be applied; an empty text is returned.
  if (n < 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format.c_str(), rule.value);
  return out;
}

}  // namespace common
