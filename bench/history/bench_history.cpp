// Reading a history file of 1,000,000 records (12 MB, warm cache) through the reader the charts
// and reports use, against a bare 64 KB read() loop and a per-record fread() over the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/history_file.h"
#include "common/settings.h"
#include "platform/testing/memory_registry.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kRecords = 1'000'000;

// The device-side folder and file, written once per run and read once to warm the cache.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "tb_bench_history_XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    file = dir / "fs" / "Tallyband.dat";
    fs::create_directories(file.parent_path());
    std::string bytes(size_t{kRecords} * common::kHistoryRecordSize, '\0');
    for (uint32_t i = 0; i < kRecords; ++i) {
      common::EncodeHistoryRecord({i * 3600u, i, i / 2},
                                  reinterpret_cast<unsigned char*>(&bytes[i * 12]));
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    {
      common::SettingsKey product = common::ProductKey(registry);
      (void)product.WriteDword("lastTime", kRecords * 3600u);
      (void)product.WriteDword("received", 1000);
      (void)product.WriteDword("sent", 100);
    }
    store = std::make_unique<common::HistoryStore>(
        registry, "\\", [this](std::string_view) { return file.string(); });
    common::HistoryReader warm = store->OpenHistory(1, false);
    common::HistoryRecord r;
    while (warm.ReadRecord(&r)) {
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  fs::path file;
  platform::testing::MemoryRegistry registry;
  std::unique_ptr<common::HistoryStore> store;
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void BM_OpenHistoryReadRecord(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    common::HistoryReader reader = f.store->OpenHistory(1, /*with_pending=*/true);
    uint64_t sum = 0;
    uint64_t n = 0;
    common::HistoryRecord r;
    while (reader.ReadRecord(&r)) {
      sum += r.received + r.sent;
      ++n;
    }
    if (n != kRecords + 1) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (kRecords + 1));
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 12);
}
BENCHMARK(BM_OpenHistoryReadRecord)->Unit(benchmark::kMillisecond);

// The floor: read() in 64 KB blocks and decode each record in place.
void BM_BareRead64K(benchmark::State& state) {
  Fixture& f = Files();
  constexpr size_t kBlock = 5461 * 12;
  auto buffer = std::make_unique<unsigned char[]>(kBlock);
  for (auto _ : state) {
    int fd = ::open(f.file.c_str(), O_RDONLY);
    uint64_t sum = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.get(), kBlock)) > 0) {
      for (ssize_t at = 0; at + 12 <= got; at += 12) {
        common::HistoryRecord r = common::DecodeHistoryRecord(buffer.get() + at);
        sum += r.received + r.sent;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 12);
}
BENCHMARK(BM_BareRead64K)->Unit(benchmark::kMillisecond);

// What a reader that asks the C library for one record at a time costs.
void BM_PerRecordFread(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    std::FILE* file = std::fopen(f.file.c_str(), "rb");
    uint64_t sum = 0;
    unsigned char rec[12];
    while (std::fread(rec, 12, 1, file) == 1) {
      common::HistoryRecord r = common::DecodeHistoryRecord(rec);
      sum += r.received + r.sent;
    }
    std::fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PerRecordFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
