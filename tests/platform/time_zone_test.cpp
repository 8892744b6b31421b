#include "platform/core/tzdb_time_zone.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {
namespace {

std::unique_ptr<TzdbTimeZone> Zone(const char* id) {
  auto z = TzdbTimeZone::Create(id);
  EXPECT_TRUE(z.ok()) << z.status().ToString();
  return std::move(z).value();
}

LocalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  LocalTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

TEST(TimeZoneTest, UnknownZoneIsAnError) {
  EXPECT_EQ(TzdbTimeZone::Create("Mars/Olympus").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(TzdbTimeZone::Create("").code(), ErrorCode::kInvalidArgument);
}

TEST(TimeZoneTest, UtcRoundTripAndWeekday) {
  auto utc = Zone("UTC");
  LocalTime t = utc->ToLocal(0);
  EXPECT_EQ(t, (LocalTime{1970, 1, 1, 0, 0, 0, 4}));
  t = utc->ToLocal(4'294'967'295u);  // the last second the system can count
  EXPECT_EQ(t, (LocalTime{2106, 2, 7, 6, 28, 15, 0}));
  EXPECT_EQ(utc->FromLocal(t), 4'294'967'295u);
  // Out-of-range fields carry over: 32 January is 1 February, month 13 is next January.
  EXPECT_EQ(utc->FromLocal(At(2024, 1, 32)), utc->FromLocal(At(2024, 2, 1)));
  EXPECT_EQ(utc->FromLocal(At(2023, 13, 1)), utc->FromLocal(At(2024, 1, 1)));
  EXPECT_EQ(utc->FromLocal(At(2024, 3, 0)), utc->FromLocal(At(2024, 2, 29)));
}

// Day lengths across the daylight-saving changes of 2024.
TEST(TimeZoneTest, DaysAcrossDaylightSavingChanges) {
  struct Case {
    const char* zone;
    LocalTime day;
    int64_t seconds;
  } cases[] = {
      {"Europe/Berlin", At(2024, 3, 31), 23 * 3600},
      {"Europe/Berlin", At(2024, 10, 27), 25 * 3600},
      {"Europe/Berlin", At(2024, 7, 1), 24 * 3600},
      {"America/New_York", At(2024, 3, 10), 23 * 3600},
      {"America/New_York", At(2024, 11, 3), 25 * 3600},
      {"UTC", At(2024, 3, 31), 24 * 3600},
  };
  for (const Case& c : cases) {
    auto z = Zone(c.zone);
    LocalTime next = c.day;
    next.day += 1;
    int64_t len = int64_t{z->FromLocal(next)} - z->FromLocal(c.day);
    EXPECT_EQ(len, c.seconds) << c.zone << " " << c.day.month << "/" << c.day.day;
    EXPECT_EQ(z->ToLocal(z->FromLocal(c.day)).hour, 0) << c.zone;
  }
}

TEST(TimeZoneTest, SkippedAndRepeatedHours) {
  auto berlin = Zone("Europe/Berlin");
  // 2024-03-31 02:30 does not exist in Berlin: it maps to the end of the gap, 01:00 UTC.
  const UtcSeconds gap_end = 1711846800u;  // 2024-03-31T01:00:00Z
  EXPECT_EQ(berlin->FromLocal(At(2024, 3, 31, 2, 30)), gap_end);
  EXPECT_EQ(berlin->ToLocal(gap_end), (LocalTime{2024, 3, 31, 3, 0, 0, 0}));
  // 2024-10-27 02:30 happens twice: the earlier instant (still summer time, 00:30 UTC).
  EXPECT_EQ(berlin->FromLocal(At(2024, 10, 27, 2, 30)), 1729989000u);
  EXPECT_EQ(berlin->ToLocal(1729989000u + 3600).hour, 2);  // and again an hour later
}

TEST(TimeZoneTest, MidnightSkippedByDaylightSaving) {
  // Santiago moved its clocks from 00:00 to 01:00 on 2024-09-08: that day starts at 01:00.
  auto santiago = Zone("America/Santiago");
  LocalTime start = santiago->ToLocal(santiago->FromLocal(At(2024, 9, 8)));
  EXPECT_EQ(start, (LocalTime{2024, 9, 8, 1, 0, 0, 0}));
}

// Local times against ICU's own zone rules, in zones whose rules both data sets have agreed on
// for decades (north and south, whole and half-hour offsets), through 2037.
TEST(TimeZoneTest, AgreesWithIcuInSettledZones) {
  for (const char* id : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata",
                         "America/St_Johns", "UTC"}) {
    auto zone = Zone(id);
    std::unique_ptr<icu::TimeZone> icu(icu::TimeZone::createTimeZone(icu::UnicodeString(id)));
    int wrong = 0;
    for (int64_t t = 0; t < 2'145'916'800; t += 13'037) {  // about every 3 hours 37 minutes
      int32_t raw = 0;
      int32_t dst = 0;
      UErrorCode status = U_ZERO_ERROR;
      icu->getOffset(static_cast<UDate>(t) * 1000.0, false, raw, dst, status);
      ASSERT_TRUE(U_SUCCESS(status));
      LocalTime want = LocalTimeOfSeconds(t + (raw + dst) / 1000);
      LocalTime got = zone->ToLocal(static_cast<UtcSeconds>(t));
      if (got != want && ++wrong <= 3) ADD_FAILURE() << id << " at " << t;
      // Back again: the same instant, or for a repeated local time its earlier one.
      UtcSeconds back = zone->FromLocal(got);
      if ((back > t || zone->ToLocal(back) != got) && ++wrong <= 3) {
        ADD_FAILURE() << id << " back from " << t << " gave " << back;
      }
    }
    EXPECT_EQ(wrong, 0) << id;
  }
}

}  // namespace
}  // namespace platform
