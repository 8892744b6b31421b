/*
 * Converts between UTC seconds and the local civil time of a named tz database zone. The calendar
 * helpers count days and seconds from 1970-01-01 in the proleptic Gregorian calendar without any
 * zone. ToLocal adds the zone's offset at the instant and splits the sum into fields, while
 * FromLocal normalizes the fields through the same helpers and then asks the zone which instant
 * they name.
 */
#include "platform/core/tzdb_time_zone.h"

#include <chrono>
#include <limits>

#include "absl/time/internal/cctz/include/cctz/civil_time.h"
#include "absl/time/internal/cctz/include/cctz/time_zone.h"

namespace platform {

namespace cctz = absl::time_internal::cctz;

struct TzdbTimeZone::Impl {
  cctz::time_zone zone;
};

namespace {

// Rounds toward minus infinity: FloorDiv(-1, 12) is -1, whereas -1 / 12 is 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Instants before 1970 become 0, and those past the type's range become its maximum.
UtcSeconds ClampToUtc(int64_t s) {
  if (s < 0) return 0;
  if (s > std::numeric_limits<UtcSeconds>::max()) return std::numeric_limits<UtcSeconds>::max();
  return static_cast<UtcSeconds>(s);
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Carry months into years, then Howard Hinnant's days_from_civil.
  year += FloorDiv(month - 1, 12);
  // Brings the month into 1..12 after the carry: month 14 of 2023 becomes month 2 of 2024, and
  // month 0 becomes month 12 of the year before.
  month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so DaysFromCivil(1970, 1, 1) is 0.
  return era * 146097 + doe - 719468 + (day - 1);
}

int64_t LocalSecondsOf(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
         int64_t{t.minute} * 60 + t.second;
}

LocalTime LocalTimeOfSeconds(int64_t s) {
  int64_t days = FloorDiv(s, 86400);
  // rem stays within 0..86399 even for negative s: s = -1 gives days = -1 and 23:59:59 on
  // 1969-12-31.
  int64_t rem = s - days * 86400;
  LocalTime t;
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // C++ % keeps the sign of days, so a negative remainder is moved into 0..6 here.
  t.day_of_week = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The year counts from March, so January and February belong to the following calendar year.
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

Result<std::unique_ptr<TzdbTimeZone>> TzdbTimeZone::Create(std::string_view id) {
  auto impl = std::make_unique<Impl>();
  // The loader falls back to UTC for a name it does not know and says so by returning false.
  if (id.empty() || !cctz::load_time_zone(std::string(id), &impl->zone)) {
    return Status::InvalidArgument("unknown time zone \"" + std::string(id) + "\"");
  }
  return std::unique_ptr<TzdbTimeZone>(new TzdbTimeZone(std::string(id), std::move(impl)));
}

TzdbTimeZone::TzdbTimeZone(std::string id, std::unique_ptr<Impl> impl)
    : id_(std::move(id)), impl_(std::move(impl)) {}

TzdbTimeZone::~TzdbTimeZone() = default;

LocalTime TzdbTimeZone::ToLocal(UtcSeconds utc) {
  cctz::time_point<cctz::seconds> at{cctz::seconds{utc}};
  return LocalTimeOfSeconds(int64_t{utc} + impl_->zone.lookup(at).offset);
}

UtcSeconds TzdbTimeZone::FromLocal(const LocalTime& local) {
  // For example, 24:00 on one day becomes 00:00 on the next before the zone lookup.
  LocalTime t = LocalTimeOfSeconds(LocalSecondsOf(local));  // carries out-of-range fields over
  cctz::civil_second cs(t.year, t.month, t.day, t.hour, t.minute, t.second);
  cctz::time_zone::civil_lookup found = impl_->zone.lookup(cs);
  // A skipped time maps to the transition, the first instant after the gap; a repeated one to
  // the earlier of its two instants.
  auto at = found.kind == cctz::time_zone::civil_lookup::SKIPPED ? found.trans : found.pre;
  return ClampToUtc(at.time_since_epoch().count());
}

}  // namespace platform
