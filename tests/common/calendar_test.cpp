/*
 * Tests the local-calendar arithmetic against real time-zone data: the UTC instant at which a
 * local day or a billing month starts, the next month start, whole days between two starts, and
 * month lengths. Times are built in UTC with Utc() and checked in Europe/Berlin, which is one hour
 * ahead in winter and two in summer, so each expected start is local midnight moved back by that
 * offset. The hard cases are the 23- and 25-hour days, a day whose midnight is skipped, and
 * payment days that a short month does not have.
 */
#include "common/calendar.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/tzdb_time_zone.h"

namespace common {
namespace {

using platform::UtcSeconds;

// DaysFromCivil gives the date's day number; adding hours and minutes yields UTC seconds with no
// zone applied, e.g. Utc(2024, 1, 9, 23) is Berlin's midnight of 10 January.
UtcSeconds Utc(int y, int mo, int d, int h = 0, int mi = 0) {
  return static_cast<UtcSeconds>(platform::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60);
}

class CalendarTest : public ::testing::Test {
 protected:
  static std::unique_ptr<platform::TzdbTimeZone> Zone(const char* id) {
    auto zone = platform::TzdbTimeZone::Create(id);
    EXPECT_TRUE(zone.ok()) << id;
    return std::move(zone).value();
  }
  std::unique_ptr<platform::TzdbTimeZone> berlin_ = Zone("Europe/Berlin");
};

TEST_F(CalendarTest, LocalDayStartAcrossDaylightSavingChanges) {
  struct Case {
    const char* what;
    UtcSeconds t;
    UtcSeconds start;
  };
  // Local midnight is 23:00 UTC the day before in winter and 22:00 in summer: 1 July 22:00 UTC is
  // 2 July 00:00 local and therefore its own start, while one second earlier still belongs to 1
  // July, which began 30 June 22:00 UTC. On 27 October the clocks go back at 01:00 UTC, so 01:30
  // UTC and 22:59 UTC (23:59 local) both fall in the day that began 26 October 22:00 UTC.
  const Case kCases[] = {
      {"winter noon", Utc(2024, 1, 10, 11), Utc(2024, 1, 9, 23)},
      {"summer just after midnight", Utc(2024, 7, 1, 22), Utc(2024, 7, 1, 22)},
      {"summer last second of the day", Utc(2024, 7, 1, 22) - 1, Utc(2024, 6, 30, 22)},
      {"23-hour day, after the change", Utc(2024, 3, 31, 20), Utc(2024, 3, 30, 23)},
      {"25-hour day, in the repeated hour", Utc(2024, 10, 27, 1, 30), Utc(2024, 10, 26, 22)},
      {"25-hour day, its last hour", Utc(2024, 10, 27, 22, 59), Utc(2024, 10, 26, 22)},
      {"after the 25-hour day", Utc(2024, 10, 27, 23), Utc(2024, 10, 27, 23)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LocalDayStart(*berlin_, c.t), c.start);
  }
  // The day-change arithmetic of the period figures: one and a half days on, the next local day.
  const UtcSeconds short_day = Utc(2024, 3, 30, 23);
  // 129600 seconds are 36 hours: 30 March 23:00 UTC plus 36 hours is 1 April 11:00 UTC, 13:00
  // local, whose day began 31 March 22:00 UTC.
  EXPECT_EQ(LocalDayStart(*berlin_, short_day + 129600), Utc(2024, 3, 31, 22));
  // The two starts are only 23 hours apart, yet DaysBetween reports 1, so it rounds to whole days
  // instead of truncating a division by 86400.
  EXPECT_EQ(DaysBetween(short_day, Utc(2024, 3, 31, 22)), 1u);
  const UtcSeconds long_day = Utc(2024, 10, 26, 22);
  // 26 October 22:00 UTC plus 36 hours is 28 October 10:00 UTC, 11:00 local in winter time, whose
  // day began 27 October 23:00 UTC.
  EXPECT_EQ(LocalDayStart(*berlin_, long_day + 129600), Utc(2024, 10, 27, 23));
  EXPECT_EQ(DaysBetween(long_day, Utc(2024, 10, 27, 23)), 1u);
}

TEST_F(CalendarTest, DayWhoseMidnightIsSkippedStartsAfterTheGap) {
  // Chile moves its clocks from 24:00 to 01:00: 8 September 2024 has no 00:00.
  auto santiago = Zone("America/Santiago");
  // The expected 04:00 UTC is the moment of the jump, local 24:00 at the old offset, which is the
  // first instant that 8 September has.
  EXPECT_EQ(LocalDayStart(*santiago, Utc(2024, 9, 8, 16)), Utc(2024, 9, 8, 4));
}

TEST_F(CalendarTest, BillingMonthStart) {
  struct Case {
    const char* what;
    UtcSeconds t;
    int start_day;
    UtcSeconds start;
  };
  // A payment day beyond the end of the previous month moves the start to the 1st of the next
  // month, and 0 or 32 acts as 1. For example, day 31 seen on 15 March 2023: February has 28 days,
  // so the period began on 1 March, 28 February 23:00 UTC.
  const Case kCases[] = {
      {"day 31 in March: February is short, so March 1st", Utc(2023, 3, 15, 12), 31,
       Utc(2023, 2, 28, 23)},
      {"day 31 on March 31st", Utc(2023, 3, 31, 12), 31, Utc(2023, 3, 30, 22)},
      {"day 31 in February: January 31st", Utc(2024, 2, 10, 12), 31, Utc(2024, 1, 30, 23)},
      {"day 30 on leap day: January 30th", Utc(2024, 2, 29, 12), 30, Utc(2024, 1, 29, 23)},
      {"day 30 in early March: February is short", Utc(2024, 3, 5, 12), 30, Utc(2024, 2, 29, 23)},
      {"day 29 in a leap February", Utc(2024, 3, 5, 12), 29, Utc(2024, 2, 28, 23)},
      {"day 31 in May: April is short, so May 1st", Utc(2024, 5, 10, 12), 31, Utc(2024, 4, 30, 22)},
      {"day 20 in January steps back a year", Utc(2024, 1, 10, 12), 20, Utc(2023, 12, 19, 23)},
      {"day 1", Utc(2024, 1, 1, 12), 1, Utc(2023, 12, 31, 23)},
      {"on the start day at local midnight", Utc(2024, 6, 14, 22), 15, Utc(2024, 6, 14, 22)},
      {"a second before it", Utc(2024, 6, 14, 22) - 1, 15, Utc(2024, 5, 14, 22)},
      {"start on the 25-hour day", Utc(2024, 10, 27, 12), 27, Utc(2024, 10, 26, 22)},
      {"day 0 acts as 1", Utc(2024, 6, 14, 12), 0, Utc(2024, 5, 31, 22)},
      {"day 32 acts as 1", Utc(2024, 6, 14, 12), 32, Utc(2024, 5, 31, 22)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BillingMonthStart(*berlin_, c.t, c.start_day), c.start);
  }
}

TEST_F(CalendarTest, NextMonthStartAndDayCount) {
  // Day 31: the month that began on March 1st (February too short) ends on March 31st.
  const UtcSeconds march1 = Utc(2023, 2, 28, 23);
  const UtcSeconds march31 = Utc(2023, 3, 30, 22);
  // From 1 March with day 31, March has a 31st, so the next start is 31 March; from there April
  // has no 31st, so the month after begins on 1 May.
  EXPECT_EQ(NextMonthStart(*berlin_, march1, 31), march31);
  // 30 days minus an hour would truncate to 29; the expected 30 is again whole-day rounding.
  EXPECT_EQ(DaysBetween(march1, march31), 30u);  // 30 days less the hour lost on March 26th
  EXPECT_EQ(NextMonthStart(*berlin_, march31, 31), Utc(2023, 4, 30, 22));  // May 1st

  const UtcSeconds oct1 = Utc(2024, 9, 30, 22);
  const UtcSeconds nov1 = Utc(2024, 10, 31, 23);
  EXPECT_EQ(NextMonthStart(*berlin_, oct1, 1), nov1);
  EXPECT_EQ(DaysBetween(oct1, nov1), 31u);  // 31 days and the hour gained
  // In 2024, from 31 January, February has no 31st, so the next start is 1 March, 29 February
  // 23:00 UTC.
  EXPECT_EQ(NextMonthStart(*berlin_, Utc(2024, 1, 30, 23), 31), Utc(2024, 2, 29, 23));  // Mar 1st
}

// Gregorian rule: years divisible by 4 are leap years, except centuries not divisible by 400, so
// 1900 has 28 days in February and 2000 has 29.
TEST(DaysInMonthTest, LeapYears) {
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
}

}  // namespace
}  // namespace common
