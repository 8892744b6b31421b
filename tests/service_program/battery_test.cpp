/*
 * Tests battery statistics, the remaining-time estimate and the power monitor against fakes: a
 * manual clock, an in-memory registry, fake named mutexes and a fake power source. The BatteryTest
 * fixture shares one clock, registry and mutex set, so statistics stored by BatteryStatistics are
 * what a BatteryEstimator built on the same registry reads back. PowerMonitor tests run its worker
 * thread and either let it read FakePower or feed it messages through a fake queue.
 * MonitoredBattery combines a power source, statistics and an estimator into the figures the
 * service reports.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/testing/fake_named_mutexes.h"
#include "platform/testing/fake_power.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "service/battery_statistics.h"
#include "service/power_monitor.h"

namespace service {
namespace {

using platform::PowerStatus;
using platform::RegRoot;

// Only the AC line and the percent are set; every other field keeps PowerStatus's default. OnAc
// reuses this and flips just the AC line.
PowerStatus OnBattery(uint8_t percent) {
  PowerStatus s;
  s.ac_line_status = platform::kAcOffline;
  s.battery_life_percent = percent;
  return s;
}
PowerStatus OnAc(uint8_t percent) {
  PowerStatus s = OnBattery(percent);
  s.ac_line_status = platform::kAcOnline;
  return s;
}

class BatteryTest : public ::testing::Test {
 protected:
  // An absent value gives nullopt, so tests can compare "not stored" directly against an expected
  // optional.
  std::optional<uint32_t> Stat(const std::string& name) {
    auto v = registry_.GetValue(RegRoot::kLocalMachine, kStatisticsKey, name);
    if (!v.ok()) return std::nullopt;
    return v->dword;
  }
  // The key is created before the value is set; as these are ASSERTs in a void helper, a failure
  // returns from the helper only and the test goes on.
  void SetStat(const char* key, const std::string& name, uint32_t v) {
    ASSERT_TRUE(registry_.CreateKey(RegRoot::kLocalMachine, key).ok());
    ASSERT_TRUE(
        registry_.SetValue(RegRoot::kLocalMachine, key, platform::RegValue::Dword(name, v)).ok());
  }
  // All instances share the fixture's registry, mutexes and clock. Only the settling test passes
  // polling=true.
  std::unique_ptr<BatteryStatistics> Statistics(bool polling = false) {
    auto s = BatteryStatistics::Create(registry_, mutexes_, clock_, polling);
    EXPECT_TRUE(s.ok());
    return std::move(s.value());
  }

  platform::testing::ManualClock clock_;
  platform::testing::MemoryRegistry registry_;
  platform::testing::FakeNamedMutexes mutexes_;
};

// Rate is seconds x 100 / points: 90 to 85 over 1800 s gives 1800 x 100 / 5 = 36000, weight 5. 90
// to 86 is only four points, so nothing is stored.
TEST_F(BatteryTest, PeriodOfFivePointsIsStoredAndOneOfFourIsNot) {
  struct Case {
    uint8_t last;
    std::optional<uint32_t> rate, weight;
  } cases[] = {{86, std::nullopt, std::nullopt}, {85, 36000u, 5u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.last));
    // Clearing the four values makes the second case start from the same empty registry as the
    // first.
    for (const char* name : {"0", "0_weight", "index", "average"}) {
      (void)registry_.DeleteValue(RegRoot::kLocalMachine, kStatisticsKey, name);
    }
    auto stats = Statistics();
    // 61 s clears the first minute after start, in which no period may begin.
    clock_.Advance(61);
    stats->Update(OnBattery(90));
    ASSERT_TRUE(stats->in_period());
    clock_.Advance(1800);
    stats->Update(OnBattery(c.last));
    clock_.Advance(60);
    stats->Update(OnBattery(95));  // charged: the period ends
    EXPECT_FALSE(stats->in_period());
    EXPECT_EQ(Stat("0"), c.rate);
    EXPECT_EQ(Stat("0_weight"), c.weight);
    EXPECT_EQ(Stat("index"), c.rate ? std::optional<uint32_t>(1) : std::nullopt);
    EXPECT_EQ(Stat("average"), c.rate);
  }
}

// Trace: 30 s after start is not settled; a 31 s gap between polled updates counts as sleep;
// twelve 5 s updates make 60 s, still not settled; one more second makes 61 s and 87 starts the
// period.
TEST_F(BatteryTest, NoPeriodStartsInTheFirstMinuteAfterStartOrSleepOrExternalPower) {
  auto stats = Statistics(/*polling=*/true);
  clock_.Advance(30);
  stats->Update(OnBattery(90));
  EXPECT_FALSE(stats->in_period()) << "just started";
  clock_.Advance(31);
  stats->Update(OnBattery(89));
  EXPECT_FALSE(stats->in_period()) << "the device slept: 31 s since the last update";
  for (int i = 0; i < 12; ++i) {
    clock_.Advance(5);
    stats->Update(OnBattery(89));
  }
  stats->Update(OnBattery(88));
  EXPECT_FALSE(stats->in_period()) << "60 s after waking is not yet settled";
  clock_.Advance(1);
  stats->Update(OnBattery(87));
  EXPECT_TRUE(stats->in_period());
  stats->Update(OnAc(87));
  clock_.Advance(5);
  stats->Update(OnBattery(80));
  EXPECT_TRUE(stats->in_period()) << "the period waits, it is not ended";
  // The charge went up after a minute on external power: ended.
  for (int i = 0; i < 13; ++i) {
    clock_.Advance(5);
    stats->Update(OnBattery(90));
  }
  EXPECT_FALSE(stats->in_period());
  // Every percent reported is remembered.
  auto values = registry_.ListValues(RegRoot::kLocalMachine, kBatteryValuesKey);
  ASSERT_TRUE(values.ok());
  // Five values, though 89 and 90 were reported several times: each distinct percent is one value.
  EXPECT_EQ(values->size(), 5u);  // 90, 89, 88, 87, 80
}

