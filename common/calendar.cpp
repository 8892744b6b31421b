/*
 * Turns UTC instants into the instants at which local days and billing months begin, using only
 * the zone's ToLocal and FromLocal conversions. BillingMonthStart resolves which billing month
 * holds a time, and NextMonthStart steps from one month start to the next through it. DaysInMonth
 * supplies the month lengths that decide when a start day does not exist in a month.
 */
#include "common/calendar.h"

namespace common {
namespace {

// Only year, month and day are set on the local time, and the zone converts that date to UTC.
platform::UtcSeconds MidnightOf(platform::TimeZone& zone, int year, int month, int day) {
  platform::LocalTime local;
  local.year = year;
  local.month = month;
  local.day = day;
  return zone.FromLocal(local);
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 is given 31 days rather than indexing past the table.
  if (month < 1 || month > 12) return 31;
  if (month != 2) return kDays[month - 1];
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

platform::UtcSeconds LocalDayStart(platform::TimeZone& zone, platform::UtcSeconds t) {
  const platform::LocalTime local = zone.ToLocal(t);
  return MidnightOf(zone, local.year, local.month, local.day);
}

platform::UtcSeconds BillingMonthStart(platform::TimeZone& zone, platform::UtcSeconds t,
                                       int start_day) {
  if (start_day < 1 || start_day > 31) start_day = 1;
  const platform::LocalTime local = zone.ToLocal(t);
  int year = local.year;
  int month = local.month;
  // Before the start day, t belongs to the billing month begun last month: 10 March with start day
  // 15 gives 15 February.
  if (local.day < start_day) {
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  // Start day 31 in April (30 days) moves the start to 1 May.
  if (DaysInMonth(year, month) < start_day) {
    // The month is too short for the start day: the billing month begins on the 1st after it.
    if (++month == 13) {
      month = 1;
      ++year;
    }
    return MidnightOf(zone, year, month, 1);
  }
  return MidnightOf(zone, year, month, start_day);
}

platform::UtcSeconds NextMonthStart(platform::TimeZone& zone, platform::UtcSeconds month_start,
                                    int start_day) {
  // 33 days always passes the next start, and BillingMonthStart then finds it: 31 January + 33
  // days is 5 March, whose billing month is February; February has 28 days, so the result is 1
  // March.
  return BillingMonthStart(zone, month_start + 33u * kSecondsPerDay, start_day);
}

uint32_t DaysBetween(platform::UtcSeconds from, platform::UtcSeconds to) {
  // A 23-hour daylight-saving day gives (82800 + 43200) / 86400 = 1.
  return (to - from + kSecondsPerDay / 2) / kSecondsPerDay;
}

}  // namespace common
