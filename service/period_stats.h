// The figures of the four periods (day, week, billing month, session): the local-day buckets of
// the last week rebuilt from the history file, today's live traffic, the month's traffic, the
// inclusive data and the costs with their online charges.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/history_file.h"
#include "common/tariff.h"
#include "platform/core/clock.h"

namespace service {

// One local day (or the older days of bucket 0) of traffic.
struct DayBucket {
  uint32_t received = 0;
  uint32_t sent = 0;
  uint32_t Bytes() const { return received + sent; }
};

// What ComputeFigures derives each second.
struct Figures {
  platform::UtcSeconds month_start = 0;
  uint32_t month_traffic = 0;
  int64_t inclusive = 0;       // bytes of the tariff's inclusive data
  uint32_t day_inclusive = 0;  // today's share of it
  uint32_t today_traffic = 0;
  int first_month_bucket = 0;  // buckets first_month_bucket..7 lie in the billing month
};

struct PeriodFigure {
  uint32_t traffic = 0;
  double cost = 0;
};

// Periods as the data request and the pop-up number them; any other number is the session.
enum PeriodNumber : uint32_t {
  kPeriodDay = 0,
  kPeriodWeek = 1,
  kPeriodMonth = 2,
  kPeriodSession = 3
};

inline constexpr int kBucketCount = 8;  // bucket 0: older days; 1..7 one day each, 7 = today

// The day buckets and today's flushed totals. The zone must outlive the object. Service thread.
class PeriodStats {
 public:
  explicit PeriodStats(platform::TimeZone& zone) : zone_(zone) {}

  // Forget the last day so the next day check rebuilds the buckets.
  void ForceRescan() {
    last_day_start_ = 0;
    ++revision_;
  }
  // True when `now` lies in another local day than the last check (or a rescan is forced).
  bool DayChanged(platform::UtcSeconds now) const;
  // Rebuilds the buckets from the profile's history (without the pending hour) and remembers
  // today as the last checked day. Each record counts in the bucket of its own time, whatever
  // order the file has.
  void Rescan(platform::UtcSeconds now, int payment_day, common::HistoryReader reader);
  // A record of the active profile that is not in the file the last rescan read (a flush wrote
  // it since, or it waits to be written): into the bucket of its time, like a rescanned one.
  // Ignored before the first rescan and outside the buckets' days.
  void AddRecord(const common::HistoryRecord& record);
  // Today's bucket = the flushed totals + the hour in progress of the current key.
  void SetLive(uint32_t received, uint32_t sent);

  Figures Compute(platform::UtcSeconds now, int payment_day, const common::Tariff& tariff) const;
  // Traffic and cost of a period; `session_bytes` is the current key's session traffic and
  // `session_hours` the hours the session has been online.
  PeriodFigure ForPeriod(uint32_t period, const Figures& figures, const common::Tariff& tariff,
                         uint32_t session_bytes, uint32_t session_hours) const;

  const DayBucket& bucket(int i) const { return buckets_[i]; }
  uint32_t record_count(int i) const { return counts_[i]; }
  uint32_t extra_days() const {
    return older_days_.empty() ? 0 : static_cast<uint32_t>(older_days_.size() - 1);
  }
  platform::UtcSeconds last_day_start() const { return last_day_start_; }
  // Grows with every change of the buckets from the history (a rescan, a record added), so
  // that figures computed from them can tell they are still current.
  uint64_t revision() const { return revision_; }

 private:
  platform::UtcSeconds NextLocalDay(platform::UtcSeconds t) const;

  // The calendar of one local day and payment day: the same for every second of the day, so
  // computed once a day, not at every tick.
  struct Calendar {
    platform::UtcSeconds today = 0;
    int payment_day = 0;
    platform::UtcSeconds month_start = 0;
    uint32_t month_days = 0;
  };
  const Calendar& CalendarOf(platform::UtcSeconds now, int payment_day) const;
  // True when `now` lies in the local day of the last rescan.
  bool InLastDay(platform::UtcSeconds now) const;

  platform::TimeZone& zone_;
  platform::UtcSeconds last_day_start_ = 0;
  platform::UtcSeconds next_day_start_ = 0;  // the local midnight after last_day_start_
  mutable Calendar calendar_;
  std::array<DayBucket, kBucketCount> buckets_{};
  std::array<uint32_t, kBucketCount> counts_{};
  // The boundaries of the last rescan: bucket i holds [bounds_[i], bounds_[i + 1]).
  std::array<platform::UtcSeconds, kBucketCount + 1> bounds_{};
  // The local days of bucket 0 that have records, sorted, and the last one looked up.
  std::vector<platform::UtcSeconds> older_days_;
  std::pair<platform::UtcSeconds, platform::UtcSeconds> older_day_{0, 0};
  DayBucket flushed_today_;
  uint64_t revision_ = 0;
};

// The figures shown beside the periods.
enum class InclusiveState { kNone, kDepleted, kLeft };
struct InclusiveLeft {
  InclusiveState state = InclusiveState::kNone;
  int64_t bytes = 0;  // for kLeft
};
InclusiveLeft InclusiveLeftOf(const Figures& figures);
// A percentage figure that may also be "none" or "depleted".
struct Percent {
  enum Kind { kNone, kDepleted, kValue } kind = kNone;
  uint32_t value = 0;  // for kValue
  bool operator==(const Percent&) const = default;
};
// Today's traffic as a share of today's inclusive data.
Percent DayInclusivePercent(const Figures& figures);
// How full the session's current data block is; kNone without block rounding.
Percent BlockUsagePercent(const common::Tariff& tariff, uint32_t session_bytes);

}  // namespace service
