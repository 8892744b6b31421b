// A locale for the chart and report tests: English month names, 24-hour "HH:MM" times and
// "$1.23" money, so expected texts can be written by hand.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/common/texts_fake_locale.h"

namespace common::testing {

// Only money, dates and times are overridden; numbers come from NumberLocale.
class ReportLocale : public NumberLocale {
 public:
  std::string FormatCurrency(double value) override {
    char buffer[64];
    // A negative amount prints its absolute value after "-$", so -0.5 gives "-$0.50".
    std::snprintf(buffer, sizeof buffer, value < 0 ? "-$%.2f" : "$%.2f",
                  value < 0 ? -value : value);
    return buffer;
  }
  std::string FormatDate(const platform::LocalTime& t, std::string_view picture) override {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    // The index wraps with % 12, so month 13 would read as January rather than past the array.
    const std::string month = kMonths[(t.month - 1) % 12];
    char buffer[64];
    // Only the three pictures the reports use are known; any other prints month/day/year with no
    // padding.
    if (picture == "MMMM, d") {
      std::snprintf(buffer, sizeof buffer, "%s, %d", month.c_str(), t.day);
    } else if (picture == "MMMM yyyy") {
      std::snprintf(buffer, sizeof buffer, "%s %d", month.c_str(), t.year);
    } else if (picture == "MMM yyyy") {
      // %.3s keeps the first three letters of the month name.
      std::snprintf(buffer, sizeof buffer, "%.3s %d", month.c_str(), t.year);
    } else {
      std::snprintf(buffer, sizeof buffer, "%d/%d/%d", t.month, t.day, t.year);
    }
    return buffer;
  }
  std::string FormatTime(const platform::LocalTime& t) override {
    char buffer[16];
    // Hours and minutes are zero-padded to two digits and seconds are not shown, as in "08:00".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", t.hour, t.minute);
    return buffer;
  }
};

}  // namespace common::testing
