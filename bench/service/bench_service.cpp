// How many traffic reports per second the service's accounting takes in process: the cache
// update alone, and a whole report (connection key, dirty mark, program, cache).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "common/history_file.h"
#include "common/localization.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/testing/fake_network.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "service/accounting.h"
#include "service/traffic_cache.h"
#include "tests/common/texts_fake_locale.h"

namespace {

// A run of reports from one program on one connection, as a download produces them.
void BM_AddTrafficSameProgram(benchmark::State& state) {
  service::TrafficCache cache;
  const std::string key = "internet.apn";
  const std::string app = "\\Windows\\iexplore.exe";
  for (auto _ : state) cache.AddTraffic(key, app, 1460, service::kReceived, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddTrafficSameProgram);

// Reports alternating between programs and connections: every lookup hashes its names.
void BM_AddTrafficMixed(benchmark::State& state) {
  service::TrafficCache cache;
  const std::array<std::string, 2> keys = {"internet.apn", "work.apn"};
  std::array<std::string, 8> apps;
  for (size_t i = 0; i < apps.size(); ++i)
    apps[i] = "\\Program Files\\App" + std::to_string(i) + ".exe";
  size_t i = 0;
  for (auto _ : state) {
    cache.AddTraffic(keys[i & 1], apps[i & 7], 1460, static_cast<uint32_t>(i & 1), false);
    i = i * 5 + 3;  // no fixed pattern the shortcut could ride on
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddTrafficMixed);

class PathHost : public service::ServiceHost {
 public:
  std::string ProgramPath(uint32_t program) override {
    return program == 7 ? "\\Windows\\iexplore.exe" : std::string();
  }
};

// The accounting on in-memory facilities, as the service runs it outside the radio's packet mode.
struct Rig {
  platform::testing::ManualClock clock;
  std::unique_ptr<platform::TzdbTimeZone> zone =
      std::move(platform::TzdbTimeZone::Create("UTC")).value();
  common::testing::NumberLocale locale;
  platform::testing::MemoryRegistry registry;
  platform::testing::FakeNetwork network;
  common::HistoryStore history{registry, "\\Program Files\\Tallyband",
                               [](std::string_view) { return std::string("/nonexistent/h.dat"); }};
  common::LocalizationTable texts{common::LocalizationRules::kService};
  struct : service::Notifier {
    void AddNotification(uint32_t, const std::string&, const std::string&) override {}
    void RemoveNotification(uint32_t) override {}
  } notifier;
  PathHost host;
  std::unique_ptr<service::Accounting> acc;

  Rig() {
    network.SetAccessPoint("GPRS", "internet.apn");
    acc = std::make_unique<service::Accounting>(service::AccountingDeps{
        clock, *zone, locale, registry, network, history, texts, notifier, host});
    acc->Start();
  }
};

// A whole decoded report through the accounting.
void BM_OnTrafficReport(benchmark::State& state) {
  Rig rig;
  common::TrafficReport report;
  report.name = "GPRS";
  report.program = static_cast<uint32_t>(state.range(0));
  report.bytes = 1460;
  for (auto _ : state) rig.acc->OnTrafficReport(report);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnTrafficReport)->Arg(0)->Arg(7)->ArgName("program");

// The 1048-byte block as it arrives, decoded and counted: the service's share of a report.
void BM_DecodeAndCount(benchmark::State& state) {
  Rig rig;
  common::TrafficReport report;
  report.name = "GPRS";
  report.program = 7;
  report.bytes = 1460;
  const auto block = common::EncodeTrafficReport(report);
  for (auto _ : state) {
    auto decoded = common::DecodeTrafficReport(block);
    rig.acc->OnTrafficReport(*decoded);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndCount);

// One firing of the one-second timer (every fifth one saves the pending hour).
void BM_Tick(benchmark::State& state) {
  Rig rig;
  common::TrafficReport report;
  report.name = "GPRS";
  report.bytes = 1460;
  for (auto _ : state) {
    rig.acc->OnTrafficReport(report);
    rig.clock.Advance(1);
    rig.acc->Tick();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick);

}  // namespace

BENCHMARK_MAIN();
