// A time zone by its identifier ("Europe/Berlin", "America/New_York", "UTC") with the rules of
// the host's zone database (tzdata, read through Abseil's CCTZ): the device's local time, and
// the zone tests use to check day and month boundaries across daylight-saving changes without
// touching the process's TZ.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/result.h"

namespace platform {

class TzdbTimeZone : public TimeZone {
 public:
  // InvalidArgument for an identifier the zone database does not know.
  static Result<std::unique_ptr<TzdbTimeZone>> Create(std::string_view id);
  ~TzdbTimeZone() override;

  LocalTime ToLocal(UtcSeconds utc) override;
  UtcSeconds FromLocal(const LocalTime& local) override;
  const char* Id() const override { return id_.c_str(); }

 private:
  struct Impl;
  TzdbTimeZone(std::string id, std::unique_ptr<Impl> impl);

  std::string id_;
  std::unique_ptr<Impl> impl_;  // immutable once loaded: lookups need no lock
};

// Calendar arithmetic shared by the zones: days since 1970-01-01 of a proleptic Gregorian date
// (month and day may be out of range and are carried over), and the inverse.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// Local seconds since the epoch of a broken-down time (fields normalised as DaysFromCivil does).
int64_t LocalSecondsOf(const LocalTime& t);
LocalTime LocalTimeOfSeconds(int64_t local_seconds);

}  // namespace platform
