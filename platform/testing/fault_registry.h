// Fault injection for the registry: a wrapper that forwards every call to another registry and
// can be told to fail a class of calls with a chosen error code, so that failure paths of the
// callers are tested.
#pragma once

#include <atomic>

#include "platform/core/registry.h"

namespace platform::testing {

// Forwards every call; subclasses override only the calls they change. `target` must outlive
// the wrapper.
class RegistryWrapper : public Registry {
 public:
  explicit RegistryWrapper(Registry& target) : target_(target) {}

  Result<bool> CreateKey(RegRoot root, std::string_view path) override {
    return target_.CreateKey(root, path);
  }
  Status OpenKey(RegRoot root, std::string_view path) override {
    return target_.OpenKey(root, path);
  }
  Result<RegValue> GetValue(RegRoot root, std::string_view path, std::string_view name) override {
    return target_.GetValue(root, path, name);
  }
  Status SetValue(RegRoot root, std::string_view path, const RegValue& value) override {
    return target_.SetValue(root, path, value);
  }
  Status SetValues(RegRoot root, std::string_view path,
                   std::span<const RegValue> values) override {
    return target_.SetValues(root, path, values);
  }
  Status DeleteValue(RegRoot root, std::string_view path, std::string_view name) override {
    return target_.DeleteValue(root, path, name);
  }
  Status DeleteKey(RegRoot root, std::string_view path) override {
    return target_.DeleteKey(root, path);
  }
  Result<std::vector<RegValue>> ListValues(RegRoot root, std::string_view path) override {
    return target_.ListValues(root, path);
  }
  Result<std::vector<std::string>> ListSubkeys(RegRoot root, std::string_view path) override {
    return target_.ListSubkeys(root, path);
  }
  Status Flush(RegRoot root, std::string_view path) override { return target_.Flush(root, path); }
  uint64_t ChangeStamp() override { return target_.ChangeStamp(); }

  Registry& target() { return target_; }

 private:
  Registry& target_;
};

// Fails the chosen classes of calls (without touching the target) until healed. Thread-safe.
class FaultRegistry : public RegistryWrapper {
 public:
  using RegistryWrapper::RegistryWrapper;

  // ErrorCode::kOk switches a class back to forwarding.
  void FailOpens(ErrorCode code) { opens_ = code; }    // CreateKey and OpenKey
  void FailReads(ErrorCode code) { reads_ = code; }    // GetValue, ListValues, ListSubkeys
  void FailWrites(ErrorCode code) { writes_ = code; }  // SetValue, DeleteValue, DeleteKey
  void FailFlushes(ErrorCode code) { flushes_ = code; }
  // Lets `count` more writes through and fails every later one (kIoError), as if the program
  // had been killed there; a negative count lets all through. Heal lifts it too.
  void AllowWrites(int count) { writes_left_ = count; }
  void Heal();
  // How many calls were failed on purpose so far.
  int injected_failures() const { return injected_.load(); }

  Result<bool> CreateKey(RegRoot root, std::string_view path) override;
  Status OpenKey(RegRoot root, std::string_view path) override;
  Result<RegValue> GetValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status SetValue(RegRoot root, std::string_view path, const RegValue& value) override;
  // One write, as for SetValue.
  Status SetValues(RegRoot root, std::string_view path,
                   std::span<const RegValue> values) override;
  Status DeleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status DeleteKey(RegRoot root, std::string_view path) override;
  Result<std::vector<RegValue>> ListValues(RegRoot root, std::string_view path) override;
  Result<std::vector<std::string>> ListSubkeys(RegRoot root, std::string_view path) override;
  Status Flush(RegRoot root, std::string_view path) override;

 private:
  // The injected error for a class, or Ok to forward.
  Status Injected(const std::atomic<ErrorCode>& what, const char* call);
  // The same for a write, which also spends the write budget.
  Status InjectedWrite(const char* call);

  std::atomic<ErrorCode> opens_{ErrorCode::kOk};
  std::atomic<ErrorCode> reads_{ErrorCode::kOk};
  std::atomic<ErrorCode> writes_{ErrorCode::kOk};
  std::atomic<ErrorCode> flushes_{ErrorCode::kOk};
  std::atomic<int> injected_{0};
  std::atomic<int> writes_left_{-1};
};

}  // namespace platform::testing
