// A clock for tests: time stands still until the test moves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/clock.h"

namespace platform::testing {

class ManualClock : public Clock {
 public:
  explicit ManualClock(UtcSeconds start = 1'700'000'000u) : utc_(start) {}

  UtcSeconds UtcNow() override { return utc_.load(); }
  uint32_t UtcMillis() override { return millis_.load(); }
  uint32_t TickCount() override { return tick_.load(); }

  // Moves UTC time and the tick count forward together.
  void Advance(uint32_t seconds, uint32_t millis = 0);
  // Sets the UTC time (forward or back) as a user changing the clock; the tick count stays.
  void Set(UtcSeconds utc, uint32_t millis = 0) {
    utc_ = utc;
    millis_ = millis;
  }

 private:
  std::atomic<UtcSeconds> utc_;
  std::atomic<uint32_t> millis_{0};
  std::atomic<uint32_t> tick_{0};
};

}  // namespace platform::testing
