// The battery figures the icon and the pop-up show, behind a small interface so that the
// service's power monitoring can feed them. Until it does, PlatformBatteryReadout asks the
// platform's power status now and then.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/power.h"

namespace service {

struct BatteryFigures {
  uint32_t percent = 100;  // 0..100
  bool on_ac = true;       // external power
  // Minutes left on battery, when known.
  std::optional<uint32_t> minutes_left;
  bool operator==(const BatteryFigures&) const = default;
};

class BatteryReadout {
 public:
  virtual ~BatteryReadout() = default;
  // The current figures; called on the service thread once a second and on each pop-up paint.
  virtual BatteryFigures Battery() = 0;
};

// The platform's power status, read again when the last reading is `max_age_ms` old (a reading
// may open and parse a file). A failed reading keeps the figures from before (at first: full,
// on external power).
class PlatformBatteryReadout : public BatteryReadout {
 public:
  PlatformBatteryReadout(platform::Power& power, platform::Clock& clock,
                         uint32_t max_age_ms = 10000)
      : power_(power), clock_(clock), max_age_ms_(max_age_ms) {}
  BatteryFigures Battery() override;

 private:
  platform::Power& power_;
  platform::Clock& clock_;
  uint32_t max_age_ms_;
  bool read_ = false;
  uint32_t read_at_ = 0;
  BatteryFigures figures_;
};

// Figures from a status record: an unknown percent reads as 100, an unknown AC state as
// external power.
BatteryFigures BatteryFiguresOf(const platform::PowerStatus& status);

}  // namespace service
