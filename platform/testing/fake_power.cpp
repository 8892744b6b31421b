/*
 * Serves a test-set power status under one mutex: Set and SetExternal change it, Fail makes
 * GetStatus return Unavailable, and refresh requests are counted for refreshes().
 */
#include "platform/testing/fake_power.h"

namespace platform::testing {

FakePower::FakePower() {
  status_.ac_line_status = kAcOffline;
  status_.battery_flag = kBatteryHigh;
  status_.battery_life_percent = 100;
}

void FakePower::Set(const PowerStatus& status) {
  std::lock_guard lock(mu_);
  status_ = status;
}

void FakePower::SetExternal(bool external) {
  std::lock_guard lock(mu_);
  status_.ac_line_status = external ? kAcOnline : kAcOffline;
}

void FakePower::Fail(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

int FakePower::refreshes() const {
  std::lock_guard lock(mu_);
  return refreshes_;
}

Result<PowerStatus> FakePower::GetStatus(bool refresh) {
  std::lock_guard lock(mu_);
  // The refresh is counted before the failure check, so failing calls count too.
  if (refresh) ++refreshes_;
  if (fail_) return Status::Unavailable("power status is switched off for this test");
  return status_;
}

}  // namespace platform::testing
