/*
 * Reads and writes the per-power-source backlight level: the registry under the current user holds
 * level + 1, and the same value goes to the backlight driver through IoControl. Resolve turns a
 * power source into the one or two settings concerned, and every read or write goes through it.
 * The light-sensor library is loaded lazily, exactly once, by Sensor. AutomaticAvailable is the
 * only user of that library.
 */
#include "devicesupport/backlight_control.h"

#include <cstdio>

namespace devicesupport {
namespace {

using SensorCall = int(uint32_t*);  // BOOL f(DWORD*)

}  // namespace

// The vendor library counts only when all five required entry points are there.
struct BacklightControl::LightSensor {
  std::unique_ptr<platform::Library> library;
  // May be null even when the library is kept, since this entry point is not among the required
  // ones.
  SensorCall* get_sensor_present = nullptr;
  bool loaded() const { return library != nullptr; }
};

BacklightControl::BacklightControl(BacklightPlatform platform) : platform_(platform) {}
BacklightControl::~BacklightControl() = default;

// For the current source, the power status is read fresh. An unreadable status counts as battery.
// An unknown source selects neither setting, so SetLevel then stores and sends nothing.
BacklightControl::Flags BacklightControl::Resolve(int power_source) {
  switch (power_source) {
    case kCurrentSource: {
      auto status = platform_.power.GetStatus(/*refresh=*/true);
      const bool external = status.ok() && status->ac_line_status == platform::kAcOnline;
      return {external, !external};
    }
    case kBothSources:
      return {true, true};
    case kExternalPower:
      return {true, false};
    case kBatteryPower:
      return {false, true};
    default:
      return {false, false};
  }
}

// A missing or non-DWORD value leaves stored at 1, giving level 0. A stored 0 gives -1, automatic,
// and a stored 6 gives 5. Both sources read the external-power value. CreateKey creates the key if
// it is absent.
int BacklightControl::CurrentLevel(int power_source) {
  const Flags flags = Resolve(power_source);
  uint32_t stored = 1;
  if (platform_.registry.CreateKey(platform::RegRoot::kCurrentUser, kBacklightKey).ok()) {
    auto value = platform_.registry.GetValue(platform::RegRoot::kCurrentUser, kBacklightKey,
                                             flags.external ? kExternalValue : kBatteryValue);
    if (value.ok() && value->type == platform::RegType::kDword) stored = value->dword;
  }
  return static_cast<int>(stored) - 1;
}

bool BacklightControl::SetLevel(int level, int power_source) {
  const Flags flags = Resolve(power_source);
  const bool key_ok =
      platform_.registry.CreateKey(platform::RegRoot::kCurrentUser, kBacklightKey).ok();
  auto device =
      platform_.devices.Open(kBacklightDevice, platform::GENERIC_READ | platform::GENERIC_WRITE,
                             platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
  if (!device.ok()) return true;  // no driver: nothing stored, nothing changed
  // Level 4 stores 5, sent as the little-endian bytes {5, 0, 0, 0}.
  const uint32_t s = static_cast<uint32_t>(level + 1);  // automatic (-1) stores 0
  const uint8_t bytes[4] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8),
                            static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 24)};
  bool stored = false;
  // stored becomes true once any SetValue succeeds. The driver's results are ignored.
  auto store_and_send = [&](const char* name, uint32_t code) {
    if (key_ok) {
      stored = platform_.registry
                   .SetValue(platform::RegRoot::kCurrentUser, kBacklightKey,
                             platform::RegValue::Dword(name, s))
                   .ok() ||
               stored;
    }
    (void)(*device)->IoControl(code, platform::IoInput::Bytes(bytes), {});
  };
  if (flags.external) store_and_send(kExternalValue, kSetExternalCode);
  if (flags.battery) store_and_send(kBatteryValue, kSetBatteryCode);
  device->reset();  // close the driver before flushing, as the phone does
  // Flushes only when at least one value was written.
  if (stored) (void)platform_.registry.Flush(platform::RegRoot::kCurrentUser, kBacklightKey);
  return true;
}

const BacklightControl::LightSensor& BacklightControl::Sensor() {
  // call_once makes concurrent first callers wait, and sensor_ is non-null afterwards. When a
  // required entry point is missing, the loaded library is freed when this lambda returns.
  std::call_once(sensor_once_, [this] {
    sensor_ = std::make_unique<LightSensor>();
    auto library = platform_.libraries.Load(kLightSensorLibrary);
    if (!library.ok()) return;
    for (const char* required : {"iPAQGetOnPowerBrightnessLevel", "iPAQGetOnBatteryBrightnessLevel",
                                 "iPAQSetOnPowerBrightnessLevel", "iPAQSetOnBatteryBrightnessLevel",
                                 "iPAQGetBacklightMaxBrightness"}) {
      if ((*library)->Find(required) == nullptr) return;  // released at once
    }
    sensor_->get_sensor_present = (*library)->FindAs<SensorCall>("iPAQGetLightSensorPresent");
    sensor_->library = std::move(*library);
  });
  return *sensor_;
}

bool BacklightControl::AutomaticAvailable() {
  const LightSensor& sensor = Sensor();
  if (!sensor.loaded() || sensor.get_sensor_present == nullptr) return false;
  uint32_t present = 0;
  // Both the call's result and the reported presence must be nonzero.
  return sensor.get_sensor_present(&present) != 0 && present != 0;
}

void BacklightControl::OpenPowerSettings() {
  char command_line[32];
  // Forms "cplmain.cpl,3,0". The Start result is discarded.
  std::snprintf(command_line, sizeof command_line, "cplmain.cpl,%d,%d", 3, 0);
  (void)platform_.processes.Start(kControlPanelProgram, command_line);
}

}  // namespace devicesupport
