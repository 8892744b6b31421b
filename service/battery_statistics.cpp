/*
 * Learns how fast the battery drains and turns that into a remaining-time estimate.
 * BatteryStatistics::Update watches each status, opens a discharge period once readings have
 * settled, and records percent drops within it. Finished periods store their rate in a ring of
 * registry slots under the statistics lock. AverageRate blends those slots, minus outliers, into
 * the stored average. BatteryEstimator reads that average, or a fixed one when enabled, and counts
 * down from the estimate made at the last percent step.
 */
#include "service/battery_statistics.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace service {
namespace {

using platform::RegRoot;
using platform::RegValue;

// A period only opens once a minute has passed since both the last resume and the last time on
// external power.
constexpr uint32_t kSettleMs = 60000;
constexpr uint32_t kLongGapSeconds = 86401;
constexpr uint32_t kSleepGapSeconds = 10;
constexpr uint32_t kMinimumDrop = 5;

// Missing values and values of another type read as 0, which callers treat as empty slots or unset
// figures.
uint32_t ReadDword(platform::Registry& registry, const char* key, const std::string& name) {
  auto value = registry.GetValue(RegRoot::kLocalMachine, key, name);
  if (!value.ok() || value->type != platform::RegType::kDword) return 0;
  return value->dword;
}

void WriteDword(platform::Registry& registry, const char* key, const std::string& name,
                uint32_t v) {
  (void)registry.CreateKey(RegRoot::kLocalMachine, key);
  (void)registry.SetValue(RegRoot::kLocalMachine, key, RegValue::Dword(name, v));
}

// Holds the statistics lock for a scope (waited for without a time-out).
class LockHeld {
 public:
  explicit LockHeld(platform::NamedMutex& m) : m_(m) {
    // The destructor unlocks only when this lock call succeeded.
    held_ = m_.Lock(platform::kWaitForever).ok();
  }
  ~LockHeld() {
    if (held_) (void)m_.Unlock();
  }
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;

 private:
  platform::NamedMutex& m_;
  bool held_ = false;
};

}  // namespace

std::optional<uint32_t> AverageRate(std::vector<RateSample> samples, uint32_t new_rate,
                                    uint32_t new_weight) {
  // Zero rates are empty slots and take no part in the average.
  std::erase_if(samples, [](const RateSample& s) { return s.rate == 0; });
  if (samples.size() > 5) {
    // Outlier removal starts above five samples; above ten, the single lowest and highest rates go
    // first.
    if (samples.size() > 10) {
      auto by_rate = [](const RateSample& a, const RateSample& b) { return a.rate < b.rate; };
      samples.erase(std::min_element(samples.begin(), samples.end(), by_rate));
      samples.erase(std::max_element(samples.begin(), samples.end(), by_rate));
    }
    const double n = static_cast<double>(samples.size());
    double sum = 0;
    for (const RateSample& s : samples) sum += s.rate;
    const double mean = sum * (1.0 / n);
    double squares = 0;
    for (const RateSample& s : samples) squares += (mean - s.rate) * (mean - s.rate);
    // Three times the variance, not the standard deviation: the rule the stored figures keep.
    const double limit = 3.0 * (squares * (1.0 / n));
    // Walks backwards so each erase leaves the indexes still to visit valid.
    for (size_t i = samples.size(); i-- > 0;) {
      if (std::fabs(mean - samples[i].rate) > limit) samples.erase(samples.begin() + i);
    }
  }
  uint32_t total_weight = 0;
  double weighted = 0;
  for (const RateSample& s : samples) {
    total_weight += s.weight;
    weighted += static_cast<double>(static_cast<uint32_t>(s.weight * s.rate));
  }
  if (new_weight >= 1) {
    // A large new sample counts as much as all stored weight together: stored (200, weight 10) and
    // (400, weight 5) with new rate 300, weight 20 give effective 15, so (2000 + 2000 + 4500) / 30
    // = 283.
    uint32_t effective = new_weight > 10 && total_weight > 10 ? total_weight : new_weight;
    weighted += static_cast<double>(static_cast<uint32_t>(effective * new_rate));
    total_weight += effective;
  }
  // With no weight at all there is nothing to average, and callers then leave the stored average
  // alone.
  if (total_weight == 0) return std::nullopt;
  return static_cast<uint32_t>(weighted / total_weight);
}

platform::Result<std::unique_ptr<BatteryStatistics>> BatteryStatistics::Create(
    platform::Registry& registry, platform::NamedMutexes& mutexes, platform::Clock& clock,
    bool polling) {
  auto lock = mutexes.Create(kStatisticsLockName, false);
  if (!lock.ok()) return lock.status();
  return std::unique_ptr<BatteryStatistics>(
      new BatteryStatistics(registry, std::move(lock.value()), clock, polling));
}

BatteryStatistics::BatteryStatistics(platform::Registry& registry,
                                     std::unique_ptr<platform::NamedMutex> lock,
                                     platform::Clock& clock, bool polling)
    : registry_(registry),
      lock_(std::move(lock)),
      clock_(clock),
      polling_(polling),
      resume_tick_(clock.TickCount()),
      external_tick_(clock.TickCount()) {}

BatteryStatistics::~BatteryStatistics() {
  if (in_period_) FinishPeriod();
}

