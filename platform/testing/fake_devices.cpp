/*
 * A FakeDevice keeps its script and its record in one State, guarded by one mutex and shared with
 * every device it opens, so a test holding state() sees changes and calls after handing the driver
 * over. Open fails while openable is false; otherwise it counts an open and returns a device. That
 * device's IoControl logs each call, succeeds only for codes mapped to true in results, and copies
 * any scripted answer into the output. Destroying a device counts a close.
 */
#include "platform/testing/fake_devices.h"

#include <algorithm>
#include <cstring>

namespace platform::testing {

namespace {

class FakeOpenDevice : public OpenDevice {
 public:
  explicit FakeOpenDevice(std::shared_ptr<FakeDevice::State> state) : state_(std::move(state)) {}
  ~FakeOpenDevice() override {
    std::lock_guard lock(state_->mu);
    ++state_->closes;
  }

  IoOutcome IoControl(uint32_t code, const IoInput& input, std::span<uint8_t> output) override {
    std::lock_guard lock(state_->mu);
    FakeDevice::Call call;
    call.code = code;
    call.value = input.value;
    if (!input.bytes.empty()) {
      call.bytes.assign(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
    }
    state_->calls.push_back(std::move(call));
    auto it = state_->results.find(code);
    // Codes missing from results fail the same way as codes mapped to false. The call is logged
    // before this check, so failed codes also appear in calls.
    if (it == state_->results.end() || !it->second) return {false, 0, kErrorNotSupported};
    IoOutcome outcome{true, 0, 0};
    auto answer = state_->answers.find(code);
    if (answer != state_->answers.end()) {
      // The answer is cut to fit the output span: a 10-byte answer into a 4-byte buffer copies 4
      // bytes and reports 4 returned, and no answer reports nothing copied.
      size_t n = std::min(output.size(), answer->second.size());
      if (n > 0) std::memcpy(output.data(), answer->second.data(), n);
      outcome.bytes_returned = static_cast<uint32_t>(n);
    }
    return outcome;
  }

 private:
  std::shared_ptr<FakeDevice::State> state_;
};

}  // namespace

FakeDevice::FakeDevice(std::string library) : state_(std::make_shared<State>()) {
  state_->library = std::move(library);
}

std::string FakeDevice::library() const {
  std::lock_guard lock(state_->mu);
  return state_->library;
}

bool FakeDevice::LoadedByPlatform() {
  std::lock_guard lock(state_->mu);
  return state_->loaded_by_platform;
}

bool FakeDevice::Loadable() {
  std::lock_guard lock(state_->mu);
  return state_->loadable;
}

Result<std::unique_ptr<OpenDevice>> FakeDevice::Open(uint32_t, uint32_t) {
  std::lock_guard lock(state_->mu);
  if (!state_->openable) return Status::Unavailable("the fake device refuses to open");
  ++state_->opens;
  return std::unique_ptr<OpenDevice>(std::make_unique<FakeOpenDevice>(state_));
}

void FakeModules::Set(ModuleHandle handle, std::string path) {
  std::lock_guard lock(mu_);
  paths_[handle] = std::move(path);
}

std::string FakeModules::ModuleFileName(ModuleHandle module) {
  std::lock_guard lock(mu_);
  auto it = paths_.find(module);
  // An unknown handle gives an empty name.
  return it == paths_.end() ? std::string() : it->second;
}

}  // namespace platform::testing
