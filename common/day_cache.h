// The local day of a stream of times in (mostly) rising order, with the zone asked only when a
// time leaves the day it asked about last. Walks over years of hourly records ask it 24 times per
// zone lookup instead of once per record.
#pragma once

#include "common/calendar.h"
#include "platform/core/clock.h"

namespace common {

class DayCache {
 public:
  explicit DayCache(platform::TimeZone& zone) : zone_(zone) {}

  // The local midnight of t's day.
  platform::UtcSeconds DayStart(platform::UtcSeconds t) {
    if (!valid_ || t < start_ || t >= end_) Load(t);
    return start_;
  }
  // The local date of the day last asked about (valid after DayStart).
  const platform::LocalTime& date() const { return date_; }
  // The start of the following day.
  platform::UtcSeconds DayEnd() const { return end_; }

 private:
  void Load(platform::UtcSeconds t) {
    start_ = LocalDayStart(zone_, t);
    date_ = zone_.ToLocal(start_);
    platform::LocalTime next = date_;
    next.hour = next.minute = next.second = 0;
    next.day += 1;
    end_ = zone_.FromLocal(next);
    // A zone whose day does not move on (it cannot happen with real zones) still makes progress.
    if (end_ <= t) end_ = t + 1;
    valid_ = true;
  }

  platform::TimeZone& zone_;
  bool valid_ = false;
  platform::UtcSeconds start_ = 0;
  platform::UtcSeconds end_ = 0;
  platform::LocalTime date_;
};

}  // namespace common
