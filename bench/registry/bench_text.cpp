// Case-insensitive hashing and comparison of short names: the service's traffic table updates a
// map keyed by connection and program name for every report.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"

namespace {

using platform::CaseInsensitiveEqual;
using platform::CaseInsensitiveHash;

const std::vector<std::string>& AsciiNames() {
  static const std::vector<std::string> names = {
      "!all!", "!current_session!", "\\Windows\\iexplore.exe", "\\Program Files\\Mail\\tmail.exe",
      "internet.provider.example", "GPRS", "\\Windows\\services.exe", "!system!"};
  return names;
}

// One lookup-and-add in a case-insensitive map, as a traffic report does per name.
void BM_MapUpdateAscii(benchmark::State& state) {
  std::unordered_map<std::string, uint64_t, CaseInsensitiveHash, CaseInsensitiveEqual> map;
  for (const std::string& n : AsciiNames()) map[n] = 0;
  // Reports spell the names differently from the stored keys.
  std::vector<std::string> queries;
  for (std::string n : AsciiNames()) {
    for (char& c : n) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    queries.push_back(n);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(queries[i++ & 7]);
    it->second += 1500;
    benchmark::DoNotOptimize(it);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EqualsIgnoreCaseNonAscii(benchmark::State& state) {
  const std::string a = "\\Programme\\Stra\xC3\x9F" "enbahn\\Fahrpl\xC3\xA4ne.exe";
  const std::string b = "\\PROGRAMME\\STRA\xE1\xBA\x9E" "ENBAHN\\FAHRPL\xC3\x84NE.EXE";
  for (auto _ : state) benchmark::DoNotOptimize(platform::EqualsIgnoreCase(a, b));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MapUpdateAscii);
BENCHMARK(BM_EqualsIgnoreCaseNonAscii);

}  // namespace

BENCHMARK_MAIN();
