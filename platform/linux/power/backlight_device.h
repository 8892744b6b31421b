// The backlight driver "BKL1:" of a device on Linux. It takes a new setting s (0 automatic,
// 1..10) through control code 8 (external power) or 7 (battery), each with a 4-byte input.
// Every code is appended to run/backlight.log as "<code> <s>" so that tests and users can read
// what the system asked for. With "backlight": {"sysfs": "NAME"} in device.json (a folder of
// /sys/class/backlight, or a full path) the setting of the current power source also sets the
// host's brightness to s tenths of its maximum; otherwise the backlight is simulated. The
// profile's "absent_devices" list (the device manager's) takes the device away.
#pragma once

#include <memory>
#include <string>

#include "platform/core/device_router.h"
#include "platform/core/power.h"

namespace platform::linux_backend {

inline constexpr uint32_t kBacklightBatteryCode = 7;
inline constexpr uint32_t kBacklightExternalCode = 8;
inline constexpr const char* kBacklightLogFile = "backlight.log";

class BacklightDevice : public DeviceDriver {
 public:
  // `power` (may be null: then every setting applies) must outlive the driver.
  BacklightDevice(std::string device_root, Power* power,
                  std::string backlight_class_dir = "/sys/class/backlight")
      : device_root_(std::move(device_root)),
        power_(power),
        class_dir_(std::move(backlight_class_dir)) {}
  // The same with a power status of its own, for a device manager that has no other owner for
  // it.
  BacklightDevice(std::string device_root, std::unique_ptr<Power> power)
      : device_root_(std::move(device_root)),
        owned_power_(std::move(power)),
        power_(owned_power_.get()),
        class_dir_("/sys/class/backlight") {}

  std::string library() const override { return "backlight.dll"; }
  bool LoadedByPlatform() override { return true; }
  bool Loadable() override { return true; }
  Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) override;

 private:
  std::string device_root_;
  std::unique_ptr<Power> owned_power_;
  Power* power_;
  std::string class_dir_;
};

// Adds "BKL1:" to a device's manager.
void AddBacklightDevice(DeviceRouter& router, const std::string& device_root, Power* power);

}  // namespace platform::linux_backend
