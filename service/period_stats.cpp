#include "service/period_stats.h"

#include <algorithm>

#include "common/calendar.h"

namespace service {

using platform::UtcSeconds;

bool PeriodStats::InLastDay(UtcSeconds now) const {
  // The clock may also have been set back within the day.
  return last_day_start_ != 0 && now >= last_day_start_ && now < next_day_start_;
}

bool PeriodStats::DayChanged(UtcSeconds now) const { return !InLastDay(now); }

const PeriodStats::Calendar& PeriodStats::CalendarOf(UtcSeconds now, int payment_day) const {
  UtcSeconds today = InLastDay(now) ? last_day_start_ : common::LocalDayStart(zone_, now);
  if (calendar_.today != today || calendar_.payment_day != payment_day) {
    calendar_.today = today;
    calendar_.payment_day = payment_day;
    calendar_.month_start = common::BillingMonthStart(zone_, now, payment_day);
    UtcSeconds next = common::NextMonthStart(zone_, calendar_.month_start, payment_day);
    calendar_.month_days = common::DaysBetween(calendar_.month_start, next);
  }
  return calendar_;
}

UtcSeconds PeriodStats::NextLocalDay(UtcSeconds t) const {
  // A day and a half after the start of t's day lands inside the next day whatever the
  // daylight-saving change did to the length of this one.
  return common::LocalDayStart(zone_, common::LocalDayStart(zone_, t) + 129600);
}

void PeriodStats::Rescan(UtcSeconds now, int payment_day, common::HistoryReader reader) {
  UtcSeconds today = common::LocalDayStart(zone_, now);
  UtcSeconds month = common::BillingMonthStart(zone_, now, payment_day);
  // Each bucket is a real local day: across a daylight-saving change a day is 23 or 25 hours,
  // so the boundaries are the local midnights, found from the middle of each day.
  for (int i = 1; i < 7; ++i) {
    bounds_[i] = common::LocalDayStart(zone_, today - (7 - i) * common::kSecondsPerDay + 43200);
  }
  bounds_[7] = today;
  bounds_[8] = NextLocalDay(today);
  bounds_[0] = month < bounds_[1] ? month : bounds_[1];

  buckets_ = {};
  counts_ = {};
  flushed_today_ = {};
  older_days_.clear();
  older_day_ = {0, 0};
  last_day_start_ = today;
  next_day_start_ = bounds_[8];
  ++revision_;
  // Every record goes to the day its time names, wherever it stands in the file: a record
  // written while the clock was set ahead, or bytes that are not records at all, hide nothing
  // that follows them. Records before the first boundary or after today count nowhere.
  common::HistoryRecord record;
  while (reader.ReadRecord(&record)) AddRecord(record);
}

void PeriodStats::AddRecord(const common::HistoryRecord& record) {
  if (last_day_start_ == 0) return;  // no buckets yet: the first rescan reads the record
  const UtcSeconds t = record.time;
  if (t < bounds_[0] || t >= bounds_[8]) return;
  int j = 7;
  while (t < bounds_[j]) --j;
  if (j == 0) {
    // The per-day online charge of the older days counts each local day with records once.
    if (t < older_day_.first || t >= older_day_.second) {
      UtcSeconds start = common::LocalDayStart(zone_, t);
      older_day_ = {start, NextLocalDay(start)};
      auto it = std::lower_bound(older_days_.begin(), older_days_.end(), start);
      if (it == older_days_.end() || *it != start) older_days_.insert(it, start);
    }
  }
  ++counts_[j];
  ++revision_;
  DayBucket& bucket = j == 7 ? flushed_today_ : buckets_[j];
  bucket.received += record.received;
  bucket.sent += record.sent;
  if (j == 7) buckets_[7] = flushed_today_;  // SetLive adds the hour in progress
}

void PeriodStats::SetLive(uint32_t received, uint32_t sent) {
  buckets_[7].received = flushed_today_.received + received;
  buckets_[7].sent = flushed_today_.sent + sent;
}

Figures PeriodStats::Compute(UtcSeconds now, int payment_day, const common::Tariff& tariff) const {
  Figures f;
  const Calendar& calendar = CalendarOf(now, payment_day);
  const UtcSeconds today = calendar.today;
  f.month_start = calendar.month_start;
  uint32_t days_in = today > f.month_start ? common::DaysBetween(f.month_start, today) : 0;
  f.first_month_bucket = days_in < 7 ? 7 - static_cast<int>(days_in) : 0;
  for (int i = f.first_month_bucket; i < kBucketCount; ++i) f.month_traffic += buckets_[i].Bytes();
  f.inclusive = common::InclusiveBytes(tariff);
  const uint32_t month_days = calendar.month_days;
  f.day_inclusive = month_days == 0 ? 0 : static_cast<uint32_t>(f.inclusive / month_days);
  f.today_traffic = buckets_[7].Bytes();
  return f;
}

PeriodFigure PeriodStats::ForPeriod(uint32_t period, const Figures& f, const common::Tariff& tariff,
                                    uint32_t session_bytes, uint32_t session_hours) const {
  const double p = tariff.online_price;
  const int32_t mode = tariff.online_mode;
  // The online charge of one bucket that had traffic.
  auto bucket_charge = [&](int i) {
    if (buckets_[i].Bytes() == 0) return 0.0;
    if (mode == common::kOnlineChargePerDay) return p;
    if (mode == common::kOnlineChargePerHour) return counts_[i] * p;
    return 0.0;
  };
  PeriodFigure out;
  switch (period) {
    case kPeriodDay:
      out.traffic = f.today_traffic;
      out.cost = common::DataCost(tariff, out.traffic, f.month_traffic) + bucket_charge(7);
      break;
    case kPeriodWeek: {
      double charge = 0;
      for (int i = 1; i < kBucketCount; ++i) {
        out.traffic += buckets_[i].Bytes();
        charge += bucket_charge(i);
      }
      out.cost = common::DataCost(tariff, out.traffic, f.month_traffic) + charge;
      break;
    }
    case kPeriodMonth: {
      out.traffic = f.month_traffic;
      double charge = 0;
      for (int i = f.first_month_bucket; i < kBucketCount; ++i) charge += bucket_charge(i);
      if (mode == common::kOnlineChargePerDay) charge += extra_days() * p;
      out.cost = common::DataCost(tariff, out.traffic, out.traffic) + charge;
      break;
    }
    default:
      out.traffic = session_bytes;
      out.cost = common::DataCost(tariff, out.traffic, f.month_traffic);
      if (mode == common::kOnlineChargePerHour) out.cost += session_hours * p;
      break;
  }
  return out;
}

InclusiveLeft InclusiveLeftOf(const Figures& f) {
  if (f.inclusive == 0) return {InclusiveState::kNone, 0};
  if (f.inclusive <= static_cast<int64_t>(f.month_traffic)) return {InclusiveState::kDepleted, 0};
  return {InclusiveState::kLeft, f.inclusive - f.month_traffic};
}

Percent DayInclusivePercent(const Figures& f) {
  if (f.day_inclusive == 0) return {Percent::kNone, 0};
  if (f.today_traffic < f.day_inclusive) {
    return {Percent::kValue, f.today_traffic * 100u / f.day_inclusive};
  }
  return {Percent::kDepleted, 0};
}

Percent BlockUsagePercent(const common::Tariff& tariff, uint32_t session_bytes) {
  if (tariff.block_index == 0) return {Percent::kNone, 0};
  uint32_t block = common::BlockSize(tariff.block_index);
  return {Percent::kValue, (session_bytes % block) * 100u / block};
}

}  // namespace service
