// The device manager as a router: each device name ("NLG0:") maps to a driver object. The
// platform backends build one with the drivers their device has (netlog, backlight, stand-ins).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/devices.h"

namespace platform {

class DeviceRouter : public Devices {
 public:
  // Called for every call of the manager and of the devices it opened, with a line such as
  // "NDS0: IoControl(0x0017004E, 0) = ok"; for logs that tests read. May be empty.
  using CallRecorder = std::function<void(const std::string& line)>;
  // Asked on every register and open: true when the device profile says the device is absent.
  using AbsenceCheck = std::function<bool(std::string_view device_name)>;

  DeviceRouter() = default;

  // Adds or replaces the driver of `name` ("BKL1:"; letter case does not matter).
  void AddDriver(std::string_view name, std::unique_ptr<DeviceDriver> driver);
  void SetRecorder(CallRecorder recorder);
  void SetAbsenceCheck(AbsenceCheck check);

  DeviceRegistration RegisterDevice(std::string_view prefix, uint32_t index,
                                    std::string_view library) override;
  bool DeregisterDevice(DeviceRegistration registration) override;
  Result<std::unique_ptr<OpenDevice>> Open(std::string_view name, uint32_t access,
                                           uint32_t share) override;

  // "NLG0:" in the spelling drivers are keyed by.
  static std::string DeviceName(std::string_view prefix, uint32_t index);

 private:
  struct Entry {
    std::string name;  // as added
    std::shared_ptr<DeviceDriver> driver;
    DeviceRegistration registration = kNoRegistration;
  };
  Entry* Find(std::string_view name);  // under mu_
  bool Absent(std::string_view name) const;
  void Record(const std::string& line) const;

  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;  // by upper-case name
  DeviceRegistration next_registration_ = 1;
  CallRecorder recorder_;
  AbsenceCheck absent_;
};

}  // namespace platform
