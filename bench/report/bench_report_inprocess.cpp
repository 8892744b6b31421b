// The report and the chart over ten years of hourly records (87,600): the text export and the
// HTML report as the report page builds them (reading the history file included), and a chart
// refresh (reading, bars, drawing). Beside them, `vnstat --json` over a vnStat database filled
// with the same numbers, so the two can be compared in one run; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/chart_drawing.h"
#include "common/chart_buckets.h"
#include "common/history_file.h"
#include "common/report.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/icu_locale.h"
#include "platform/ui/controls/html_view.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYears = 10;
constexpr int kRecords = kYears * 365 * 24;              // 87,600
constexpr platform::UtcSeconds kFirstHour = 1451606400;  // 2016-01-01 00:00 UTC

uint32_t Received(int i) { return 20000u + static_cast<uint32_t>(i * 7919u % 400000u); }
uint32_t Sent(int i) { return 1000u + static_cast<uint32_t>(i * 104729u % 50000u); }

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/tb_bench_report_XXXXXX";
    dir = mkdtemp(pattern);
    history = dir + "/Tallyband.dat";
    std::string bytes;
    bytes.reserve(kRecords * common::kHistoryRecordSize);
    for (int i = 0; i < kRecords; ++i) {
      unsigned char record[common::kHistoryRecordSize];
      common::EncodeHistoryRecord({kFirstHour + 3600u * i, Received(i), Sent(i)}, record);
      bytes.append(reinterpret_cast<char*>(record), sizeof record);
    }
    std::ofstream(history, std::ios::binary) << bytes;
    zone = std::move(platform::TzdbTimeZone::Create("Europe/Berlin")).value();
    locale = std::move(platform::linux_backend::IcuLocale::Create(
                           platform::linux_backend::LocaleSettings{"en-US", 1252, 0}))
                 .value();
    tariff = common::Tariff{1, 0.49, 50, 9.95, 0.1, common::kOnlineChargePerDay, 0, 2, "bench"};
    query.range =
        common::PrepareReportRange(*zone, kFirstHour + 43200, kFirstHour + 3600u * (kRecords - 1));
    query.tariff = tariff;
    query.payment_day = 15;
  }
  ~Fixture() { fs::remove_all(dir); }

  common::RecordSource Records(common::HistoryReader* reader) const {
    return [reader](common::HistoryRecord* out) { return reader->ReadRecord(out); };
  }

  std::string dir;
  std::string history;
  std::unique_ptr<platform::TzdbTimeZone> zone;
  std::unique_ptr<platform::linux_backend::IcuLocale> locale;
  common::Tariff tariff;
  common::ReportQuery query;
};

