/*
 * Reads the host's clocks: UTC seconds shifted by an atomically held offset, the millisecond part
 * of the current second, and a monotonic millisecond tick.
 */
#include "platform/linux/system_clock.h"

#include <time.h>

namespace platform::linux_backend {

UtcSeconds SystemClock::UtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<UtcSeconds>(static_cast<int64_t>(ts.tv_sec) + offset_.load());
}

uint32_t SystemClock::UtcMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A value from 0 to 999, taken from its own reading rather than UtcNow's.
  return static_cast<uint32_t>(ts.tv_nsec / 1'000'000);
}

uint32_t SystemClock::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncated to 32 bits, so it wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1'000'000);
}

}  // namespace platform::linux_backend
