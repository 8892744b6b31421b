// In-process micro-benchmarks of the report page and the chart page over ten years of hourly
// records (87,600): the text export and the HTML report as the page makes them (reading the
// history file included, the zone and the locale already loaded), the HTML view's layout, and a
// chart refresh (reading, bars, drawing). They time parts of a running program; the comparison
// of whole processes with vnStat is bench_report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/chart_drawing.h"
#include "bench/report/ten_years.h"
#include "common/chart_buckets.h"
#include "common/history_file.h"
#include "common/report.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/locale/icu_locale.h"
#include "platform/ui/controls/html_view.h"

namespace {

namespace fs = std::filesystem;
using namespace bench_report;

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/tb_bench_report_XXXXXX";
    dir = mkdtemp(pattern);
    history = dir + "/Tallyband.dat";
    WriteTenYears(history);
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

// Made with the first benchmark run; its folder is removed when the program ends.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// "Generate to File": the export written as it is made (here into nothing).
void BM_ReportTextExport(benchmark::State& state) {
  Fixture& f = Data();
  size_t bytes = 0;
  for (auto _ : state) {
    common::HistoryReader reader = common::HistoryReader::Open(f.history, std::nullopt);
    common::ExportEncoder encoder(*f.locale);
    std::string encoded;
    bytes = 0;
    common::ReportSinks sinks;
    sinks.text = [&](std::string_view piece) {
      encoded.clear();
      encoder.Append(piece, &encoded);
      bytes += encoded.size();
      return true;
    };
    common::WriteReport(f.query, *f.zone, *f.locale, nullptr, f.Records(&reader), sinks);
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

}  // namespace

BENCHMARK_MAIN();
