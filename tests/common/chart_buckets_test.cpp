#include "common/chart_buckets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/common/records_fixture.h"

namespace common {
namespace {

using platform::UtcSeconds;

constexpr uint32_t kKB = 1024;

class ChartTest : public testing::RecordsTest {
 protected:
  ChartData Build(ChartPeriod period, bool money, UtcSeconds date,
                  const std::vector<HistoryRecord>& records) {
    query_.period = period;
    query_.money = money;
    query_.date = date;
    return BuildChart(query_, *zone_, Source(records));
  }

  ChartQuery query_;
};

TEST_F(ChartTest, DailyBarsFollowThePaymentDay) {
  struct Case {
    const char* what;
    int payment_day;
    UtcSeconds date;
    int count;
    int first_label;
    int modulus;
    const char* title;
  };
  const Case kCases[] = {
      // 28 February is too short for day 31: the month runs from 1 March to 31 March.
      {"day 31 on 10 March", 31, Local(2026, 3, 10, 12), 30, 1, 31, "Daily traffic for Mar 2026"},
      // From 15 December: the title names December, the bars read 15..31, 1..14.
      {"day 15 on 14 January", 15, Local(2026, 1, 14, 9), 31, 15, 31, "Daily traffic for Dec 2025"},
      {"day 20: named by its end", 20, Local(2026, 2, 25), 28, 20, 28,
       "Daily traffic for Mar 2026"},
      // The days of a month with a daylight-saving change are still whole local days.
      {"March with its 23-hour day", 1, Local(2026, 3, 29, 12), 31, 1, 31,
       "Daily traffic for Mar 2026"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    query_.payment_day = c.payment_day;
    const ChartData data = Build(ChartPeriod::kDays, false, c.date, {});
    EXPECT_EQ(data.count, c.count);
    EXPECT_EQ(data.first_label, c.first_label);
    EXPECT_EQ(data.modulus, c.modulus);
    EXPECT_EQ(ChartTitle(query_, data, *zone_, locale_, nullptr), c.title);
  }
  query_.payment_day = 15;
  const ChartData january = Build(ChartPeriod::kDays, false, Local(2026, 1, 14), {});
  std::vector<int> labels;
  for (int i = 0; i < january.count; ++i) labels.push_back(BarLabelNumber(january, i));
  EXPECT_EQ(labels.front(), 15);
  EXPECT_EQ(labels[16], 31);
  EXPECT_EQ(labels[17], 1);
  EXPECT_EQ(labels.back(), 14);
}

TEST_F(ChartTest, TrafficGoesToTheBarOfItsLocalHourDayOrMonth) {
  query_.payment_day = 1;
  query_.tariff.inclusive_mb = 1.5;
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 28, 23), 100, 1},  // before the chart's day
      {Local(2026, 3, 29, 0), 10, 2},
      {Local(2026, 3, 29, 4), 20, 3},  // 4:00 summer time: the fourth hour after midnight
      {Local(2026, 3, 30, 0), 40, 4},
      {Local(2026, 4, 1, 0), 80, 5},
  };
  const ChartData hours = Build(ChartPeriod::kHours, false, Local(2026, 3, 29, 15), records);
  EXPECT_EQ(hours.buckets[0], (ChartBucket{10, 2}));
  EXPECT_EQ(hours.buckets[3], (ChartBucket{20, 3}));
  EXPECT_EQ(hours.buckets[23], (ChartBucket{40, 4}));  // 24 fixed hours reach into the next day
  const ChartData days = Build(ChartPeriod::kDays, false, Local(2026, 3, 29), records);
  EXPECT_EQ(days.buckets[27], (ChartBucket{100, 1}));
  EXPECT_EQ(days.buckets[28], (ChartBucket{30, 5}));
  EXPECT_EQ(days.buckets[29], (ChartBucket{40, 4}));
  EXPECT_EQ(days.buckets[30], (ChartBucket{}));
  const ChartData months = Build(ChartPeriod::kMonths, false, Local(2026, 7, 1), records);
  EXPECT_EQ(months.buckets[2], (ChartBucket{170, 10}));
  EXPECT_EQ(months.buckets[3], (ChartBucket{80, 5}));
  EXPECT_EQ(months.limit, 1572864u);
  EXPECT_EQ(ChartTitle(query_, months, *zone_, locale_, nullptr), "Monthly traffic for year 2026");
}

