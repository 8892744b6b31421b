// The service killed again and again while traffic streams in: at seeded random moments, some of
// them just after the device's clock moved on an hour (so that a flush is due at the start or at
// the next five-second check), and started again each time. At the end the history records and
// the pending counters hold every byte sent, except at most what arrived in the last seconds
// before each kill (the pending pair is saved every five seconds), no byte twice and no hour in
// two records.
//   TB_CRASH_KILLS (default 50) and TB_CRASH_SEED (default 1) change the run.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <thread>

#include "common/settings.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDefaultHistory = "\\Program Files\\Tallyband\\Tallyband.dat";
// The pending pair is saved at every fifth tick of a one-second timer; a tick may come late.
constexpr auto kSaveWindow = std::chrono::milliseconds(6500);

int EnvOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

TEST_F(ServiceE2eTest, KilledAtRandomMomentsItCountsEachByteAtMostOnceAndLosesOnlyTheLastSeconds) {
  const int kills = EnvOr("TB_CRASH_KILLS", 50);
  std::mt19937 random(static_cast<uint32_t>(EnvOr("TB_CRASH_SEED", 1)));
  // The connection stays up across the kills: the session goes on, so nothing is rounded.
  int code = -1;
  std::string out = Ctl({"conn", "up", "GPRS"}, &code);
  ASSERT_EQ(code, 0) << out;
  StartNetlog("");

  struct Sent {
    Clock::time_point at;
    uint32_t bytes;
  };
  std::deque<Sent> recent;  // the reports of the last save window
  uint64_t sent_received = 0, sent_sent = 0, may_lose = 0, flush_kills = 0;
  Clock::duration streaming{};
  for (int k = 0; k < kills; ++k) {
    bool flush_due = k % 4 == 1;
    if (flush_due && k % 8 == 1) AdvanceClock(3600);  // due at the start
    StartService();
    if (HasFatalFailure()) return;
    // Half the runs outlast a save, half end before their first.
    auto kill_at = Clock::now() + std::chrono::milliseconds(300 + random() % 9000);
    auto advance_at = Clock::now() + std::chrono::milliseconds(random() % 3000);
    auto began = Clock::now();
    bool advanced = !(flush_due && k % 8 == 5);  // due at a five-second check
    while (Clock::now() < kill_at) {
      if (!advanced && Clock::now() >= advance_at) {
        AdvanceClock(3600);
        advanced = true;
      }
      uint32_t bytes = 1 + random() % 20000;
      bool sent = random() % 3 == 0;
      SendReport(Report("GPRS", bytes, sent));
      (sent ? sent_sent : sent_received) += bytes;
      recent.push_back({Clock::now(), bytes});
      std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 20));
    }
    streaming += Clock::now() - began;
    StopService(SIGKILL);
    flush_kills += flush_due ? 1 : 0;
    // What arrived since the last save may be gone with the kill, and nothing before it.
    auto now = Clock::now();
    for (const Sent& s : recent) {
      if (now - s.at <= kSaveWindow) may_lose += s.bytes;
    }
    recent.clear();
  }
  StartService();
  StopService(SIGTERM);  // saves the pending pair

  uint64_t counted_received = ProductDword("received").value_or(0);
  uint64_t counted_sent = ProductDword("sent").value_or(0);
  std::set<uint32_t> hours;
  std::vector<common::HistoryRecord> records = History(kDefaultHistory);
  for (const common::HistoryRecord& r : records) {
    counted_received += r.received;
    counted_sent += r.sent;
    EXPECT_TRUE(hours.insert(r.time).second) << "two records of the hour " << r.time;
  }
  uint64_t sent_total = sent_received + sent_sent;
  uint64_t counted = counted_received + counted_sent;
  const uint64_t lost = sent_total - std::min(sent_total, counted);
  const double rate =
      static_cast<double>(sent_total) / std::chrono::duration<double>(streaming).count();
  std::printf(
      "crash loop: %d kills (%llu around an hour flush), %zu records, %llu bytes sent at %.0f "
      "B/s, %llu counted, %llu lost: %.0f B per kill = %.2f s of traffic (at most %llu could "
      "be lost)\n",
      kills, static_cast<unsigned long long>(flush_kills), records.size(),
      static_cast<unsigned long long>(sent_total), rate, static_cast<unsigned long long>(counted),
      static_cast<unsigned long long>(lost), static_cast<double>(lost) / kills,
      static_cast<double>(lost) / kills / rate, static_cast<unsigned long long>(may_lose));
  EXPECT_LE(counted_received, sent_received) << "received bytes counted twice";
  EXPECT_LE(counted_sent, sent_sent) << "sent bytes counted twice";
  EXPECT_GE(counted + may_lose, sent_total) << "lost more than the last seconds before the kills";
  EXPECT_GE(records.size(), static_cast<size_t>(kills / 8)) << "the hour flushes did not happen";
}

}  // namespace
}  // namespace service_e2e
