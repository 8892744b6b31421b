/*
 * Turns the reported platform type, OS version and screen size into the numbers and classes the
 * device code compares. DeviceIdentification caches the platform verdict, the version number and
 * its class in optionals on first use. The screen class is looked up afresh on every call.
 * ProfileDeviceFacts answers from a profile, except that an optional screen callback supplies the
 * current size.
 */
#include "devicesupport/device_identification.h"

#include <algorithm>

namespace devicesupport {

uint32_t OsVersionNumber(uint32_t major, uint32_t minor) {
  while (minor > 99) minor /= 10;
  return major * 100 + minor;
}

// The upper bounds are inclusive where <= is used: 420 is class 2, 421 is 3, 501 is 4, 502 is 5.
int OsVersionClassOf(uint32_t v) {
  if (v < 300) return 0;
  if (v < 400) return 1;
  if (v <= 420) return 2;
  if (v < 500) return 3;
  if (v <= 501) return 4;
  return 5;
}

int ScreenClassOf(int width, int height) {
  struct Entry {
    int width, height, screen_class;
  };
  // Looked up in this order.
  static constexpr Entry kTable[] = {{240, 320, 0}, {320, 240, 1}, {480, 640, 3},
                                     {640, 480, 4}, {240, 240, 2}, {480, 480, 5}};
  for (const Entry& e : kTable) {
    // 480 by 640 gives 3. A size not listed, such as 800 by 480, gives -1.
    if (e.width == width && e.height == height) return e.screen_class;
  }
  return -1;
}

std::optional<std::string> ProfileDeviceFacts::PlatformType() {
  if (profile_.platform_type.empty()) return std::nullopt;
  return profile_.platform_type;
}

DeviceFacts::OsVersion ProfileDeviceFacts::GetOsVersion() {
  // Negative profile numbers become 0.
  return {static_cast<uint32_t>(std::max(profile_.os_major, 0)),
          static_cast<uint32_t>(std::max(profile_.os_minor, 0))};
}

DeviceFacts::ScreenSize ProfileDeviceFacts::GetScreenSize() {
  if (screen_) return screen_();
  return {profile_.screen_width, profile_.screen_height};
}

bool DeviceIdentification::IsPocketPc() {
  if (pocket_pc_) return *pocket_pc_;
  const std::optional<std::string> type = facts_.PlatformType();
  // The verdict is cached only once a type is known.
  if (!type) return false;  // asked again next time
  pocket_pc_ = (*type == kPocketPcPlatformType);
  return *pocket_pc_;
}

uint32_t DeviceIdentification::OsVersion() {
  if (!os_version_) {
    const DeviceFacts::OsVersion v = facts_.GetOsVersion();
    os_version_ = OsVersionNumber(v.major, v.minor);
  }
  return *os_version_;
}

int DeviceIdentification::OsVersionClass() {
  if (!os_class_) os_class_ = OsVersionClassOf(OsVersion());
  return *os_class_;
}

int DeviceIdentification::ScreenClass() {
  const DeviceFacts::ScreenSize s = facts_.GetScreenSize();
  return ScreenClassOf(s.width, s.height);
}

}  // namespace devicesupport
