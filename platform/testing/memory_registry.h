// A registry held in memory, with the same rules as the device's SQLite registry: names compare
// case-insensitively and keep their first spelling, enumeration follows creation order.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/registry.h"

namespace platform::testing {

class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  Result<bool> CreateKey(RegRoot root, std::string_view path) override;
  Status OpenKey(RegRoot root, std::string_view path) override;
  Result<RegValue> GetValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status SetValue(RegRoot root, std::string_view path, const RegValue& value) override;
  Status SetValues(RegRoot root, std::string_view path,
                   std::span<const RegValue> values) override;
  Status DeleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status DeleteKey(RegRoot root, std::string_view path) override;
  Result<std::vector<RegValue>> ListValues(RegRoot root, std::string_view path) override;
  Result<std::vector<std::string>> ListSubkeys(RegRoot root, std::string_view path) override;
  Status Flush(RegRoot root, std::string_view path) override;
  uint64_t ChangeStamp() override { return stamp_.load(); }

  // How many times Flush succeeded; tests check that writers flush.
  int flush_count() const { return flush_count_.load(); }

 private:
  struct Node;
  // The node of an existing key, or NotFound. Caller holds mu_.
  Result<Node*> Find(RegRoot root, std::string_view path);

  std::mutex mu_;
  std::unique_ptr<Node> roots_[3];
  std::atomic<uint64_t> stamp_{1};
  std::atomic<int> flush_count_{0};
};

}  // namespace platform::testing
