/*
 * Converts between UTC seconds and local wall-clock time through an ICU BasicTimeZone. The
 * calendar arithmetic works on day counts from 1970-01-01. ToLocal adds the zone's offset and
 * splits the seconds into fields. FromLocal asks for the offset at a local time, then checks it by
 * converting back. Calls on the stored zone happen under mu_.
 */
#include "platform/core/icu_time_zone.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <limits>

namespace platform {

struct IcuTimeZone::Impl {
  std::unique_ptr<icu::BasicTimeZone> zone;
};

namespace {

// Rounds toward minus infinity: FloorDiv(-1, 12) is -1, whereas -1 / 12 is 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Instants before 1970 become 0.
UtcSeconds ClampToUtc(int64_t s) {
  if (s < 0) return 0;
  if (s > std::numeric_limits<UtcSeconds>::max()) return std::numeric_limits<UtcSeconds>::max();
  return static_cast<UtcSeconds>(s);
}

}  // namespace

// Gives days since 1970-01-01, so DaysFromCivil(1970, 1, 1) is 0. An out-of-range day simply adds
// days.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Carry months into years, then Howard Hinnant's days_from_civil.
  year += FloorDiv(month - 1, 12);
  // This brings month into 1 to 12; for example, month 0 of 1970 becomes month 12 of 1969.
  month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
  // Counting years from March puts the leap day at the year's end.
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

int64_t LocalSecondsOf(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
         int64_t{t.minute} * 60 + t.second;
}

LocalTime LocalTimeOfSeconds(int64_t s) {
  int64_t days = FloorDiv(s, 86400);
  // FloorDiv keeps rem in 0 to 86399, so s = -1 gives 23:59:59 on 1969-12-31.
  int64_t rem = s - days * 86400;
  LocalTime t;
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  // Sunday is 0. A negative remainder is shifted, so days = -5 gives 6.
  int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  t.day_of_week = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the +1.
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

Result<std::unique_ptr<IcuTimeZone>> IcuTimeZone::Create(std::string_view id) {
  icu::UnicodeString uid = icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())));
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(uid));
  icu::UnicodeString got;
  tz->getID(got);
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get());
  // ICU returns the unknown zone rather than null for an ID it does not know. A zone that is not a
  // BasicTimeZone is refused, since FromLocal needs its transitions.
  if (id.empty() || got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID) || basic == nullptr) {
    return Status::InvalidArgument("unknown time zone \"" + std::string(id) + "\"");
  }
  auto impl = std::make_unique<Impl>();
  // This is the same object; ownership moves to the pointer of the derived type.
  tz.release();
  impl->zone.reset(basic);
  return std::unique_ptr<IcuTimeZone>(new IcuTimeZone(std::string(id), std::move(impl)));
}

IcuTimeZone::IcuTimeZone(std::string id, std::unique_ptr<Impl> impl)
    : id_(std::move(id)), impl_(std::move(impl)) {}

IcuTimeZone::~IcuTimeZone() = default;

LocalTime IcuTimeZone::ToLocal(UtcSeconds utc) {
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  {
    std::lock_guard lock(mu_);
    // UDate counts milliseconds, as do the offsets, which are divided by 1000 below.
    impl_->zone->getOffset(static_cast<UDate>(utc) * 1000.0, false, raw, dst, status);
  }
  // On failure the time is given as UTC.
  if (U_FAILURE(status)) raw = dst = 0;
  return LocalTimeOfSeconds(int64_t{utc} + (raw + dst) / 1000);
}

UtcSeconds IcuTimeZone::FromLocal(const LocalTime& local) {
  const int64_t wanted = LocalSecondsOf(local);
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  std::lock_guard lock(mu_);
  // Ambiguous times take the offset before the change (the earlier instant); skipped times are
  // first read with that offset too, which lands after the gap, and then moved to its start.
  impl_->zone->getOffsetFromLocal(static_cast<UDate>(wanted) * 1000.0, UCAL_TZ_LOCAL_FORMER,
                                  UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  // On failure the local time is taken as UTC.
  if (U_FAILURE(status)) return ClampToUtc(wanted);
  int64_t utc = wanted - (raw + dst) / 1000;
  int32_t raw2 = 0;
  int32_t dst2 = 0;
  impl_->zone->getOffset(static_cast<UDate>(utc) * 1000.0, false, raw2, dst2, status);
  // A round trip that misses the wanted local time means the time lies in a skipped gap.
  if (U_SUCCESS(status) && utc + (raw2 + dst2) / 1000 != wanted) {
    icu::TimeZoneTransition tr;
    if (impl_->zone->getPreviousTransition(static_cast<UDate>(utc) * 1000.0, true, tr)) {
      utc = static_cast<int64_t>(tr.getTime() / 1000.0);
    }
  }
  return ClampToUtc(utc);
}

}  // namespace platform
