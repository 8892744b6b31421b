// The whole road of a report: netlogd sends a scenario of one-byte reports through the window
// system to the installed Tallyvigil of a device, which counts them. Timed from the first count
// the service shows to the last (asked with data requests, as the Today item asks); afterwards
// the service's own log says how many it counted and whether its one-second tick kept time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "platform/linux/windows/linux_window_system.h"

// The benchmark's own environment, handed unchanged to every process it spawns.
extern char** environ;

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Runs args[0] as a path (no PATH search) with args as its argv and its stderr appended to log,
// created 0644 if absent; returns -1 when the spawn fails.
pid_t Spawn(std::vector<std::string> args, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> argv;
  // The pointers come from args' strings, which live until this function returns, after
  // posix_spawn has copied them.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value, and pid is not relied on then.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Checks done every 5 ms on the steady clock until it holds (true) or limit passes (false); done
// is always checked at least once.
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    // poll with no descriptors serves as a 5 ms sleep.
    poll(nullptr, 0, 5);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks the service for today's traffic; nullopt without an answer.
class Requester {
 public:
  explicit Requester(const std::string& root) : ws_(root) {
    WindowClass wc;
    wc.name = "BenchRequester";
    // Traffic reads traffic_ right after SendMessage returns, so only a reply delivered during
    // that call counts; a reply that does not decode leaves traffic_ empty.
    wc.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
      if (m != WM_COPYDATA) return ws_.DefWindowProc(h, m, w, l);
      const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
      auto reply = common::DecodeDataReply(
          {static_cast<const unsigned char*>(data->lpData), data->cbData});
      if (reply.ok()) traffic_ = reply->traffic;
      return 1;
    };
    (void)ws_.RegisterClass(wc);
    // This window's handle is sent as WParam with each request, telling the service where to send
    // its WM_COPYDATA reply.
    me_ = ws_.CreateWindow({.class_name = "BenchRequester", .title = "", .style = WS_POPUP});
    request_ = ws_.RegisterWindowMessage(common::kRequestDataMessage);
  }
  // Walks the children of the taskbar window for the one titled as the service's window; kNoWindow
  // when none is there.
  Hwnd Service() {
    Hwnd taskbar = ws_.FindWindow(common::kTaskbarClass, "");
    for (Hwnd h = ws_.GetWindow(taskbar, GW_CHILD); h != 0; h = ws_.GetWindow(h, GW_HWNDNEXT)) {
      if (ws_.GetWindowText(h) == common::kServiceWindowTitle) return h;
    }
    return kNoWindow;
  }
  std::optional<uint32_t> Traffic(Hwnd service) {
    // Cleared first, so a request without an answer yields nullopt instead of the previous figure.
    traffic_.reset();
    ws_.SendMessage(service, request_, me_, 0);
    return traffic_;
  }
  bool connected() const { return ws_.connected(); }

 private:
  linux_backend::LinuxWindowSystem ws_;
  Hwnd me_ = kNoWindow;
  uint32_t request_ = 0;
  std::optional<uint32_t> traffic_;
};

// Each iteration builds a fresh device folder, starts devicehost, installs the build, starts
// netlogd and then the service, times the counting and tears everything down.
void BM_NetlogdToService(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    char pattern[] = "/tmp/tb-bench-service-XXXXXX";
    std::string root = mkdtemp(pattern);
    pid_t host = Spawn({TB_DEVICEHOST, "--device", root, "--no-startup"}, root + "/host.log");
    std::unique_ptr<Requester> req;
    // Each attempt builds a new Requester, so a connection refused while devicehost starts is
    // retried on a fresh window system; no service window may exist yet.
    if (!WaitFor([&] {
          req = std::make_unique<Requester>(root);
          return req->connected() && req->Service() == kNoWindow;
        }, std::chrono::seconds(20))) {
      state.SkipWithError("devicehost did not come up");
      break;
    }
    std::system((std::string(TB_DEVICECTL) + " --device " + root + " install --from " +
                 TB_BUILD_DIR + " --no-hook >/dev/null").c_str());
    {
      std::ofstream out(root + "/flood.txt");
      // n one-byte reports in all, n / 2 received and the rest sent: n = 5 gives 2 and 3, so the
      // service's traffic ends at exactly n.
      out << "at=0 dir=recv bytes=1 conn=GPRS repeat=" << n / 2 << "\n";
      out << "at=0 dir=send bytes=1 conn=GPRS repeat=" << n - n / 2 << "\n";
    }
    pid_t netlogd = Spawn({root + "/fs/Windows/netlogd.exe", "--device", root, "--scenario",
                           root + "/flood.txt"}, root + "/netlogd.log");
    WaitFor([&] { return std::filesystem::exists(root + "/run/netlog.sock"); },
            std::chrono::seconds(20));
    std::string service_log = root + "/tallyvigil.log";
    pid_t service = Spawn({root + "/fs/Program Files/Tallyband/Tallyvigil.exe", "--device", root},
                          service_log);
    Hwnd window = kNoWindow;
    WaitFor([&] { return (window = req->Service()) != kNoWindow; }, std::chrono::seconds(20));
    // From the first counted report to the last.
    uint32_t first = 0;
    // first holds what was already counted when the clock started; those reports are left out of
    // the rate.
    Clock::time_point t0;
    WaitFor([&] {
      auto t = req->Traffic(window);
      if (!t || *t == 0) return false;
      first = *t;
      t0 = Clock::now();
      return true;
    }, std::chrono::seconds(20));
    // Fails when traffic has not reached n within 120 s; a missing answer never equals n.
    bool all = WaitFor([&] { return req->Traffic(window) == n; }, std::chrono::seconds(120));
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // Teardown order: the service and netlogd first, then the requester's connection, then the
    // host that serves the window system.
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    kill(netlogd, SIGTERM);
    waitpid(netlogd, nullptr, 0);
    req.reset();
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    std::string log = ReadFile(service_log);
    std::smatch m;
    // Built once for all iterations; the groups are counted, refused, ticks, late ticks and
    // longest gap.
    static const std::regex kEnd(
        "(\\d+) reports counted, (\\d+) refused; (\\d+) ticks, (\\d+) late, longest gap (\\d+) ms");
    if (!all || !std::regex_search(log, m, kEnd)) {
      state.SkipWithError(("not every report was counted: " + log).c_str());
      std::filesystem::remove_all(root);
      break;
    }
    // Manual time: only the span from the first count to the last is reported, not startup or
    // teardown.
    state.SetIterationTime(seconds);
    // 2,000,000 reports with first = 50,000 counted over 10 s give 195,000 reports/s.
    state.counters["reports_per_s"] = (n - first) / seconds;
    state.counters["counted"] = std::stod(m[1]);
    state.counters["lost"] = n - std::stod(m[1]);
    state.counters["ticks"] = std::stod(m[3]);
    state.counters["late_ticks"] = std::stod(m[4]);
    state.counters["longest_tick_gap_ms"] = std::stod(m[5]);
    std::filesystem::remove_all(root);
  }
  // Each iteration pushes range(0) reports.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NetlogdToService)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
