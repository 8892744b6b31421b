/*
 * Fault-injecting registry: each override first asks Injected or InjectedWrite whether its class
 * of call is set to fail, and returns that error without reaching the target, or else forwards to
 * RegistryWrapper. Opens, reads and flushes each check one atomic code. Writes also spend the
 * budget in writes_left_, so a test can let a set number of writes through before every later one
 * fails with kIoError. Each injected failure bumps injected_.
 */
#include "platform/testing/fault_registry.h"

namespace platform::testing {

void FaultRegistry::Heal() {
  opens_ = ErrorCode::kOk;
  reads_ = ErrorCode::kOk;
  writes_ = ErrorCode::kOk;
  flushes_ = ErrorCode::kOk;
  // -1 means no limit, because InjectedWrite only counts down positive values.
  writes_left_ = -1;
}

Status FaultRegistry::InjectedWrite(const char* call) {
  // A code set with FailWrites wins and spends none of the budget.
  if (Status s = Injected(writes_, call); !s.ok()) return s;
  int left = writes_left_.load();
  // Decrements only while the budget is positive. When the exchange fails, compare_exchange_weak
  // reloads left, so concurrent writers each take a distinct unit.
  while (left > 0 && !writes_left_.compare_exchange_weak(left, left - 1)) {
  }
  // left is the value seen before the decrement. With writes_left_ at 2, two writes see 2 and 1
  // and pass, and a third sees 0 and fails. A value of -1 is never changed and always passes.
  if (left != 0) return Status::Ok();
  ++injected_;
  return Status(ErrorCode::kIoError, std::string("no writes left for ") + call);
}

Status FaultRegistry::Injected(const std::atomic<ErrorCode>& what, const char* call) {
  ErrorCode code = what.load();
  if (code == ErrorCode::kOk) return Status::Ok();
  ++injected_;
  return Status(code, std::string("injected failure of ") + call);
}

Result<bool> FaultRegistry::CreateKey(RegRoot root, std::string_view path) {
  if (Status s = Injected(opens_, "CreateKey"); !s.ok()) return s;
  return RegistryWrapper::CreateKey(root, path);
}

Status FaultRegistry::OpenKey(RegRoot root, std::string_view path) {
  if (Status s = Injected(opens_, "OpenKey"); !s.ok()) return s;
  return RegistryWrapper::OpenKey(root, path);
}

Result<RegValue> FaultRegistry::GetValue(RegRoot root, std::string_view path,
                                         std::string_view name) {
  if (Status s = Injected(reads_, "GetValue"); !s.ok()) return s;
  return RegistryWrapper::GetValue(root, path, name);
}

Status FaultRegistry::SetValue(RegRoot root, std::string_view path, const RegValue& value) {
  if (Status s = InjectedWrite("SetValue"); !s.ok()) return s;
  return RegistryWrapper::SetValue(root, path, value);
}

Status FaultRegistry::SetValues(RegRoot root, std::string_view path,
                                std::span<const RegValue> values) {
  if (Status s = InjectedWrite("SetValues"); !s.ok()) return s;
  return RegistryWrapper::SetValues(root, path, values);
}

Status FaultRegistry::DeleteValue(RegRoot root, std::string_view path, std::string_view name) {
  if (Status s = InjectedWrite("DeleteValue"); !s.ok()) return s;
  return RegistryWrapper::DeleteValue(root, path, name);
}

Status FaultRegistry::DeleteKey(RegRoot root, std::string_view path) {
  if (Status s = InjectedWrite("DeleteKey"); !s.ok()) return s;
  return RegistryWrapper::DeleteKey(root, path);
}

Result<std::vector<RegValue>> FaultRegistry::ListValues(RegRoot root, std::string_view path) {
  if (Status s = Injected(reads_, "ListValues"); !s.ok()) return s;
  return RegistryWrapper::ListValues(root, path);
}

Result<std::vector<std::string>> FaultRegistry::ListSubkeys(RegRoot root, std::string_view path) {
  if (Status s = Injected(reads_, "ListSubkeys"); !s.ok()) return s;
  return RegistryWrapper::ListSubkeys(root, path);
}

Status FaultRegistry::Flush(RegRoot root, std::string_view path) {
  if (Status s = Injected(flushes_, "Flush"); !s.ok()) return s;
  return RegistryWrapper::Flush(root, path);
}

}  // namespace platform::testing