TEST_F(ChartTest, HourlyCostsCountTheFirstHourOfTheMonthOnce) {
  // 1 MB inclusive for 10.00: the first MB costs 10.00 / MB, the rest 2.00 / MB.
  query_.tariff = Tariff{0, 2.0, 1.0, 10.0, 0.5, kOnlineChargePerHour, 0, 0, "t"};
  query_.payment_day = 5;
  const uint32_t mb = 1048576;
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 4, 23), mb, 0},  // the previous billing month
      {Local(2026, 3, 5, 0), mb / 2, 0},
      {Local(2026, 3, 5, 1), mb, 0},
  };
  const ChartData data = Build(ChartPeriod::kHours, true, Local(2026, 3, 5, 10), records);
  EXPECT_EQ(data.buckets[0], (ChartBucket{500, 5000}));
  EXPECT_EQ(data.buckets[1], (ChartBucket{500, 6000}));  // half inside, half beyond
  EXPECT_EQ(data.buckets[2], (ChartBucket{}));
  // The next day starts with the month's 1.5 MB behind it.
  const ChartData next = Build(ChartPeriod::kHours, true, Local(2026, 3, 6),
                               {records[1], records[2], {Local(2026, 3, 6, 3), mb, 0}});
  EXPECT_EQ(next.buckets[3], (ChartBucket{500, 2000}));
}

TEST_F(ChartTest, DailyCostsChargeOnlineTimePerDayOrPerRecord) {
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 2, 8), 1000, 24},
      {Local(2026, 3, 2, 9), 1000, 24},
      {Local(2026, 3, 4, 9), 0, 0},  // a record without traffic leaves its day empty
  };
  query_.payment_day = 1;
  query_.tariff = Tariff{3, 0.01, 0, 0, 0.25, kOnlineChargePerHour, 0, 0, "t"};  // 0.01 per KB
  ChartData data = Build(ChartPeriod::kDays, true, Local(2026, 3, 10), records);
  EXPECT_EQ(data.buckets[1], (ChartBucket{500, 20}));
  EXPECT_EQ(data.buckets[3], (ChartBucket{}));
  query_.tariff.online_mode = kOnlineChargePerDay;
  data = Build(ChartPeriod::kDays, true, Local(2026, 3, 10), records);
  EXPECT_EQ(data.buckets[1], (ChartBucket{250, 20}));
}

TEST_F(ChartTest, MonthlyCostsRoundSessionsToBlocksAndSkipMonthsWithoutTraffic) {
  // 10 KB blocks, nothing inclusive, 1.00 per KB beyond, 5.00 a month, 0.25 online per day.
  query_.tariff = Tariff{3, 1.0, 0, 5.0, 0.25, kOnlineChargePerDay, 0, 2, "t"};
  query_.payment_day = 1;
  const std::vector<HistoryRecord> records = {
      {Local(2026, 1, 10, 8), 1, 0},
      {Local(2026, 1, 10, 9), 1, 0},   // same session: no rounding between
      {Local(2026, 1, 10, 12), 1, 0},  // after a gap: the first session becomes 10 KB
      {Local(2026, 3, 1, 0), kKB, 0},  // February has no traffic
  };
  const ChartData data = Build(ChartPeriod::kMonths, true, Local(2026, 6, 1), records);
  EXPECT_EQ(data.buckets[0], (ChartBucket{5250, 20000}));  // two blocks, one day online
  EXPECT_EQ(data.buckets[1], (ChartBucket{}));
  EXPECT_EQ(data.buckets[2], (ChartBucket{5250, 10000}));  // rounded at the end of data
  EXPECT_EQ(ChartTitle(query_, data, *zone_, locale_, nullptr), "Monthly costs for year 2026");
  // Hourly rounding rounds every record.
  query_.tariff.hourly_rounding = 1;
  const ChartData hourly = Build(ChartPeriod::kMonths, true, Local(2026, 6, 1), records);
  EXPECT_EQ(hourly.buckets[0].second, 30000u);
}

