// The screen backlight as the pop-up and the Today item see it: ten levels and automatic (-1),
// one setting per power source kept in the registry and handed to the backlight driver, an
// optional light-sensor library that offers the automatic level, and the power settings.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/devices.h"
#include "platform/core/library.h"
#include "platform/core/power.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"

namespace devicesupport {

// Which of the two backlight settings an operation concerns.
enum PowerSource : int {
  kCurrentSource = 0,  // the one for the power the phone runs on now
  kBothSources = 1,
  kExternalPower = 2,
  kBatteryPower = 3,
};

inline constexpr int kAutomaticLevel = -1;
inline constexpr const char* kBacklightKey = "ControlPanel\\Backlight";
inline constexpr const char* kExternalValue = "ACBrightness";
inline constexpr const char* kBatteryValue = "Brightness";
inline constexpr const char* kBacklightDevice = "BKL1:";
inline constexpr uint32_t kSetBatteryCode = 7;
inline constexpr uint32_t kSetExternalCode = 8;
inline constexpr const char* kLightSensorLibrary = "iPAQUtil.dll";
inline constexpr const char* kControlPanelProgram = "\\Windows\\ctlpnl.exe";

// The platform facilities the control uses; each must outlive it.
struct BacklightPlatform {
  platform::Registry& registry;
  platform::Devices& devices;
  platform::Power& power;
  platform::Libraries& libraries;
  platform::Processes& processes;
};

// One per process (the light-sensor library is loaded at most once by it and kept until it is
// destroyed). Operations run on the callers' user-interface threads; they are thread-safe.
class BacklightControl {
 public:
  explicit BacklightControl(BacklightPlatform platform);
  ~BacklightControl();
  BacklightControl(const BacklightControl&) = delete;
  BacklightControl& operator=(const BacklightControl&) = delete;

  int LevelCount() const { return 10; }
  // The stored level for the source (the external-power one when the source means both);
  // 0 when the setting is missing or unreadable, -1 for automatic.
  int CurrentLevel(int power_source);
  // Stores level + 1 for the source's settings and sends it to the driver, each setting before
  // its driver code. Without a driver nothing is stored. Reports success in every case, as the
  // phone model does.
  bool SetLevel(int level, int power_source);
  // True only with a complete light-sensor library that reports a sensor.
  bool AutomaticAvailable();
  // The phone model has no backlight applet: nothing to open.
  void OpenBacklightControlPanel() {}
  // Starts the control panel on its power page, without waiting and without reporting failure.
  void OpenPowerSettings();

 private:
  struct Flags {
    bool external = false;
    bool battery = false;
  };
  struct LightSensor;
  Flags Resolve(int power_source);
  const LightSensor& Sensor();

  BacklightPlatform platform_;
  std::once_flag sensor_once_;
  std::unique_ptr<LightSensor> sensor_;
};

}  // namespace devicesupport
