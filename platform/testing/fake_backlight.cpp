/*
 * Each Open counts an open in the shared log and returns a device that records every control code
 * with its input bytes and counts a close when it is destroyed.
 */
#include "platform/testing/fake_backlight.h"

namespace platform::testing {
namespace {

class OpenFakeBacklight : public OpenDevice {
 public:
  explicit OpenFakeBacklight(std::shared_ptr<FakeBacklight::Log> log) : log_(std::move(log)) {}
  ~OpenFakeBacklight() override {
    std::lock_guard lock(log_->mu);
    ++log_->closes;
  }
  IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t>) override {
    std::lock_guard lock(log_->mu);
    FakeBacklight::Call call{code, {input.bytes.begin(), input.bytes.end()}};
    log_->calls.push_back(std::move(call));
    // Every code reports success, and the output span is left untouched.
    return {true, 0, 0};
  }

 private:
  std::shared_ptr<FakeBacklight::Log> log_;
};

}  // namespace

Result<std::unique_ptr<OpenDevice>> FakeBacklight::Open(uint32_t, uint32_t) {
  std::lock_guard lock(log_->mu);
  ++log_->opens;
  return std::unique_ptr<OpenDevice>(new OpenFakeBacklight(log_));
}

}  // namespace platform::testing
