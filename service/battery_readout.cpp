/*
 * Turns the platform's power status into battery figures, rereading it only when the cached
 * reading has aged.
 */
#include "service/battery_readout.h"

#include <algorithm>

namespace service {

BatteryFigures BatteryFiguresOf(const platform::PowerStatus& status) {
  BatteryFigures f;
  f.percent = status.battery_life_percent == platform::kPercentUnknown
                  ? 100
                  : std::min<uint32_t>(status.battery_life_percent, 100);
  f.on_ac = status.ac_line_status != platform::kAcOffline;
  if (!f.on_ac && status.battery_life_time != platform::kTimeUnknown) {
    f.minutes_left = status.battery_life_time / 60;
  }
  return f;
}

BatteryFigures PlatformBatteryReadout::Battery() {
  const uint32_t now = clock_.TickCount();
  // Unsigned tick subtraction keeps the age right across a tick counter wrap.
  if (read_ && now - read_at_ < max_age_ms_) return figures_;
  read_ = true;
  // Stamped before reading, so a failed reading is not retried until max_age_ms_ passes.
  read_at_ = now;
  auto status = power_.GetStatus(false);
  if (status.ok()) figures_ = BatteryFiguresOf(*status);
  return figures_;
}

}  // namespace service