TEST_F(BatteryTest, ProvisionalSampleAndLongGap) {
  auto stats = Statistics();
  clock_.Advance(61);
  stats->Update(OnBattery(90));
  clock_.Advance(1000);
  // 1000 x 100 / 6 = 16666 by integer division. It is written to "average" only, not as sample
  // "0".
  stats->Update(OnBattery(84));  // 6 points in 1000 s: provisional 16666, not stored
  EXPECT_EQ(stats->provisional_average(), 16666u);
  EXPECT_EQ(Stat("average"), 16666u);
  EXPECT_EQ(Stat("0"), std::nullopt);
  clock_.Advance(86401);
  // The period's stored rate is the one at its last drop (84 after 1000 s), so the day-long gap
  // adds nothing; weight is the 6 points dropped.
  stats->Update(OnBattery(83));  // a day later: the period ends at its last drop
  EXPECT_FALSE(stats->in_period());
  EXPECT_EQ(Stat("0"), 16666u);
  EXPECT_EQ(Stat("0_weight"), 6u);
}

TEST(AverageRateTest, OutliersAndHeavyNewSamples) {
  // Twelve samples: the smallest (1) and largest (1000000) are ignored, the rest are equal.
  std::vector<RateSample> twelve(10, {30000, 5});
  twelve.push_back({1, 5});
  twelve.push_back({1000000, 5});
  EXPECT_EQ(AverageRate(twelve, 0, 0), 30000u);
  // Stored weights add up to 40; a new sample of weight 15 counts with 40.
  std::vector<RateSample> stored = {{10000, 20}, {10000, 20}};
  // Stored weights total 40, so the new sample counts 40: (10000 x 40 + 20000 x 40) / 80 = 15000.
  EXPECT_EQ(AverageRate(stored, 20000, 15), 15000u);
  // Weight 10 or less counts as itself.
  EXPECT_EQ(AverageRate(stored, 20000, 10), 12000u);
  // Empty slots (rate 0) are not samples.
  EXPECT_EQ(AverageRate({{0, 7}, {0, 0}}, 0, 0), std::nullopt);
}

