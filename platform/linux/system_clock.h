// The host's clock seen through the device: UTC plus the device's clock offset.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/clock.h"

namespace platform::linux_backend {

class SystemClock : public Clock {
 public:
  // offset_seconds is added to the host's UTC time (the device profile's clock offset).
  explicit SystemClock(int64_t offset_seconds = 0) : offset_(offset_seconds) {}

  UtcSeconds UtcNow() override;
  uint32_t UtcMillis() override;
  uint32_t TickCount() override;
  void SetOffset(int64_t offset_seconds) { offset_ = offset_seconds; }

 private:
  std::atomic<int64_t> offset_;
};

}  // namespace platform::linux_backend
