// The device's power status on Linux: the device profile's simulated battery, or the host's
// own power supplies. device.json is read on every call, so a change made by devicectl (or a
// test) is seen at once:
//   "power": {"ac": 1, "percent": 80, "life_time": 3900}  a simulated battery (the default is
//                                                          external power, 100 %)
//   "power": {"source": "host"}                            /sys/class/power_supply
//   "power": {"fail": true}                                the status query fails
#pragma once

#include <string>

#include "platform/core/power.h"

namespace platform::linux_backend {

class LinuxPower : public Power {
 public:
  // `profile_path` is the device's device.json; `supplies_dir` where the host lists its power
  // supplies.
  explicit LinuxPower(std::string profile_path,
                      std::string supplies_dir = "/sys/class/power_supply")
      : profile_path_(std::move(profile_path)), supplies_dir_(std::move(supplies_dir)) {}

  Result<PowerStatus> GetStatus(bool refresh) override;
  // Whether the profile asks for the host's power supplies (which no file change announces).
  bool FollowsHost() const;

 private:
  PowerStatus HostStatus() const;
  std::string profile_path_;
  std::string supplies_dir_;
};

// The battery flag bits that go with a percent and the power source.
uint8_t BatteryFlagFor(uint8_t percent, bool external);

}  // namespace platform::linux_backend