TEST_F(BatteryTest, EstimateDefaultsCountsDownAndStopsAtTheNextStep) {
  // The default rate is in hundredths of a second per percent; RemainingTime is that times percent
  // times 10, in milliseconds: 50 x 28000 x 10 = 14000000 ms = 14000 s.
  BatteryEstimator estimator(registry_, clock_, 28000);
  EXPECT_EQ(estimator.RemainingTime(), 0xFFFFFFFFu) << "unknown before the first status";
  estimator.Update(OnBattery(50));
  EXPECT_EQ(estimator.RemainingTime(), 14000000u);  // 3 h 53 min
  estimator.Update(OnAc(50));
  EXPECT_EQ(estimator.RemainingTime(), 0u);
  estimator.Update(OnBattery(platform::kPercentUnknown));
  EXPECT_EQ(estimator.RemainingTime(), 0xFFFFFFFFu);

  // Stored percents 100, 80 and 60 are the steps; the estimate for 70 never falls below what 60
  // gives.
  for (uint32_t v : {100u, 80u, 60u}) SetStat(kBatteryValuesKey, std::to_string(v), v);
  SetStat(kStatisticsKey, "average", 1000);  // 10 s per percent
  estimator.Update(OnBattery(70));
  // 70 x 1000 x 10 = 700000 ms.
  EXPECT_EQ(estimator.RemainingTime(), 700000u);
  clock_.Advance(50);
  estimator.Update(OnBattery(70));  // the same percent keeps counting down
  EXPECT_EQ(estimator.RemainingTime(), 650000u);
  clock_.Advance(200);
  // No Update here: RemainingTime counts down by the clock alone, 650000 - 200000 would be 450000,
  // but the floor is 60 x 1000 x 10 = 600000.
  EXPECT_EQ(estimator.RemainingTime(), 600000u) << "never below T(60)";
  // The fixed rate wins when enabled.
  SetStat(kFixedKey, "Enabled", 1);
  SetStat(kFixedKey, "average", 2000);
  estimator.Update(OnBattery(10));
  // The fixed average replaces the stored one: 10 x 2000 x 10 = 200000.
  EXPECT_EQ(estimator.RemainingTime(), 200000u);
}

// Atomics because the monitor's worker thread calls these while the test thread reads them.
class CountingListener : public PowerListener {
 public:
  void OnPowerInfo(const PowerStatus& s) override {
    last_percent = s.battery_life_percent;
    ++calls;
  }
  void OnPowerOn() override { ++power_ons; }
  std::atomic<int> calls{0};
  std::atomic<int> last_percent{0};
  std::atomic<int> power_ons{0};
};

TEST(PowerMonitorTest, WorkerRunsWhileListenersAreRegistered) {
  platform::testing::FakePower power;
  power.Set(OnBattery(42));
  PowerMonitor monitor(power, 5);
  std::vector<CountingListener> listeners(11);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(monitor.Register(&listeners[i]));
  // The eleventh listener is refused, and Unregister of it later returns false since it was never
  // added.
  EXPECT_FALSE(monitor.Register(&listeners[10])) << "ten at most";
  EXPECT_TRUE(monitor.running());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to ten seconds for the worker's first report to reach the last listener.
  while (listeners[9].calls == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(listeners[9].last_percent, 42);
  EXPECT_FALSE(monitor.Unregister(&listeners[10]));
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(monitor.Unregister(&listeners[i]));
  // The worker keeps running until the last listener is removed.
  EXPECT_TRUE(monitor.running());
  EXPECT_TRUE(monitor.Unregister(&listeners[9]));
  EXPECT_FALSE(monitor.running());
}

// One message queue as the platform's library keeps it, for the queue worker's tests.
struct FakeQueue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::vector<uint8_t>> messages;
  bool created = false, closed = false, requested = false, stopped = false;
  int reads = 0;
};
// The calls are lambdas capturing nothing, so they reach the test's queue through this pointer,
// which the test sets and clears.
FakeQueue* fake_queue = nullptr;
platform::coredll::Handle const kQueue = reinterpret_cast<platform::coredll::Handle>(1);

PowerQueueCalls FakeQueueCalls() {
  namespace cd = platform::coredll;
  PowerQueueCalls c;
  // Hands out a handle only for options of 3 messages of 216 bytes with read access; otherwise
  // null.
  c.create = [](const char16_t*, cd::MsgQueueOptions* o) -> cd::Handle {
    if (o->max_messages != 3 || o->max_message_size != 216 || !o->read_access) return nullptr;
    fake_queue->created = true;
    return kQueue;
  };
  c.request = [](cd::Handle, uint32_t flags) -> cd::Handle {
    fake_queue->requested = flags == 0xFFFFFFFF;
    return kQueue;
  };
  // Blocks like a read with an infinite timeout until a message is queued or the queue is closed;
  // closing returns 0, which lets the worker leave its wait. A message longer than the buffer is
  // cut, but *got reports its full size.
  c.read = [](cd::Handle, void* buffer, uint32_t size, uint32_t* got, uint32_t timeout,
              uint32_t*) -> cd::Bool {
    std::unique_lock lock(fake_queue->mu);
    ++fake_queue->reads;
    EXPECT_EQ(timeout, 0xFFFFFFFFu);
    fake_queue->cv.wait(lock, [] { return fake_queue->closed || !fake_queue->messages.empty(); });
    if (fake_queue->closed) return 0;
    std::vector<uint8_t> m = std::move(fake_queue->messages.front());
    fake_queue->messages.pop_front();
    std::memcpy(buffer, m.data(), std::min<size_t>(m.size(), size));
    *got = static_cast<uint32_t>(m.size());
    return 1;
  };
  // Sets closed under the lock and notifies, so a read already blocked wakes.
  c.close = [](cd::Handle) -> cd::Bool {
    std::lock_guard lock(fake_queue->mu);
    fake_queue->closed = true;
    fake_queue->cv.notify_all();
    return 1;
  };
  c.stop = [](cd::Handle) -> cd::Bool {
    fake_queue->stopped = true;
    return 1;
  };
  return c;
}

