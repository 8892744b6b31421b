/*
 * Packs a PowerStatus into the fixed 56-byte record and unpacks it, with each 32-bit time stored
 * little-endian. Byte 3 and bytes 12 onward are zero when encoding and ignored when decoding.
 */
#include "platform/core/power.h"

namespace platform {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  // p[3] is widened first so that shifting it by 24 cannot overflow a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::array<uint8_t, kPowerStatusRecordSize> EncodePowerStatusRecord(const PowerStatus& s) {
  std::array<uint8_t, kPowerStatusRecordSize> r{};
  r[0] = s.ac_line_status;
  r[1] = s.battery_flag;
  r[2] = s.battery_life_percent;
  Put32(&r[4], s.battery_life_time);
  Put32(&r[8], s.battery_full_life_time);
  return r;
}

PowerStatus DecodePowerStatusRecord(std::span<const uint8_t, kPowerStatusRecordSize> r) {
  PowerStatus s;
  s.ac_line_status = r[0];
  s.battery_flag = r[1];
  s.battery_life_percent = r[2];
  s.battery_life_time = Get32(&r[4]);
  s.battery_full_life_time = Get32(&r[8]);
  return s;
}

}  // namespace platform
