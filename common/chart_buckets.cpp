/*
 * Turns a stream of history records into the chart's bars and the rules the chart is drawn by.
 * BuildChart picks the bar intervals for the period: 24 hours from local midnight, the local days
 * of a billing month, or 12 billing months. It then hands them to one filler: TrafficBars for
 * bytes, or HourlyCosts, DailyCosts or MonthlyCosts for money, each reading the record source
 * once. Money is worked out in doubles and stored as saturated thousandths in the ChartData that
 * the title, scale and label helpers read afterwards. The monthly walk depends on record order, so
 * it takes its records time-sorted from RecordsInRange.
 */
#include "common/chart_buckets.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/c_numeric_locale.h"
#include "common/calendar.h"
#include "common/day_cache.h"
#include "common/localization.h"

namespace common {
namespace {

using platform::UtcSeconds;

constexpr UtcSeconds kHour = 3600;

// Money in thousandths of the currency unit, truncated toward zero and kept in range.
uint32_t Thousandths(double amount) {
  const double value = amount * 1000.0;
  // Written as !(value > 0) so that NaN, zero and negative amounts all give 0 and never reach the
  // cast.
  if (!(value > 0)) return 0;
  // Anything at or past the 32-bit limit clamps to it. For example 1.2345 gives 1234.5 and then
  // 1234, while 5,000,000 gives the limit.
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

uint32_t Saturate(uint64_t value) {
  // For example 5,000,000,000 becomes 4,294,967,295, so the 32-bit values passed to DataCost never
  // wrap.
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// The half-open intervals of the bars: bar i is [bounds[i], bounds[i + 1]).
struct Intervals {
  std::vector<UtcSeconds> bounds;
  // The bar holding t, or -1.
  int Find(UtcSeconds t) const {
    // Fewer than two bounds means there are no bars at all; times before the first bound or at or
    // after the last fall outside every bar.
    if (bounds.size() < 2 || t < bounds.front() || t >= bounds.back()) return -1;
    auto it = std::upper_bound(bounds.begin(), bounds.end(), t);
    // upper_bound finds the first bound greater than t, and the bar is the one just before it.
    // With bounds {0, 3600, 7200}, t = 3600 gives index 2 and so bar 1, and t = 0 gives bar 0.
    return static_cast<int>(it - bounds.begin()) - 1;
  }
};

Intervals HourIntervals(UtcSeconds midnight) {
  Intervals out;
  // 25 bounds at fixed 3600-second steps from the local midnight give 24 bars.
  for (UtcSeconds i = 0; i <= 24; ++i) out.bounds.push_back(midnight + i * kHour);
  return out;
}

// The local days of the billing month [s, e): one bar per local day, so a day of 23 or 25 hours
// is still one bar and the month keeps all its days.
Intervals DayIntervals(platform::TimeZone& zone, UtcSeconds s, UtcSeconds e) {
  Intervals out;
  DayCache days(zone);
  UtcSeconds t = s;
  out.bounds.push_back(s);
  // Stops at e, or once there are kChartBuckets + 1 bounds, so the bars never outnumber the
  // buckets array.
  while (t < e && out.bounds.size() <= static_cast<size_t>(kChartBuckets)) {
    days.DayStart(t);
    // DayStart loads the cache for t, so DayEnd is the following local midnight. It is clamped to
    // e so that the last bar ends at the start of the next billing month.
    t = std::min(days.DayEnd(), e);
    out.bounds.push_back(t);
  }
  return out;
}

Intervals MonthIntervals(platform::TimeZone& zone, int year, int payment_day) {
  platform::LocalTime mid_january;
  mid_january.year = year;
  mid_january.month = 1;
  mid_january.day = 15;
  Intervals out;
  // The first bar is the billing month that holds 15 January of the year. Twelve NextMonthStart
  // steps then give 13 bounds, which make 12 bars.
  UtcSeconds b = BillingMonthStart(zone, zone.FromLocal(mid_january), payment_day);
  out.bounds.push_back(b);
  for (int k = 0; k < 12; ++k) {
    b = NextMonthStart(zone, b, payment_day);
    out.bounds.push_back(b);
  }
  return out;
}

void TrafficBars(const Intervals& bars, const RecordSource& records, ChartData* data) {
  HistoryRecord r;
  while (records(&r)) {
    const int i = bars.Find(r.time);
    // Each record only adds to its own bar, so record order does not matter here.
    if (i < 0) continue;
    data->buckets[i].first += r.received;
    data->buckets[i].second += r.sent;
  }
}

// Widened to 64 bits before the sum, so received + sent cannot wrap.
uint64_t Traffic(const HistoryRecord& r) { return uint64_t{r.received} + r.sent; }

double Cost(const Tariff& tariff, uint64_t n, uint64_t month_total) {
  return DataCost(tariff, Saturate(n), Saturate(month_total));
}

void DailyCosts(const Intervals& bars, const Tariff& tariff, const RecordSource& records,
                ChartData* data) {
  std::array<uint64_t, kChartBuckets> traffic{};
  std::array<uint32_t, kChartBuckets> count{};
  HistoryRecord r;
  while (records(&r)) {
    const int i = bars.Find(r.time);
    if (i < 0) continue;
    traffic[i] += Traffic(r);
    // Counts records per day, which the per-hour online charge multiplies by.
    ++count[i];
  }
  uint64_t month_total = 0;
  for (int i = 0; i < data->count; ++i) {
    // A day without traffic gets no bar at all, and that includes its online charge.
    if (traffic[i] == 0) continue;
    month_total += traffic[i];
    // month_total runs in bar order, so each day is priced with the month's traffic up to and
    // including that day. Days of 10 and 20 bytes give Cost(10, 10) and then Cost(20, 30).
    data->buckets[i].second = Thousandths(Cost(tariff, traffic[i], month_total));
    double online = 0;
    if (tariff.online_mode == kOnlineChargePerDay) online = tariff.online_price;
    if (tariff.online_mode == kOnlineChargePerHour) online = tariff.online_price * count[i];
    data->buckets[i].first = Thousandths(online);
  }
}

void HourlyCosts(const Intervals& bars, UtcSeconds month_start, const Tariff& tariff,
                 const RecordSource& records, ChartData* data) {
  // The first bound is the local midnight of the chart's day.
  const UtcSeconds midnight = bars.bounds.front();
  std::array<uint64_t, kChartBuckets> traffic{};
  uint64_t before = 0;  // the billing month's traffic before the chart's day
  HistoryRecord r;
  while (records(&r)) {
    // Traffic earlier in the billing month draws no bar of its own but starts the running total,
    // so the day's hours are priced with the month's earlier volume behind them.
    if (r.time >= month_start && r.time < midnight) {
      before += Traffic(r);
      continue;
    }
    const int i = bars.Find(r.time);
    if (i >= 0) traffic[i] += Traffic(r);
  }
  uint64_t cumulative = before;
  // A per-day online charge is not shown on hourly bars; only the per-hour price is.
  const double online = tariff.online_mode == kOnlineChargePerHour ? tariff.online_price : 0.0;
  for (int i = 0; i < data->count; ++i) {
    if (traffic[i] == 0) continue;
    cumulative += traffic[i];
    data->buckets[i].second = Thousandths(Cost(tariff, traffic[i], cumulative));
    data->buckets[i].first = Thousandths(online);
  }
}

// The monthly cost walk: sessions (gaps of more than an hour) and, with hourly rounding, every
// record are rounded up to whole data blocks; a month's bar is its payment with online charges
// and its data beyond the inclusive volume.
void MonthlyCosts(const Intervals& bars, platform::TimeZone& zone, const Tariff& tariff,
                  const RecordSource& records, ChartData* data) {
  const uint64_t block = BlockSize(tariff.block_index);
  const double extra_per_byte = ExtraPricePerByte(tariff);
  const int64_t inclusive = InclusiveBytes(tariff);
  const double payment = tariff.monthly_payment;
  int month = 0;
  // f holds the open month's bytes with rounding, and w holds its money, starting at the monthly
  // payment.
  uint64_t f = 0;
  double w = payment;
  bool first_record = true;
  UtcSeconds previous = 0;
  UtcSeconds charged_day = 0;
  bool charged_any = false;
  DayCache days(zone);

  auto round_up = [&] {
    // Rounds up to the next whole block: with a block of 1024, f = 1500 becomes 2048. A block of 0
    // or 1 leaves f as it is.
    if (block > 1 && f % block != 0) f += block - f % block;
  };
  auto close_month = [&] {
    // A month without traffic draws no bar, not even its payment.
    if (f > 0) {
      data->buckets[month].first = Thousandths(w);
      // Only bytes beyond the inclusive volume are charged. Inclusive 1000, f = 1500 and a price
      // of 0.002 per byte give 1.0, which is 1000 thousandths.
      if (static_cast<int64_t>(f) > inclusive) {
        data->buckets[month].second =
            Thousandths(static_cast<double>(static_cast<int64_t>(f) - inclusive) * extra_per_byte);
      }
    }
    // The month moves on even when it drew nothing, so bar indexes stay lined up with the bounds.
    ++month;
    f = 0;
    w = payment;
  };
  // A record in time order: the session check, then the months it closes.
  auto next_record = [&](const HistoryRecord& r) {
    // The rounding closes the session that ended with the previous record, and it runs before the
    // month check, so the rounded bytes count to the month the session ran in. On the first record
    // f is 0 and nothing changes.
    if (tariff.hourly_rounding != 0 || first_record || r.time - previous > kHour) round_up();
    first_record = false;
    previous = r.time;
    while (month < 12 && r.time >= bars.bounds[month + 1]) close_month();
  };

  // Sessions and month closing both assume rising times, which is why the records come
  // time-sorted.
  const RangeRecords year = RecordsInRange(records, bars.bounds.front(), bars.bounds.back());
  for (const HistoryRecord& r : year.records) {
    next_record(r);
    // The bytes are added after next_record, so they go to the month that holds the record's time.
    f += Traffic(r);
    if (tariff.online_price != 0) {
      if (tariff.online_mode == kOnlineChargePerHour) {
        w += tariff.online_price;
      } else if (tariff.online_mode == kOnlineChargePerDay) {
        const UtcSeconds day = days.DayStart(r.time);
        // charged_any keeps the first record's day from being mistaken for an already charged day
        // while charged_day is still 0.
        if (!charged_any || day != charged_day) {
          w += tariff.online_price;
          charged_day = day;
          charged_any = true;
        }
      }
    }
  }
  // The record after the year closes the months as the end of data would, except that a session
  // running on into it is not rounded here.
  if (year.next) {
    // Its time is at or past the last bound, so every month still open is closed.
    next_record(*year.next);
  } else {
    round_up();
    // With no later record, only the open month is closed; the months after it keep zero bars.
    close_month();
  }
}

}  // namespace

RangeRecords RecordsInRange(const RecordSource& records, UtcSeconds from, UtcSeconds to) {
  RangeRecords out;
  // Room for a record per hour of the range (more than a million only in address space: pages
  // not written are not taken), so the list is not copied as it grows.
  if (to > from) out.records.reserve(std::min<size_t>((to - from) / kHour + 1, size_t{1} << 20));
  HistoryRecord r;
  while (records(&r)) {
    // Records before the range are skipped, while those after it only compete to be next.
    if (r.time < from) continue;
    if (r.time < to) {
      out.records.push_back(r);
    } else if (!out.next || r.time < out.next->time) {
      // The strict < keeps the first record read among later ones with the same time.
      out.next = r;
    }
  }
  auto by_time = [](const HistoryRecord& a, const HistoryRecord& b) { return a.time < b.time; };
  // The sort is skipped when the records are already in order, as in a file appended in time
  // order.
  if (!std::is_sorted(out.records.begin(), out.records.end(), by_time)) {
    // Stable, so records with equal times keep their file order.
    std::stable_sort(out.records.begin(), out.records.end(), by_time);
  }
  return out;
}

ChartData BuildChart(const ChartQuery& query, platform::TimeZone& zone,
                     const RecordSource& records) {
  ChartData data;
  data.money = query.money;
  const platform::LocalTime date = zone.ToLocal(query.date);
  // The local year of the query date, which the monthly bars and the monthly title use.
  data.year = date.year;
  switch (query.period) {
    case ChartPeriod::kHours: {
      const UtcSeconds midnight = LocalDayStart(zone, query.date);
      const Intervals bars = HourIntervals(midnight);
      data.count = 24;
      // With modulus 24, bar i is labelled i + 1.
      data.first_label = 1;
      data.modulus = 24;
      data.hourly = true;
      data.title_time = query.date;
      if (query.money) {
        // The billing month that holds the chart's day is where HourlyCosts starts counting the
        // month's traffic.
        HourlyCosts(bars, BillingMonthStart(zone, query.date, query.payment_day), query.tariff,
                    records, &data);
      } else {
        TrafficBars(bars, records, &data);
      }
      break;
    }
    case ChartPeriod::kDays: {
      const UtcSeconds s = BillingMonthStart(zone, query.date, query.payment_day);
      const UtcSeconds e = NextMonthStart(zone, s, query.payment_day);
      const Intervals bars = DayIntervals(zone, s, e);
      const platform::LocalTime start = zone.ToLocal(s);
      // DayIntervals caps the bars at kChartBuckets, so count fits the buckets array.
      data.count = static_cast<int>(bars.bounds.size()) - 1;
      data.first_label = start.day;
      // Labels start at the billing month's first local day and wrap after that calendar month. A
      // start on 25 January gives bar 6 the label 31 and bar 7 the label 1.
      data.modulus = DaysInMonth(start.year, start.month);
      // Starts on days 1 to 15 name the month of s; later starts name the month of the last
      // second. Payment day 20 in March gives an April title.
      data.title_time = start.day < 16 ? s : e - 1;
      if (query.money) {
        DailyCosts(bars, query.tariff, records, &data);
      } else {
        TrafficBars(bars, records, &data);
      }
      break;
    }
    case ChartPeriod::kMonths: {
      const Intervals bars = MonthIntervals(zone, date.year, query.payment_day);
      data.count = 12;
      data.first_label = 1;
      data.modulus = 12;
      data.title_time = query.date;
      if (query.money) {
        MonthlyCosts(bars, zone, query.tariff, records, &data);
      } else {
        data.limit =
            Saturate(static_cast<uint64_t>(std::max<int64_t>(0, InclusiveBytes(query.tariff))));
        TrafficBars(bars, records, &data);
      }
      break;
    }
  }
  return data;
}

std::string ChartTitle(const ChartQuery& query, const ChartData& data, platform::TimeZone& zone,
                       platform::Locale& locale, const LocalizationTable* table) {
  auto format = [&](const char* english) {
    // Without a table the English format is used as it is.
    return table ? table->TranslateFormat(english) : std::string(english);
  };
  char buffer[512];
  const platform::LocalTime when = zone.ToLocal(data.title_time);
  std::string fmt;
  std::string date_text;
  switch (query.period) {
    case ChartPeriod::kHours:
      fmt = format(query.money ? "Hourly costs for %s" : "Hourly traffic for %s");
      date_text = locale.FormatDate(when, "");
      break;
    case ChartPeriod::kDays:
      fmt = format(query.money ? "Daily costs for %s" : "Daily traffic for %s");
      date_text = locale.FormatDate(when, "MMM yyyy");
      break;
    case ChartPeriod::kMonths:
      fmt = format(query.money ? "Monthly costs for year %d" : "Monthly traffic for year %d");
      // The monthly format takes %d with the year, so it returns here instead of sharing the %s
      // call below.
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), data.year);
      return buffer;
  }
  std::snprintf(buffer, sizeof buffer, fmt.c_str(), date_text.c_str());
  return buffer;
}

uint32_t ChartScaleMaximum(const ChartData& data, uint32_t current, bool force) {
  // Starting from the limit keeps the limit line on the scale.
  uint64_t m = data.limit;
  for (int i = 0; i < data.count; ++i) {
    m = std::max<uint64_t>(m, uint64_t{data.buckets[i].first} + data.buckets[i].second);
  }
  if (!force && m < current) return current;
  const uint64_t minimum = data.money ? kMoneyScaleMinimum : kTrafficScaleMinimum;
  // Adds a tenth of headroom, with a floor at the mode's minimum. m = 100000 gives 110000, while
  // traffic with m = 1000 gives 20480.
  return Saturate(std::max<uint64_t>(m + m / 10, minimum));
}

bool ChartAxisInMegabytes(uint32_t scale_maximum) { return scale_maximum >= 1048576; }

std::string AxisValueText(double value) {
  char buffer[64];
  CNumericLocale c_locale;
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  // The cut is 3 characters when the point is at index 3, so the text never ends in a point;
  // otherwise it is 4.
  if (text.size() > 4) text.resize(text[3] == '.' ? 3 : 4);
  return text;
}

int BarLabelNumber(const ChartData& data, int i) {
  // A modulus of zero or less is treated as 1, so the % never divides by zero.
  const int modulus = data.modulus > 0 ? data.modulus : 1;
  return ((data.first_label - 1 + i) % modulus) + 1;
}

// One label every ceil(n / 12) bars: 24 bars label every 2nd, and 31 bars label every 3rd (0, 3, …
// 30).
bool BarHasLabel(int bar_count, int i) { return i % ((bar_count + 11) / 12) == 0; }

}  // namespace common
