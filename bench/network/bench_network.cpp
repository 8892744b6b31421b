// Costs of the connection facilities on the SQLite registry: a change-notification look with
// the three watches the service keeps, when nothing changed (its idle cost) and after another
// process changed a watched value; and one connection up/down through the state. The database
// lives in $TB_BENCH_DIR, else the current folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/network.h"
#include "platform/linux/network/connection_state.h"
#include "platform/linux/registry/registry_notifier.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_event_loop.h"

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::linux_backend::ConnectionKind;
using platform::linux_backend::ConnectionState;
using platform::linux_backend::RegistryNotifier;
using platform::linux_backend::SqliteRegistry;

// Two connections to one registry.db in a fresh folder under $TB_BENCH_DIR or the current folder:
// one is watched, the other writes as another process would; a failed open aborts.
class BenchDevice {
 public:
  BenchDevice() {
    const char* env = std::getenv("TB_BENCH_DIR");
    std::string tmpl = std::string(env != nullptr ? env : ".") + "/bench-network-XXXXXX";
    dir_ = mkdtemp(tmpl.data()) ? tmpl : ".";
    auto a = SqliteRegistry::Open(dir_ + "/registry.db");
    auto b = SqliteRegistry::Open(dir_ + "/registry.db");
    if (!a.ok() || !b.ok()) std::abort();
    watcher_ = std::move(a).value();
    writer_ = std::move(b).value();
  }
  // Both connections close before the folder is removed; the error_code overload keeps a failed
  // removal from throwing.
  ~BenchDevice() {
    watcher_.reset();
    writer_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SqliteRegistry& watcher() { return *watcher_; }
  SqliteRegistry& writer() { return *writer_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unique_ptr<SqliteRegistry> watcher_;
  std::unique_ptr<SqliteRegistry> writer_;  // "another process"
};

// The service's three watches.
void RegisterServiceWatches(RegistryNotifier& n) {
  // Any failed registration aborts; the two state keys share one message, and the rotation angle
  // posts the next one.
  const uint32_t msg = 0x40E;
  if (!n.Register(RegRoot::kLocalMachine, platform::kCellularStateKey, "descriptions", 7, msg)
           .ok() ||
      !n.Register(RegRoot::kLocalMachine, platform::kModemStateKey, "descriptions", 7, msg).ok() ||
      !n.Register(RegRoot::kLocalMachine, "System\\GDI\\Rotation", "Angle", 7, msg + 1).ok()) {
    std::abort();
  }
}

void BM_NotifyLookIdle(benchmark::State& state) {
  BenchDevice device;
  platform::linux_backend::LinuxEventLoop loop;
  int posted = 0;
  // The callback counts each post and reports it as posted.
  RegistryNotifier notifier(device.watcher(), loop, [&](auto...) { return ++posted > 0; });
  RegisterServiceWatches(notifier);
  // Only Poll runs in the loop and nothing is written, so any post fails the run.
  for (auto _ : state) notifier.Poll();
  if (posted != 0) state.SkipWithError("posted while nothing changed");
}
BENCHMARK(BM_NotifyLookIdle);

// Each poll must post exactly once, because every iteration changes the watched value first.
void BM_NotifyLookAfterChange(benchmark::State& state) {
  BenchDevice device;
  platform::linux_backend::LinuxEventLoop loop;
  int posted = 0;
  RegistryNotifier notifier(device.watcher(), loop, [&](auto...) { return ++posted > 0; });
  RegisterServiceWatches(notifier);
  if (!device.writer().CreateKey(RegRoot::kLocalMachine, "System\\GDI\\Rotation").ok())
    std::abort();
  uint32_t angle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Angle alternates 0, 90, 0, and so on, so every write changes the value; the write stays
    // untimed and only Poll is measured.
    angle = angle == 0 ? 90 : 0;
    (void)device.writer().SetValue(RegRoot::kLocalMachine, "System\\GDI\\Rotation",
                                   RegValue::Dword("Angle", angle));
    state.ResumeTiming();
    notifier.Poll();
  }
  if (posted != static_cast<int>(state.iterations())) state.SkipWithError("a change was missed");
}
BENCHMARK(BM_NotifyLookAfterChange);

// From another process's commit of a watched value to the notification being posted: the
// watch on the registry's write-ahead log wakes the loop, the notifier looks.
void BM_NotifyLatencyThroughTheWriteWatch(benchmark::State& state) {
  BenchDevice device;
  platform::linux_backend::LinuxEventLoop loop;
  int posted = 0;
  RegistryNotifier notifier(device.watcher(), loop, [&](auto...) { return ++posted > 0; },
                            3'600'000);
  // The watch runs Poll whenever the loop wakes on a write to the registry; without it the
  // benchmark is skipped.
  platform::linux_backend::RegistryWriteWatch watch(loop, device.dir() + "/registry.db",
                                                     [&] { notifier.Poll(); });
  if (!watch.ok()) {
    state.SkipWithError("no inotify");
    return;
  }
  RegisterServiceWatches(notifier);
  if (!device.writer().CreateKey(RegRoot::kLocalMachine, "System\\GDI\\Rotation").ok())
    std::abort();
  uint32_t angle = 0;
  for (auto _ : state) {
    angle = angle == 0 ? 90 : 0;
    // Timed from the writer's commit until the loop has run Poll and the count has risen past
    // before; five seconds without that ends the run as a miss.
    int before = posted;
    (void)device.writer().SetValue(RegRoot::kLocalMachine, "System\\GDI\\Rotation",
                                   RegValue::Dword("Angle", angle));
    if (!loop.RunUntil([&] { return posted > before; }, std::chrono::seconds(5))) {
      state.SkipWithError("a change was missed");
      break;
    }
  }
}
// Real time, since each iteration includes waiting in the loop.
BENCHMARK(BM_NotifyLatencyThroughTheWriteWatch)->UseRealTime();

void BM_ConnectionUpDown(benchmark::State& state) {
  BenchDevice device;
  // The state works on the writer connection and the device folder.
  ConnectionState conn(device.writer(), device.dir());
  for (auto _ : state) {
    // Each iteration brings GPRS up as a cellular connection and down again; the first failure
    // stops the run.
    if (!conn.Up("GPRS", ConnectionKind::kCellular, "").ok() || !conn.Down("GPRS").ok()) {
      state.SkipWithError("state change failed");
      break;
    }
  }
}
BENCHMARK(BM_ConnectionUpDown);

}  // namespace

BENCHMARK_MAIN();
