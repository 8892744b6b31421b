// A backlight driver for tests: records every open, close and control code it receives.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/devices.h"

namespace platform::testing {

class FakeBacklight : public DeviceDriver {
 public:
  struct Call {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    bool operator==(const Call&) const = default;
  };
  struct Log {
    std::mutex mu;
    std::vector<Call> calls;
    int opens = 0;
    int closes = 0;
  };

  FakeBacklight() : log_(std::make_shared<Log>()) {}
  // The log stays readable after the router took the driver.
  std::shared_ptr<Log> log() const { return log_; }

  std::string library() const override { return "backlight.dll"; }
  bool LoadedByPlatform() override { return true; }
  bool Loadable() override { return true; }
  Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) override;

 private:
  std::shared_ptr<Log> log_;
};

}  // namespace platform::testing
