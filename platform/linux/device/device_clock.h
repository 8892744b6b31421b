// The device's clock: the host's clock plus the device's clock offset. The offset lives in
// device.json and, for running programs, in run/clock, a small file every program of the device
// maps into memory, so `devicectl clock set` moves the time of all of them at once and reading
// the time stays one clock_gettime and one load. The tick count (milliseconds since an arbitrary
// start, for measuring intervals) is the host's monotonic clock plus the time let pass at once
// by `devicectl clock pass`, also kept in run/clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/clock.h"
#include "platform/core/result.h"
#include "platform/linux/device/device_root.h"

namespace platform::linux_backend {

class DeviceClock : public Clock {
 public:
  // Maps run/clock of the device, first bringing it in line with device.json's offset. On a
  // device whose run/ cannot be written, the clock keeps device.json's offset as read now.
  static Result<std::unique_ptr<DeviceClock>> Open(const DeviceRoot& root);
  ~DeviceClock() override;

  UtcSeconds UtcNow() override;
  uint32_t UtcMillis() override;
  uint32_t TickCount() override;
  int64_t OffsetSeconds() const;

 private:
  DeviceClock(int fd, int64_t* shared) : fd_(fd), shared_(shared) {}
  explicit DeviceClock(int64_t fixed_offset) : fd_(-1), fixed_(fixed_offset), shared_(&fixed_) {}

  int fd_;           // -1 when the offset is not shared
  int64_t fixed_ = 0;
  int64_t* shared_;  // the mapped offset, or &fixed_
};

// Sets the device's clock offset in device.json and run/clock; every DeviceClock of the device
// sees it from its next reading on.
Status SetDeviceClockOffset(DeviceRoot& root, int64_t offset_seconds);

// Lets time pass on the device at once: its clock and its tick count both move forward, as if
// the device had run that long (a set clock moves only the clock).
Status PassDeviceTime(DeviceRoot& root, uint32_t seconds);

// Host UTC time in whole seconds, signed (the offset may take the device before 1970 or past
// 2106; callers clamp).
int64_t HostUtcSeconds();

}  // namespace platform::linux_backend