TEST(PowerMonitorTest, TheQueueWorkerSleepsUntilThePlatformReportsAChange) {
  FakeQueue queue;
  fake_queue = &queue;
  // Type at byte 0, flags at byte 4; when long enough, the percent goes at byte 2 of the status
  // record after the 16-byte header.
  auto post = [&](uint32_t type, uint32_t flags, size_t size, uint8_t percent) {
    std::vector<uint8_t> m(size);
    std::memcpy(m.data(), &type, 4);
    std::memcpy(m.data() + 4, &flags, 4);
    if (size >= 16 + platform::kPowerStatusRecordSize) m[16 + 2] = percent;
    std::lock_guard lock(queue.mu);
    queue.messages.push_back(std::move(m));
    queue.cv.notify_all();
  };
  platform::testing::FakePower power;
  PowerMonitor monitor(power, 5, FakeQueueCalls());
  CountingListener listener;
  ASSERT_TRUE(monitor.Register(&listener));
  post(8, 0, 16 + platform::kPowerStatusRecordSize, 61);  // a power information change
  post(1, 0x00010000, 16, 0);                             // power on
  post(1, 0, 16, 0);                                      // another transition: ignored
  post(8, 0, 12, 0);                                      // too short: ignored
  post(8, 0, 16 + platform::kPowerStatusRecordSize, 60);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listener.last_percent != 60 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Of five posts only the two full information changes call OnPowerInfo, and only the power-on
  // flag counts as OnPowerOn.
  EXPECT_EQ(listener.calls, 2);
  EXPECT_EQ(listener.power_ons, 1);
  EXPECT_TRUE(queue.created && queue.requested);
  // No polling: with nothing posted the worker only waits on the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(listener.calls, 2);
  // Six reads: one per posted message plus the one now blocked waiting, showing no polling between
  // them.
  EXPECT_EQ(queue.reads, 6);
  // The last listener going stops the worker out of its wait, and it gives the queue back.
  EXPECT_TRUE(monitor.Unregister(&listener));
  EXPECT_FALSE(monitor.running());
  EXPECT_TRUE(queue.stopped && queue.closed);
  fake_queue = nullptr;
}

TEST_F(BatteryTest, MonitoredBatteryGivesPercentSourceAndEstimate) {
  platform::testing::FakePower power;
  power.Set(OnBattery(79));
  MonitoredBattery battery(power, clock_, Statistics(),
                           std::make_unique<BatteryEstimator>(registry_, clock_, 28000));
  BatteryFigures f = battery.Battery();
  EXPECT_EQ(f.percent, 79u);
  EXPECT_FALSE(f.on_ac);
  // 79 x 28000 x 10 ms / 60000 = 368 minutes by integer division.
  EXPECT_EQ(f.minutes_left, 79u * 28000 * 10 / 60000);
  power.Set(OnAc(80));
  // The empty status shows the battery rereads the power source instead of using the argument.
  battery.OnPowerInfo({});
  f = battery.Battery();
  EXPECT_EQ(f.percent, 80u);
  EXPECT_TRUE(f.on_ac);
  EXPECT_EQ(f.minutes_left, std::nullopt);
  EXPECT_EQ(battery.RemainingTime(), 0u);
  // A failed reading keeps what was known; an unknown percent keeps the percent.
  power.Fail(true);
  battery.OnPowerInfo({});
  EXPECT_EQ(battery.Battery().percent, 80u);
  power.Fail(false);
  power.Set(OnBattery(platform::kPercentUnknown));
  battery.OnPowerInfo({});
  // The percent stays 80, but the estimate becomes unknown (all ones).
  EXPECT_EQ(battery.Battery().percent, 80u);
  EXPECT_EQ(battery.RemainingTime(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace service