Fixture& Data() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_ReportTextExport(benchmark::State& state) {
  Fixture& f = Data();
  size_t bytes = 0;
  for (auto _ : state) {
    common::HistoryReader reader = common::HistoryReader::Open(f.history, std::nullopt);
    const common::Report report = common::BuildReport(f.query, *f.zone, *f.locale, nullptr,
                                                      f.Records(&reader), common::kReportText);
    const std::string out = common::ExportBytes(*f.locale, report.text);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportTextExport)->Unit(benchmark::kMillisecond);

void BM_ReportHtml(benchmark::State& state) {
  Fixture& f = Data();
  size_t bytes = 0;
  for (auto _ : state) {
    common::HistoryReader reader = common::HistoryReader::Open(f.history, std::nullopt);
    const common::Report report = common::BuildReport(f.query, *f.zone, *f.locale, nullptr,
                                                      f.Records(&reader), common::kReportHtml);
    const std::string document = common::ReportHtmlDocument(report.html_body);
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportHtml)->Unit(benchmark::kMillisecond);

// What the report page's view does with a report: lay the document out at the page's width (a
// month, and a year, of the ten years). Arg: days in the range.
void BM_ReportHtmlLayout(benchmark::State& state) {
  Fixture& f = Data();
  common::ReportQuery query = f.query;
  query.range = common::PrepareReportRange(*f.zone, kFirstHour + 86400u * 400,
                                           kFirstHour + 86400u * (400 + state.range(0) - 1));
  common::HistoryReader reader = common::HistoryReader::Open(f.history, std::nullopt);
  const std::string document =
      common::ReportHtmlDocument(common::BuildReport(query, *f.zone, *f.locale, nullptr,
                                                     f.Records(&reader), common::kReportHtml)
                                     .html_body);
  for (auto _ : state) {
    ui::HtmlLayout layout;
    layout.SetSource(document, 240);
    benchmark::DoNotOptimize(layout.height());
  }
  state.counters["bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BM_ReportHtmlLayout)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

// One refresh of the chart page: the whole file read, the bars built, the control drawn
// (236 x 190 pixels, the control on a 240 x 320 screen). Args: period, money.
void BM_ChartRefresh(benchmark::State& state) {
  Fixture& f = Data();
  common::ChartQuery query;
  query.period = static_cast<common::ChartPeriod>(state.range(0));
  query.money = state.range(1) != 0;
  query.date = kFirstHour + 3600u * (kRecords - 200);
  query.payment_day = 15;
  query.tariff = f.tariff;
  app::ChartStyle style;
  style.font = app::ChartFont(style.dpi);
  gfx::Bitmap bitmap(236, 190, gfx::kWhite);
  gfx::DeviceContext dc(&bitmap);
  for (auto _ : state) {
    common::HistoryReader reader = common::HistoryReader::Open(f.history, std::nullopt);
    const common::ChartData data = common::BuildChart(query, *f.zone, f.Records(&reader));
    app::DrawChart(dc, gfx::Rect{0, 0, 236, 190}, data,
                   common::ChartScaleMaximum(data, 102400, true), style);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChartRefresh)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"period", "money"})
    ->Unit(benchmark::kMillisecond);

// A vnStat database with the same hours (and the days, months and years its daemon would keep),
// written through the sqlite3 shell.
std::string MakeVnstatDatabase(const Fixture& f) {
  const std::string dir = f.dir + "/vnstat";
  fs::create_directories(dir);
  std::ofstream(dir + "/vnstat.conf") << "DatabaseDir \"" << dir << "\"\n";
  const std::string sql = dir + "/fill.sql";
  {
    std::ofstream out(sql);
    out << "BEGIN;\n"
           "CREATE TABLE info(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, value TEXT NOT "
           "NULL);\n"
           "INSERT INTO info(name,value) VALUES('btime','4294967295'),('dbversion','1'),"
           "('vnstatversion','2.10');\n"
           "CREATE TABLE interface(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, alias "
           "TEXT, active INTEGER NOT NULL, created DATE NOT NULL, updated DATE NOT NULL, "
           "rxcounter INTEGER NOT NULL, txcounter INTEGER NOT NULL, rxtotal INTEGER NOT NULL, "
           "txtotal INTEGER NOT NULL);\n";
    for (const char* table : {"fiveminute", "hour", "day", "month", "year", "top"}) {
      out << "CREATE TABLE " << table
          << "(id INTEGER PRIMARY KEY, interface INTEGER REFERENCES interface(id) ON DELETE "
             "CASCADE, date DATE NOT NULL, rx INTEGER NOT NULL, tx INTEGER NOT NULL, "
             "CONSTRAINT u UNIQUE (interface, date));\n";
    }
    uint64_t rx_total = 0, tx_total = 0;
    std::string last_day, last_month, last_year;
    for (int i = 0; i < kRecords; ++i) {
      const platform::LocalTime t = f.zone->ToLocal(kFirstHour + 3600u * i);
      char hour[32], day[16], month[16], year[16];
      std::snprintf(hour, sizeof hour, "%04d-%02d-%02d %02d:00:00", t.year, t.month, t.day, t.hour);
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
      std::snprintf(month, sizeof month, "%04d-%02d-01", t.year, t.month);
      std::snprintf(year, sizeof year, "%04d-01-01", t.year);
      const uint32_t rx = Received(i), tx = Sent(i);
      rx_total += rx;
      tx_total += tx;
      out << "INSERT INTO hour(interface,date,rx,tx) VALUES(1,'" << hour << "'," << rx << "," << tx
          << ") ON CONFLICT(interface,date) DO UPDATE SET rx=rx+excluded.rx, "
          << "tx=tx+excluded.tx;\n";
      for (auto [table, date] : {std::pair{"day", day}, {"month", month}, {"year", year}}) {
        out << "INSERT INTO " << table << "(interface,date,rx,tx) VALUES(1,'" << date << "'," << rx
            << "," << tx << ") ON CONFLICT(interface,date) DO UPDATE SET rx=rx+excluded.rx, "
            << "tx=tx+excluded.tx;\n";
      }
    }
    out << "INSERT INTO interface VALUES(1,'tbbench0',NULL,1,'2016-01-01 00:00:00',"
           "'2025-12-30 23:00:00',0,0,"
        << rx_total << "," << tx_total << ");\nCOMMIT;\n";
  }
  const std::string command = "sqlite3 '" + dir + "/vnstat.db' < '" + sql + "'";
  if (std::system(command.c_str()) != 0) return {};
  return dir;
}

std::string& VnstatDir() {
  static std::string dir = MakeVnstatDatabase(Data());
  return dir;
}

void BM_VnstatJson(benchmark::State& state) {
  const std::string& dir = VnstatDir();
  if (dir.empty()) {
    state.SkipWithError("vnstat database not made (sqlite3 missing?)");
    return;
  }
  const std::string command = "vnstat --config '" + dir + "/vnstat.conf' --json a 0";
  size_t bytes = 0;
  for (auto _ : state) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("vnstat cannot be started");
      return;
    }
    char buffer[65536];
    size_t n;
    bytes = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes += n;
    if (pclose(pipe) != 0 || bytes == 0) {
      state.SkipWithError("vnstat --json failed (is vnstat installed?)");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VnstatJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the ratio of vnstat's wall time to each report output's (wall time too: vnstat is another
// process).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Single runs, or the median of repetitions.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const double ms = run.GetAdjustedRealTime();
      const std::string& name = run.run_name.function_name;
      if (name == "BM_VnstatJson") vnstat_ = ms;
      if (name == "BM_ReportTextExport") text_ = ms;
      if (name == "BM_ReportHtml") html_ = ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (vnstat_ > 0 && text_ > 0 && html_ > 0) {
      std::printf("vnstat --json / text export: %.1f; vnstat --json / HTML report: %.1f\n",
                  vnstat_ / text_, vnstat_ / html_);
    }
  }

 private:
  double vnstat_ = 0, text_ = 0, html_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
