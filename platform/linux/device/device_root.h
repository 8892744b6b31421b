// The device root: the folder that is one emulated phone (registry.db, fs/, run/, device.json).
// Every program of the device finds it the same way and maps phone paths into it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/device_profile.h"
#include "platform/core/files.h"
#include "platform/core/result.h"

namespace platform::linux_backend {

// The environment variable that names the device root for programs started on the device.
inline constexpr const char* kDeviceRootVariable = "DEVICE_ROOT";

class DeviceRoot {
 public:
  // The device folder: `flag_value` (from --device) when not empty, else $DEVICE_ROOT when set,
  // else "./device". Made absolute.
  static std::string Resolve(std::string_view flag_value);

  // Opens the device in `dir`, creating the folder, fs/ (with the special folders), run/ and a
  // default device.json when missing (its time zone taken from the host). Corruption for a
  // device.json that cannot be read as a profile; the file is then left as it is.
  static Result<std::unique_ptr<DeviceRoot>> Open(const std::string& dir);

  const std::string& dir() const { return dir_; }
  std::string RegistryPath() const { return dir_ + "/registry.db"; }
  std::string FsDir() const { return dir_ + "/fs"; }
  std::string RunDir() const { return dir_ + "/run"; }
  std::string ProfilePath() const { return dir_ + "/device.json"; }
  // The regional conventions of the profile's locale (locale_conventions_file.h).
  std::string LocaleConventionsPath() const { return dir_ + "/locale.json"; }

  // The profile as read when the root was opened.
  const DeviceProfile& profile() const { return profile_; }
  // Reads device.json again (other programs may have changed it).
  Result<DeviceProfile> LoadProfile() const;
  // Replaces device.json atomically (write and rename); settings this program does not know
  // are written back as they were read.
  Status SaveProfile(const DeviceProfile& profile);

  // The host file of a phone path. Existing folders and files are found case-insensitively, as
  // on the phone; parts that do not exist keep the given spelling. InvalidArgument for a path
  // that leaves the file system's root.
  Result<std::string> HostPath(std::string_view phone_path) const;
  std::string SpecialFolderHostPath(SpecialFolder folder) const;

 private:
  DeviceRoot(std::string dir, DeviceProfile profile) : dir_(std::move(dir)), profile_(std::move(profile)) {}

  std::string dir_;
  DeviceProfile profile_;
};

// DeviceRoot::HostPath for the phone's file system in `fs_dir` (a device's fs/), for code that
// has the folder but no DeviceRoot.
Result<std::string> HostPathIn(const std::string& fs_dir, std::string_view phone_path);

// device.json's text <-> profile. Parse gives Corruption with the reason for bad JSON or a
// setting of the wrong type; missing settings keep their defaults.
Result<DeviceProfile> ParseDeviceProfile(std::string_view json_text);
std::string FormatDeviceProfile(const DeviceProfile& profile);
// The host's time zone identifier: /etc/timezone, else the /etc/localtime link, else "UTC".
std::string HostTimeZoneId();

}  // namespace platform::linux_backend