void BatteryStatistics::Update(const platform::PowerStatus& status) {
  const platform::UtcSeconds now = clock_.UtcNow();
  const uint32_t tick = clock_.TickCount();
  const uint8_t p = status.battery_life_percent;
  const bool external = status.ac_line_status == platform::kAcOnline;

  // A gap of a day or more between updates closes any open period below.
  const bool long_gap = updated_ && now - last_time_ >= kLongGapSeconds;
  // When polling, a gap of over ten seconds is taken as a resume from sleep and restarts the
  // settle time.
  if (polling_ && updated_ && now - last_time_ > kSleepGapSeconds) resume_tick_ = tick;
  if (external) external_tick_ = tick;
  const bool settled =
      !external && tick - resume_tick_ > kSettleMs && tick - external_tick_ > kSettleMs;
  const bool changed = p != last_percent_ && p != platform::kPercentUnknown;
  // Each percent seen is stored as a value named after itself, building the set of steps the
  // estimator searches for the next step down.
  if (changed) WriteDword(registry_, kBatteryValuesKey, std::to_string(p), p);

  if (settled) {
    if (in_period_) {
      // A rise above the last drop closes the period; a new one opens only on a later changed
      // reading.
      if (long_gap || drop_percent_ < p) FinishPeriod();
      if (in_period_ && changed && p < drop_percent_ && p <= 100) RecordDrop(p, tick);
    } else if (changed) {
      in_period_ = true;
      start_tick_ = drop_tick_ = tick;
      start_percent_ = drop_percent_ = p;
    }
  }
  last_time_ = now;
  last_percent_ = p;
  updated_ = true;
}

uint32_t BatteryStatistics::Rate() const {
  // Hundredths of a second per percent point: 1800 s over 10 points gives 180000 / 10 = 18000.
  return ((drop_tick_ - start_tick_) / 1000 * 100) / (start_percent_ - drop_percent_);
}

std::vector<RateSample> BatteryStatistics::StoredSamples() {
  std::vector<RateSample> samples;
  for (int slot = 0; slot < kStatisticsSlots; ++slot) {
    std::string name = std::to_string(slot);
    samples.push_back({ReadDword(registry_, kStatisticsKey, name),
                       ReadDword(registry_, kStatisticsKey, name + "_weight")});
  }
  return samples;
}

void BatteryStatistics::RecordDrop(uint8_t percent, uint32_t tick) {
  drop_tick_ = tick;
  drop_percent_ = percent;
  // Drops under five points still move the drop mark but are too small to average.
  if (start_percent_ - percent < static_cast<int>(kMinimumDrop)) return;
  LockHeld held(*lock_);
  // The running period is blended in with its drop as weight, so the average updates before the
  // period ends.
  provisional_average_ = AverageRate(StoredSamples(), Rate(), start_percent_ - percent);
  if (provisional_average_) {
    WriteDword(registry_, kStatisticsKey, "average", *provisional_average_);
  }
}

void BatteryStatistics::FinishPeriod() {
  in_period_ = false;
  if (start_percent_ - drop_percent_ < static_cast<int>(kMinimumDrop)) return;
  const uint32_t rate = Rate();
  const uint32_t points = start_percent_ - drop_percent_;
  LockHeld held(*lock_);
  // The index wraps modulo the slot count, overwriting the oldest rate.
  uint32_t index = ReadDword(registry_, kStatisticsKey, "index") % kStatisticsSlots;
  WriteDword(registry_, kStatisticsKey, std::to_string(index), rate);
  WriteDword(registry_, kStatisticsKey, std::to_string(index) + "_weight", points);
  WriteDword(registry_, kStatisticsKey, "index", (index + 1) % kStatisticsSlots);
  // Averaged from the slots alone, since the finished period is now one of them.
  if (auto average = AverageRate(StoredSamples(), 0, 0)) {
    WriteDword(registry_, kStatisticsKey, "average", *average);
  }
}

uint32_t BatteryEstimator::TimeFor(uint32_t percent) {
  if (percent == 0) return 0;
  // A nonzero Enabled value under the fixed key selects the fixed average over the learned one.
  uint32_t rate = ReadDword(registry_, kFixedKey, "Enabled") != 0
                      ? ReadDword(registry_, kFixedKey, "average")
                      : ReadDword(registry_, kStatisticsKey, "average");
  if (rate == 0) rate = default_rate_;
  // Rate times 10 is milliseconds per point: 18000 at 50 percent gives 9000000 ms.
  return static_cast<uint32_t>(static_cast<double>(rate) * percent * 10.0);
}

void BatteryEstimator::Update(const platform::PowerStatus& status) {
  const uint8_t p = status.battery_life_percent;
  if (status.ac_line_status == platform::kAcOnline) {
    state_ = kExternal;
  } else if (p == platform::kPercentUnknown) {
    state_ = kUnknown;
  } else if (state_ != kEstimating || p < percent_) {
    percent_ = p;
    tick_ = clock_.TickCount();
    estimate_ = TimeFor(p);
    // The battery reports in steps: the estimate never goes below the next step down.
    uint32_t below = 0;
    auto values = registry_.ListValues(RegRoot::kLocalMachine, kBatteryValuesKey);
    if (values.ok()) {
      for (const RegValue& v : *values) {
        if (v.type == platform::RegType::kDword && v.dword < p) below = std::max(below, v.dword);
      }
    }
    lower_bound_ = TimeFor(below);
    state_ = kEstimating;
  }
}

uint32_t BatteryEstimator::RemainingTime() {
  if (state_ == kExternal) return 0;
  // All bits set marks an unknown remaining time.
  if (state_ == kUnknown) return 0xFFFFFFFFu;
  const uint32_t elapsed = clock_.TickCount() - tick_;
  uint32_t left = estimate_ > elapsed ? estimate_ - elapsed : 0;
  // At least 1, so a running estimate never equals the 0 returned on external power.
  return std::max({left, lower_bound_, 1u});
}

}  // namespace service
