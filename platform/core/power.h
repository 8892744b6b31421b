// The phone's power status: whether it runs on external power and how full its battery is (the
// platform's extended power status). Power notifications are not part of this interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/core/result.h"

namespace platform {

// AC line status values.
inline constexpr uint8_t kAcOffline = 0;
inline constexpr uint8_t kAcOnline = 1;
inline constexpr uint8_t kAcUnknown = 255;
// Battery flag bits.
inline constexpr uint8_t kBatteryHigh = 0x01;
inline constexpr uint8_t kBatteryLow = 0x02;
inline constexpr uint8_t kBatteryCritical = 0x04;
inline constexpr uint8_t kBatteryCharging = 0x08;
inline constexpr uint8_t kNoBattery = 0x80;
inline constexpr uint8_t kBatteryUnknown = 0xFF;
inline constexpr uint8_t kPercentUnknown = 255;
inline constexpr uint32_t kTimeUnknown = 0xFFFFFFFFu;

struct PowerStatus {
  uint8_t ac_line_status = kAcUnknown;
  uint8_t battery_flag = kBatteryUnknown;
  uint8_t battery_life_percent = kPercentUnknown;  // 0..100
  uint32_t battery_life_time = kTimeUnknown;       // seconds left on battery
  uint32_t battery_full_life_time = kTimeUnknown;  // seconds a full battery lasts
  bool operator==(const PowerStatus&) const = default;
};

// The 56-byte extended power status record as programs read it: byte 0 the AC line status,
// byte 1 the battery flag, byte 2 the percent, bytes 4-7 and 8-11 the two battery times
// (little-endian); the rest is 0.
inline constexpr size_t kPowerStatusRecordSize = 56;
std::array<uint8_t, kPowerStatusRecordSize> EncodePowerStatusRecord(const PowerStatus& status);
PowerStatus DecodePowerStatusRecord(std::span<const uint8_t, kPowerStatusRecordSize> record);

class Power {
 public:
  Power() = default;
  Power(const Power&) = delete;
  Power& operator=(const Power&) = delete;
  virtual ~Power() = default;

  // The current status. `refresh` asks the battery driver for a fresh reading instead of the
  // last one it reported. Unavailable when the platform cannot tell. Any thread.
  virtual Result<PowerStatus> GetStatus(bool refresh) = 0;
};

}  // namespace platform
