// A light-sensor library as the backlight control expects of the vendor's: each entry point
// takes one 32-bit value by pointer and returns non-zero on success. The settings live in
// this process only; the sensor is always there.
#include <cstdint>

#include "platform/core/library.h"

namespace {

uint32_t on_power_level = 10;
uint32_t on_battery_level = 5;
uint32_t sensor_on = 1;

}  // namespace

TB_EXPORT int iPAQGetOnPowerBrightnessLevel(uint32_t* v) {
  *v = on_power_level;
  return 1;
}
TB_EXPORT int iPAQGetOnBatteryBrightnessLevel(uint32_t* v) {
  *v = on_battery_level;
  return 1;
}
TB_EXPORT int iPAQSetOnPowerBrightnessLevel(uint32_t* v) {
  on_power_level = *v;
  return 1;
}
TB_EXPORT int iPAQSetOnBatteryBrightnessLevel(uint32_t* v) {
  on_battery_level = *v;
  return 1;
}
#if TB_LIGHTSENSOR_COMPLETE
TB_EXPORT int iPAQGetBacklightMaxBrightness(uint32_t* v) {
  *v = 10;
  return 1;
}
#endif
TB_EXPORT int iPAQGetLightSensorPresent(uint32_t* v) {
  *v = 1;
  return 1;
}
TB_EXPORT int iPAQGetLightSensorStatus(uint32_t* v) {
  *v = sensor_on;
  return 1;
}
TB_EXPORT int iPAQSetLightSensorStatus(uint32_t* v) {
  sensor_on = *v;
  return 1;
}
