/*
 * Advance carries milliseconds into UTC seconds (900 ms plus 250 ms gives one more second and 150
 * ms) and moves the tick count by the whole span.
 */
#include "platform/testing/manual_clock.h"

namespace platform::testing {

void ManualClock::Advance(uint32_t seconds, uint32_t millis) {
  uint64_t total_ms = uint64_t{millis_.load()} + millis;
  utc_ += seconds + static_cast<uint32_t>(total_ms / 1000);
  millis_ = static_cast<uint32_t>(total_ms % 1000);
  tick_ += seconds * 1000u + millis;
}

}  // namespace platform::testing
