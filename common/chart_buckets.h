// The figures of the main application's chart: traffic and cost per hour of a day, per day of a
// billing month or per billing month of a year, built from a stream of history records, and the
// rules the chart control draws them by (scale, axis values, bar labels). No window here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "common/tariff.h"
#include "platform/core/clock.h"
#include "platform/core/locale.h"

namespace common {

class LocalizationTable;

// Gives the next record in file order; false after the last.
using RecordSource = std::function<bool(HistoryRecord*)>;

// Records that can be read more than once: `next` gives them in file order, `rewind` starts again
// from the first with the same records (a history file as it was when opened, then its pending
// hour).
struct RecordReplay {
  RecordSource next;
  std::function<void()> rewind;
};

// The records of [from, to) in time order, whatever order the file holds them in (a record stamped
// in the future, or one older than the record before it, counts at its own time; records of the
// same hour keep their file order), and the earliest record at or after `to`: the one a file in
// time order would give after the range, which ends the session that runs into it.
struct RangeRecords {
  std::vector<HistoryRecord> records;
  std::optional<HistoryRecord> next;
};
RangeRecords RecordsInRange(const RecordSource& records, platform::UtcSeconds from,
                            platform::UtcSeconds to);

enum class ChartPeriod : int { kHours = 0, kDays = 1, kMonths = 2 };

// One bar: traffic (first = received, second = sent, bytes) or money (first = online cost,
// second = traffic cost, thousandths of the currency unit, truncated).
struct ChartBucket {
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator==(const ChartBucket&) const = default;
};

inline constexpr int kChartBuckets = 32;
inline constexpr uint32_t kTrafficScaleMinimum = 20480;
inline constexpr uint32_t kMoneyScaleMinimum = 5000;

struct ChartQuery {
  ChartPeriod period = ChartPeriod::kDays;
  bool money = false;
  platform::UtcSeconds date = 0;  // the chart date (any instant of that local day)
  int payment_day = 1;
  Tariff tariff;
};

// What the chart control is given: the bars, how they are labelled, and the limit line.
struct ChartData {
  std::array<ChartBucket, kChartBuckets> buckets{};
  int count = 0;
  int first_label = 1;  // bar i reads ((first_label - 1 + i) mod modulus) + 1
  int modulus = 24;
  bool hourly = false;
  bool money = false;
  uint32_t limit = 0;  // 0: no limit line
  // For the title: the instant whose date or month the title names, and the chart's year.
  platform::UtcSeconds title_time = 0;
  int year = 1970;
};

// Reads every record from `records` once and builds the bars of the query.
ChartData BuildChart(const ChartQuery& query, platform::TimeZone& zone,
                     const RecordSource& records);

// "Hourly traffic for 3/10/2026", "Daily costs for Mar 2026", "Monthly traffic for year 2026",
// translated through `table` (may be null).
std::string ChartTitle(const ChartQuery& query, const ChartData& data, platform::TimeZone& zone,
                       platform::Locale& locale, const LocalizationTable* table);

// The scale maximum after new data: the largest of the limit and every bar's total, plus a
// tenth, at least the mode's minimum; without `force` a scale never shrinks.
uint32_t ChartScaleMaximum(const ChartData& data, uint32_t current, bool force);

// The axis unit: megabytes from a scale maximum of 1 MB on, else kilobytes (traffic only).
bool ChartAxisInMegabytes(uint32_t scale_maximum);

// An axis value as "%.2f" cut to at most four characters: 123.45 -> "123", 12.34 -> "12.3",
// 1234.56 -> "1234", 5 -> "5.00".
std::string AxisValueText(double value);

// The label number of bar i and whether bar i carries a label at all (every ((n + 11) / 12)th).
int BarLabelNumber(const ChartData& data, int i);
bool BarHasLabel(int bar_count, int i);

}  // namespace common
