// The device manager of a device on Linux: "NLG0:" reaches the netlogd process of the device
// over run/netlog.sock; "BKL1:" is the backlight (backlight_device.h) on the device's own power
// status; "NDS0:" and "CTE0:" are stand-ins that accept their codes. Every call
// is recorded in run/calls.log, and device.json's "absent_devices" list (["NLG0:",
// "RasIOControl"]) takes devices and the dial-up control entry point away.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/device_profile.h"
#include "platform/core/device_router.h"
#include "platform/linux/processes/dl_libraries.h"

namespace platform::linux_backend {

// netlogd's control socket in the device's run/ folder.
inline constexpr const char* kNetlogSocketFile = "netlog.sock";
// The name in "absent_devices" that takes "RasIOControl" out of "coredll.dll".
inline constexpr const char* kRasIoControlName = "RasIOControl";

// A device with nothing behind it: it answers the codes it was given with success and any other
// code with kErrorNotSupported.
class StandInDevice : public DeviceDriver {
 public:
  StandInDevice(std::string library, bool loaded_by_platform, std::set<uint32_t> codes)
      : library_(std::move(library)), loaded_(loaded_by_platform), codes_(std::move(codes)) {}

  std::string library() const override { return library_; }
  bool LoadedByPlatform() override { return loaded_; }
  bool Loadable() override { return true; }
  Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) override;

 private:
  std::string library_;
  bool loaded_;
  std::set<uint32_t> codes_;
};

// The manager of the device in `device_root` with its netlog and backlight drivers and stand-ins.
std::unique_ptr<DeviceRouter> MakeDeviceManager(const std::string& device_root);

// The "absent_devices" setting of a profile, as written ([] when missing or not a list).
std::vector<std::string> AbsentDevices(const DeviceProfile& profile);
// True when `name` ("nlg0:", "NLG0", "RasIOControl") is in the list, letter case ignored.
bool ListedAbsent(const std::vector<std::string>& absent, std::string_view name);

// Takes "RasIOControl" out of the libraries' "coredll.dll" when the profile lists it absent, so
// that looking it up finds nothing.
void ApplyAbsentEntryPoints(const DeviceProfile& profile, DlLibraries& libraries);

}  // namespace platform::linux_backend
