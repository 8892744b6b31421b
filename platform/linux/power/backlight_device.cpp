/*
 * Serves the "BKL1:" driver: each open reads the profile once to choose a host backlight folder,
 * and OpenBacklight logs every accepted setting and, when the power source matches the code,
 * scales it into the host's brightness. A missing or unparsable profile, or one without a "sysfs"
 * name, gives a backlight that only logs.
 */
#include "platform/linux/power/backlight_device.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::linux_backend {
namespace {

constexpr uint32_t kErrorAccessDenied = 5;

// The host backlight folder named by the profile, or "" for a simulated backlight.
std::string HostBacklight(const std::string& device_root, const std::string& class_dir) {
  std::ifstream in(device_root + "/device.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json profile = nlohmann::json::parse(text.str(), nullptr, false);
  if (!profile.is_object() || !profile.contains("backlight") || !profile["backlight"].is_object()) {
    return "";
  }
  const std::string name = profile["backlight"].value("sysfs", std::string());
  if (name.empty()) return "";
  // A relative name is joined to the class folder, so "acpi_video0" gives
  // "/sys/class/backlight/acpi_video0"; a name starting with "/" is used as given.
  return name.front() == '/' ? name : class_dir + "/" + name;
}

class OpenBacklight : public OpenDevice {
 public:
  OpenBacklight(std::string log_path, std::string host_dir, Power* power)
      : log_path_(std::move(log_path)), host_dir_(std::move(host_dir)), power_(power) {}

  IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t>) override {
    if (code != kBacklightBatteryCode && code != kBacklightExternalCode) {
      return {false, 0, kErrorNotSupported};
    }
    if (input.size() != 4) return {false, 0, kErrorInvalidParameter};
    uint32_t s = 0;
    if (input.value) {
      s = *input.value;
    } else {
      // Byte input is read little-endian: {5, 0, 0, 0} gives s = 5.
      for (int i = 0; i < 4; ++i) s |= static_cast<uint32_t>(input.bytes[i]) << (8 * i);
    }
    {
      // Scoped so the log line is written and the file closed before the host is touched; codes of
      // both power sources are logged, s = 0 included.
      std::ofstream log(log_path_, std::ios::app);
      log << code << ' ' << s << '\n';
    }
    if (host_dir_.empty() || !Applies(code) || s == 0) return {true, 0, 0};
    // No light sensor on the host: the automatic setting leaves the brightness as it is.
    std::ifstream max_in(host_dir_ + "/max_brightness");
    long max = 0;
    max_in >> max;
    // A missing or unreadable max_brightness reads as 0 and fails the setting rather than writing
    // a guess.
    if (max <= 0) return {false, 0, kErrorAccessDenied};
    // s tenths of the maximum, never below 1: max 255 and s = 5 give 127; s above 10 counts as 10;
    // max 5 and s = 1 give 0, raised to 1.
    const long value = std::max(1L, max * std::min<long>(s, 10) / 10);
    std::ofstream out(host_dir_ + "/brightness");
    out << value << '\n';
    out.flush();
    return out ? IoOutcome{true, 0, 0} : IoOutcome{false, 0, kErrorAccessDenied};
  }

 private:
  // The setting of the power source the phone runs on now is the one the screen shows.
  bool Applies(uint32_t code) const {
    if (power_ == nullptr) return true;
    auto status = power_->GetStatus(false);
    // A failed status query counts as battery power, so then only the battery code applies.
    const bool external = status.ok() && status->ac_line_status == kAcOnline;
    return (code == kBacklightExternalCode) == external;
  }

  std::string log_path_;
  std::string host_dir_;
  Power* power_;
};

}  // namespace

Result<std::unique_ptr<OpenDevice>> BacklightDevice::Open(uint32_t, uint32_t) {
  // The profile is read at each open, so a changed "sysfs" name takes effect only for later opens.
  return std::unique_ptr<OpenDevice>(new OpenBacklight(
      device_root_ + "/run/" + kBacklightLogFile, HostBacklight(device_root_, class_dir_), power_));
}

void AddBacklightDevice(DeviceRouter& router, const std::string& device_root, Power* power) {
  router.AddDriver("BKL1:", std::make_unique<BacklightDevice>(device_root, power));
}

}  // namespace platform::linux_backend