TEST_F(ChartTest, MonthlyCostsCountEachRecordInItsOwnMonthWhateverStandsBeforeIt) {
  // 1.00 per KB, nothing inclusive, 5.00 a month, no rounding; a record stamped 40 days ahead
  // (in the next year) stands between older ones.
  query_.tariff = Tariff{3, 1.0, 0, 5.0, 0, kOnlineChargeNone, 0, 0, "t"};
  query_.payment_day = 1;
  const UtcSeconds now = Local(2025, 12, 15, 3);
  const std::vector<HistoryRecord> records = {
      {now - 5 * 3600, kKB, 0},
      {now + 40 * 86400, 2 * kKB, 0},
      {now - 3600, 3 * kKB, 0},
      {now, 4 * kKB, 0},
  };
  const struct {
    UtcSeconds date;
    int month;
    ChartBucket bar;
  } kCases[] = {
      {now, 11, {5000, 8000}},
      {now + 40 * 86400, 0, {5000, 2000}},
  };
  for (const auto& c : kCases) {
    const ChartData data = Build(ChartPeriod::kMonths, true, c.date, records);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(data.buckets[i], i == c.month ? c.bar : ChartBucket{}) << data.year << " " << i;
    }
  }
}

TEST(ChartScaleTest, ScaleAxisUnitAndValueTexts) {
  ChartData money;
  money.money = true;
  money.count = 2;
  money.buckets[1] = {400, 2000};  // 2.40
  EXPECT_EQ(ChartScaleMaximum(money, 102400, true), kMoneyScaleMinimum);
  ChartData traffic;
  traffic.count = 1;
  traffic.buckets[0] = {900000, 100000};
  EXPECT_EQ(ChartScaleMaximum(traffic, 0, true), 1100000u);
  EXPECT_EQ(ChartScaleMaximum(traffic, 2000000, false), 2000000u);  // never shrinks unforced
  traffic.limit = 2000000;
  EXPECT_EQ(ChartScaleMaximum(traffic, 0, true), 2200000u);
  traffic.limit = 0xFFFFFFFFu;
  EXPECT_EQ(ChartScaleMaximum(traffic, 0, true), 0xFFFFFFFFu);
  EXPECT_TRUE(ChartAxisInMegabytes(1048576));
  EXPECT_FALSE(ChartAxisInMegabytes(1048575));

  const struct {
    double value;
    const char* text;
  } kValues[] = {{123.45, "123"}, {12.34, "12.3"}, {1234.56, "1234"}, {5.0, "5.00"},
                 {0.0, "0.00"},   {9.999, "10.0"}, {99999.0, "9999"}};
  for (const auto& c : kValues) EXPECT_EQ(AxisValueText(c.value), c.text) << c.value;
}

TEST(ChartLabelTest, EveryBarUpToTwelveThenEverySecond) {
  ChartData hours;
  hours.count = 24;
  std::vector<int> labelled;
  for (int i = 0; i < 24; ++i) {
    if (BarHasLabel(24, i)) labelled.push_back(BarLabelNumber(hours, i));
  }
  EXPECT_EQ(labelled, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(BarHasLabel(12, i));
  EXPECT_FALSE(BarHasLabel(31, 1));
  EXPECT_TRUE(BarHasLabel(31, 30));
}

}  // namespace
}  // namespace common
