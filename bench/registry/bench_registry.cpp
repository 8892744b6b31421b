// A registry DWORD write + read through the SQLite backend, the way the service stores its
// counters: write, flush (durable against a power cut), read back. The database lives in
// $TB_BENCH_DIR, else the current folder, so that it is on a real disk (not tmpfs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/registry/sqlite_registry.h"

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::linux_backend::SqliteRegistry;

constexpr const char* kKey = "SOFTWARE\\Quorlane\\Tallyband\\Profiles\\1";

class BenchDb {
 public:
  explicit BenchDb(bool sync_every_write) {
    const char* env = std::getenv("TB_BENCH_DIR");
    std::string tmpl = std::string(env != nullptr ? env : ".") + "/bench-registry-XXXXXX";
    dir_ = mkdtemp(tmpl.data()) ? tmpl : ".";
    SqliteRegistry::Options o;
    o.sync_every_write = sync_every_write;
    auto reg = SqliteRegistry::Open(dir_ + "/registry.db", o);
    if (!reg.ok()) std::abort();
    reg_ = std::move(reg).value();
    if (!reg_->CreateKey(RegRoot::kLocalMachine, kKey).ok()) std::abort();
  }
  ~BenchDb() {
    reg_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SqliteRegistry& reg() { return *reg_; }

 private:
  std::string dir_;
  std::unique_ptr<SqliteRegistry> reg_;
};

void WriteRead(benchmark::State& state, bool sync_every_write, bool flush) {
  BenchDb db(sync_every_write);
  uint32_t n = 0;
  for (auto _ : state) {
    if (!db.reg().SetValue(RegRoot::kLocalMachine, kKey, RegValue::Dword("hourreceived", ++n)).ok()) {
      state.SkipWithError("write failed");
      break;
    }
    if (flush && !db.reg().Flush(RegRoot::kLocalMachine, kKey).ok()) {
      state.SkipWithError("flush failed");
      break;
    }
    auto v = db.reg().GetValue(RegRoot::kLocalMachine, kKey, "hourreceived");
    if (!v.ok() || v->dword != n) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The service's way: NORMAL commits, then Flush (a FULL commit) makes them durable.
void BM_DwordWriteFlushRead(benchmark::State& state) { WriteRead(state, false, true); }
// Every commit synced by itself (synchronous=FULL), no separate flush.
void BM_DwordWriteReadSyncFull(benchmark::State& state) { WriteRead(state, true, false); }
// Without any flush: durable against a crash of the program, not yet against a power cut.
void BM_DwordWriteReadNoFlush(benchmark::State& state) { WriteRead(state, false, false); }
// Several writes (the service's counters of one key) and then one flush.
void BM_TenDwordsThenFlush(benchmark::State& state) {
  BenchDb db(false);
  uint32_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      std::string name = "counter" + std::to_string(i);
      if (!db.reg().SetValue(RegRoot::kLocalMachine, kKey, RegValue::Dword(name, ++n)).ok()) std::abort();
    }
    if (!db.reg().Flush(RegRoot::kLocalMachine, kKey).ok()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * 10);
}

// The service closing five profile keys it wrote: each is flushed, only the first needs the disk.
void BM_FiveKeysWrittenThenEachFlushed(benchmark::State& state) {
  BenchDb db(false);
  std::vector<std::string> keys;
  for (int p = 1; p <= 5; ++p) {
    keys.push_back("SOFTWARE\\Quorlane\\Tallyband\\Profiles\\" + std::to_string(p));
    if (!db.reg().CreateKey(RegRoot::kLocalMachine, keys.back()).ok()) std::abort();
  }
  uint32_t n = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      if (!db.reg().SetValue(RegRoot::kLocalMachine, k, RegValue::Dword("hoursent", ++n)).ok()) std::abort();
    }
    for (const std::string& k : keys) {
      if (!db.reg().Flush(RegRoot::kLocalMachine, k).ok()) std::abort();
    }
  }
  state.SetItemsProcessed(state.iterations() * 5);
}

BENCHMARK(BM_DwordWriteFlushRead)->UseRealTime();
BENCHMARK(BM_FiveKeysWrittenThenEachFlushed)->UseRealTime();
BENCHMARK(BM_DwordWriteReadSyncFull)->UseRealTime();
BENCHMARK(BM_DwordWriteReadNoFlush)->UseRealTime();
BENCHMARK(BM_TenDwordsThenFlush)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
