// Power status for tests: whatever the test sets, or a failure.
#pragma once

#include <mutex>

#include "platform/core/power.h"

namespace platform::testing {

class FakePower : public Power {
 public:
  FakePower();  // on battery, 100 %
  void Set(const PowerStatus& status);
  void SetExternal(bool external);
  // GetStatus fails with Unavailable while set.
  void Fail(bool fail);
  int refreshes() const;  // calls that asked for a fresh reading

  Result<PowerStatus> GetStatus(bool refresh) override;

 private:
  mutable std::mutex mu_;
  PowerStatus status_;
  bool fail_ = false;
  int refreshes_ = 0;
};

}  // namespace platform::testing
