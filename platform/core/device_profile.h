// The device profile: what kind of phone the device is (screen, platform, locale, time zone) and
// the settings of its facilities. Kept in device.json in the device root.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform {

struct DeviceProfile {
  int screen_width = 240;
  int screen_height = 320;
  int dpi = 96;
  int os_major = 5;
  int os_minor = 2;
  std::string platform_type = "PocketPC";
  int ansi_code_page = 1252;
  std::string locale = "en-US";
  int hour_format = 0;              // 12 or 24 overrides the locale's time format; 0 keeps it
  std::string time_zone = "UTC";    // a zone identifier, e.g. "Europe/Berlin"
  int64_t clock_offset_seconds = 0;  // added to the host's clock

  // Every other top-level setting of device.json (power, backlight, ... owned by their
  // facilities), each as its JSON text. Kept unchanged when the profile is written back.
  std::map<std::string, std::string> extra;

  bool operator==(const DeviceProfile&) const = default;
};

}  // namespace platform
