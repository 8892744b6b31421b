// The traffic driver's cost per report: parsing a scenario, playing it into a sink that only
// counts (encoding and scheduling), and the whole road from a netlogd process through the
// device's window system to a window in this process (checked: all arrived, in order).
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "common/traffic_report.h"
#include "drivers/netlog/netlog_driver.h"
#include "drivers/netlog/scenario.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"

// Declared so Spawn hands the spawned programs this process's environment.
extern char** environ;

namespace {

using namespace platform;

// Builds n lines whose at= rises every 1000 lines and whose bytes= is the line index, so i = 2500
// gives at=2 bytes=2500; the quoted program path with backslashes is part of what gets parsed.
std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "at=" + std::to_string(i / 1000) + " dir=recv bytes=" + std::to_string(i) +
            " conn=GPRS prog=\"\\Program Files\\App\\App.exe\"\n";
  }
  return text;
}

void BM_ParseScenario(benchmark::State& state) {
  std::string text = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto reports = netlog::ParseScenario(text);
    benchmark::DoNotOptimize(reports);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseScenario)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts only reports of kTrafficReportSize and accepts every send, so a wrongly sized report
// shows up as a short count.
class CountingSink : public netlog::ReportSink {
 public:
  bool Send(uint32_t, std::span<const unsigned char> report) override {
    count += report.size() == common::kTrafficReportSize;
    return true;
  }
  uint64_t count = 0;
};

void BM_PlayScenarioInProcess(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    linux_backend::LinuxEventLoop loop;
    CountingSink sink;
    netlog::NetlogDriver driver(loop, sink);
    netlog::TimedReport r;
    r.report.name = "GPRS";
    r.report.bytes = 1460;
    // One report repeated n times; the sink must hold exactly n, 1000000 here, once Run returns.
    r.repeat = n;
    driver.SetScenario({r}, true);
    driver.Control(netlog::kCodeRegisterWindow, IoInput::Value(1), 0);
    loop.Run();
    if (sink.count != n) state.SkipWithError("reports lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlayScenarioInProcess)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The strings are taken by value, so they own what argv points into during posix_spawn; argv[0] is
// a path used as given, without a PATH search.
pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Sleeps 5 ms between calls, since poll with no descriptors only waits, and gives false once 20
// seconds have passed.
template <typename F>
bool WaitFor(F done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}

// netlogd -> window system -> a window of this process; one netlogd run per iteration, timed from
// the registration to the last report's arrival.
void BM_NetlogdToWindow(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  // mkdtemp fills in the XXXXXX of pattern in place; the folder is the device root shared by
  // devicehost, netlogd and the window system.
  char pattern[] = "/tmp/tb-bench-netlog-XXXXXX";
  std::string root = mkdtemp(pattern);
  pid_t host = Spawn({TB_DEVICEHOST, "--device", root, "--no-startup"});
  auto ws = std::make_unique<linux_backend::LinuxWindowSystem>(root);
  // Rebuilt on each try until one reports connected or 20 seconds pass.
  if (!WaitFor([&] {
        ws = std::make_unique<linux_backend::LinuxWindowSystem>(root);
        return ws->connected();
      })) {
    state.SkipWithError("devicehost did not come up");
  }
  uint64_t received = 0;
  bool in_order = true;
  WindowClass sink;
  sink.name = "BenchSink";
  // Reads the 32-bit field at offset 12 with memcpy, which has no alignment demands, and expects
  // received % 1000: the 1234th report (received = 1233) must carry 233.
  sink.proc = [&](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    if (msg != WM_COPYDATA) return ws->DefWindowProc(h, msg, w, l);
    const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
    uint32_t bytes = 0;
    std::memcpy(&bytes, static_cast<const char*>(data->lpData) + 12, 4);
    in_order &= bytes == (received % 1000);
    ++received;
    return 0;
  };
  (void)ws->RegisterClass(sink);
  CreateWindowParams params;
  params.class_name = "BenchSink";
  Hwnd window = ws->CreateWindow(params);
  std::string scenario = root + "/bench.txt";
  // Numbered lines, so that the receiver checks the order.
  {
    std::ofstream out(scenario, std::ios::trunc);
    for (uint32_t round = 0; round < n / 1000; ++round) {
      for (uint32_t i = 0; i < 1000; ++i) out << "at=0 dir=recv bytes=" << i << " conn=GPRS\n";
    }
  }
  auto devices = linux_backend::MakeDeviceManager(root);
  for (auto _ : state) {
    // Spawning netlogd and waiting for NLG0: stay untimed; received restarts each run, while
    // in_order keeps earlier misses.
    state.PauseTiming();
    received = 0;
    pid_t netlogd = Spawn({TB_NETLOGD, "--device", root, "--scenario", scenario, "--then-exit"});
    WaitFor([&] { return devices->Open("NLG0:", GENERIC_READ, 3).ok(); });
    state.ResumeTiming();
    auto nlg = devices->Open("NLG0:", GENERIC_READ, 3);
    // If the open fails, nothing registers, RunUntil ends after 60 seconds and the check below
    // fails.
    if (nlg.ok()) (void)(*nlg)->IoControl(netlog::kCodeRegisterWindow, IoInput::Value(window), {});
    ws->RunUntil([&] { return received >= n; }, std::chrono::seconds(60));
    state.PauseTiming();
    waitpid(netlogd, nullptr, 0);
    if (received != n || !in_order) state.SkipWithError("reports lost or out of order");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The window system goes first, then the host is stopped and reaped before the folder is
  // removed.
  ws.reset();
  kill(host, SIGTERM);
  waitpid(host, nullptr, 0);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_NetlogdToWindow)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
