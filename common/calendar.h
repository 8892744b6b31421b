// Local-day and billing-month boundaries, held as the UTC instants at which they begin. Days and
// months follow the device's time zone, so a day is not always 86400 seconds long.
#pragma once

#include <cstdint>

#include "platform/core/clock.h"

namespace common {

constexpr uint32_t kSecondsPerDay = 86400;

// 00:00 local time of t's local day (the first instant after the gap when a daylight-saving
// change skips midnight).
platform::UtcSeconds LocalDayStart(platform::TimeZone& zone, platform::UtcSeconds t);

// The start of the billing month that holds t, for month start day `start_day` (1..31; other
// values act as 1, as a stored "paymentday" out of range does). In a month with fewer days than
// start_day the billing month starts on the 1st of the following month.
platform::UtcSeconds BillingMonthStart(platform::TimeZone& zone, platform::UtcSeconds t,
                                       int start_day);

// The start of the billing month after the one that starts at month_start.
platform::UtcSeconds NextMonthStart(platform::TimeZone& zone, platform::UtcSeconds month_start,
                                    int start_day);

// Whole days between two boundaries from < to. Half a day is added before dividing so that the
// hour gained or lost at a daylight-saving change does not lose a day.
uint32_t DaysBetween(platform::UtcSeconds from, platform::UtcSeconds to);

// Days of a month of the proleptic Gregorian calendar (month 1..12).
int DaysInMonth(int year, int month);

}  // namespace common
