// The battery's learned discharge rate and the remaining time it gives.
//
// BatteryStatistics measures, while the phone runs on battery, how long each percent of charge
// lasts, and keeps up to 20 samples (hundredths of a second per percent, each weighted by the
// points it covers) and their average in a statistics key shared with the maker's sibling
// product, written only under a named lock. BatteryEstimator turns the average into the time
// left for the current charge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/named_mutex.h"
#include "platform/core/power.h"
#include "platform/core/registry.h"
#include "platform/core/result.h"

namespace service {

inline constexpr char kStatisticsKey[] = "SOFTWARE\\Quorlane\\Cornice\\Statistics2";
inline constexpr char kFixedKey[] = "SOFTWARE\\Quorlane\\Cornice\\Statistics2\\Fixed";
inline constexpr char kBatteryValuesKey[] =
    "SOFTWARE\\Quorlane\\Cornice\\Statistics2\\BatteryValues";
inline constexpr char kStatisticsLockName[] = "sozwyzrtprkkledagoq4";
inline constexpr int kStatisticsSlots = 20;

// One stored sample.
struct RateSample {
  uint32_t rate = 0;    // hundredths of a second per percent
  uint32_t weight = 0;  // percent points covered
};

// The weighted average of the samples with an optional new one (weight 0: none), by the rule
// the sibling product shares: with more than 5 samples the outliers go (more than 10: the
// smallest and largest first); a new sample heavier than 10 points counts as much as all stored
// ones together. nullopt when nothing is left to average.
std::optional<uint32_t> AverageRate(std::vector<RateSample> samples, uint32_t new_rate,
                                    uint32_t new_weight);

class BatteryStatistics {
 public:
  // `polling`: the power status is polled (a gap of more than 10 s between updates means the
  // device slept). Fails when the named lock cannot be made.
  static platform::Result<std::unique_ptr<BatteryStatistics>> Create(
      platform::Registry& registry, platform::NamedMutexes& mutexes, platform::Clock& clock,
      bool polling);
  // An open discharge period is finished.
  ~BatteryStatistics();

  void Update(const platform::PowerStatus& status);

  bool in_period() const { return in_period_; }
  // The average last computed with a provisional sample (not stored), if any.
  std::optional<uint32_t> provisional_average() const { return provisional_average_; }

 private:
  BatteryStatistics(platform::Registry& registry, std::unique_ptr<platform::NamedMutex> lock,
                    platform::Clock& clock, bool polling);
  void RecordDrop(uint8_t percent, uint32_t tick);
  void FinishPeriod();
  std::vector<RateSample> StoredSamples();
  uint32_t Rate() const;

  platform::Registry& registry_;
  std::unique_ptr<platform::NamedMutex> lock_;
  platform::Clock& clock_;
  bool polling_;
  platform::UtcSeconds last_time_ = 0;
  bool updated_ = false;
  uint8_t last_percent_ = platform::kPercentUnknown;
  uint32_t resume_tick_;
  uint32_t external_tick_;
  bool in_period_ = false;
  uint32_t start_tick_ = 0;
  uint8_t start_percent_ = 0;
  uint32_t drop_tick_ = 0;
  uint8_t drop_percent_ = 0;
  std::optional<uint32_t> provisional_average_;
};

class BatteryEstimator {
 public:
  // `default_rate`: hundredths of a second per percent when nothing is learned (28000 on a
  // recent phone, else 14000).
  BatteryEstimator(platform::Registry& registry, platform::Clock& clock, uint32_t default_rate)
      : registry_(registry), clock_(clock), default_rate_(default_rate) {}

  void Update(const platform::PowerStatus& status);
  // Milliseconds left: 0 on external power, 0xFFFFFFFF unknown, else at least 1.
  uint32_t RemainingTime();

  // Time a charge of `percent` lasts at the learned rate, in ms.
  uint32_t TimeFor(uint32_t percent);

 private:
  enum State { kExternal = 1, kEstimating = 2, kUnknown = 3 };
  platform::Registry& registry_;
  platform::Clock& clock_;
  uint32_t default_rate_;
  State state_ = kUnknown;
  uint8_t percent_ = 0;
  uint32_t tick_ = 0;
  uint32_t estimate_ = 0;
  uint32_t lower_bound_ = 0;
};

}  // namespace service
