// Which phone this is: the device model, whether the platform is a Pocket PC, the generation of
// its operating system and the geometry of its screen. Behaviour elsewhere depends on these.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/device_profile.h"

namespace devicesupport {

// Maker in the high 16 bits, model in the low 16: the system is built for one model.
inline constexpr uint32_t kDeviceModel = 0x1007C;
inline constexpr char kPocketPcPlatformType[] = "PocketPC";

// The platform's answers the identification is computed from. The device profile provides them
// on the device; tests provide fakes.
class DeviceFacts {
 public:
  DeviceFacts() = default;
  DeviceFacts(const DeviceFacts&) = delete;
  DeviceFacts& operator=(const DeviceFacts&) = delete;
  virtual ~DeviceFacts() = default;

  // The platform type string, or nothing when the query fails.
  virtual std::optional<std::string> PlatformType() = 0;
  struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
  };
  virtual OsVersion GetOsVersion() = 0;
  struct ScreenSize {
    int width = 0;
    int height = 0;
  };
  // The screen size in pixels now (it changes with the orientation).
  virtual ScreenSize GetScreenSize() = 0;
};

// The facts of the device profile. The screen size comes from `screen` when given (the window
// system's current metrics, which follow a rotation), else from the profile. An empty platform
// type reads as a failed query. The profile must outlive this object.
class ProfileDeviceFacts : public DeviceFacts {
 public:
  explicit ProfileDeviceFacts(const platform::DeviceProfile& profile,
                              std::function<ScreenSize()> screen = nullptr)
      : profile_(profile), screen_(std::move(screen)) {}

  std::optional<std::string> PlatformType() override;
  OsVersion GetOsVersion() override;
  ScreenSize GetScreenSize() override;

 private:
  const platform::DeviceProfile& profile_;
  std::function<ScreenSize()> screen_;
};

// major * 100 + minor, the minor first divided by 10 until it is at most 99 (5.120 gives 512).
uint32_t OsVersionNumber(uint32_t major, uint32_t minor);
// 0 below 300, 1 for 3xx, 2 for 400..420, 3 for 421..499, 4 for 500..501, 5 from 502 on.
int OsVersionClassOf(uint32_t version_number);
// 0 240x320, 1 320x240, 2 240x240, 3 480x640, 4 640x480, 5 480x480, -1 any other.
int ScreenClassOf(int width, int height);
inline bool IsLandscapeClass(int screen_class) { return screen_class == 1 || screen_class == 4; }
inline bool IsHighResolutionClass(int screen_class) { return screen_class > 2; }

// The answers, computed once and kept for the life of the object (the program keeps one): the
// OS version on first use; the platform type once a query succeeded (a failed query reads as
// "not a Pocket PC" and is asked again next time); the screen at each call. `facts` must outlive
// the object. Not locked: the cached values are plain integers, as the platform's were.
class DeviceIdentification {
 public:
  explicit DeviceIdentification(DeviceFacts& facts) : facts_(facts) {}

  uint32_t DeviceModel() const { return kDeviceModel; }
  // The maker test of the model; always true here.
  bool IsMakerHtc() const { return (DeviceModel() >> 16) == 1; }

  bool IsPocketPc();
  uint32_t OsVersion();
  int OsVersionClass();
  // Pocket PC with OS class 3 or later: the layout, colours and taps of the newer platforms.
  bool IsModernPlatform() { return IsPocketPc() && OsVersionClass() >= 3; }
  bool IsOsClass3() { return IsPocketPc() && OsVersionClass() == 3; }
  bool IsOsClass4OrLater() { return IsPocketPc() && OsVersionClass() >= 4; }

  int ScreenClass();
  bool IsLandscape() { return IsLandscapeClass(ScreenClass()); }
  bool IsHighResolution() { return IsHighResolutionClass(ScreenClass()); }

 private:
  DeviceFacts& facts_;
  std::optional<bool> pocket_pc_;
  std::optional<uint32_t> os_version_;
  std::optional<int> os_class_;
};

}  // namespace devicesupport
