// Backends for the shared registry tests (named *_test.cpp so the test binary picks it up).
#include "tests/platform/registry_backends.h"

#include <gtest/gtest.h>

#include "platform/linux/registry/sqlite_registry.h"
#include "platform/testing/memory_registry.h"
#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

// An in-memory registry, empty for each new backend object.
class MemoryBackend : public TestRegistry {
 public:
  Registry& registry() override { return reg_; }

 private:
  testing::MemoryRegistry reg_;
};

// dir_ is declared before reg_, so the directory exists when the database is opened and outlives
// the registry when the backend is destroyed.
class SqliteBackend : public TestRegistry {
 public:
  SqliteBackend() {
    // A constructor cannot return a status, so a failed open is recorded as a test failure.
    auto reg = linux_backend::SqliteRegistry::Open(dir_.File("registry.db"));
    EXPECT_TRUE(reg.ok()) << reg.status().ToString();
    if (reg.ok()) reg_ = std::move(reg).value();
  }
  Registry& registry() override { return *reg_; }

 private:
  TempDir dir_;
  std::unique_ptr<linux_backend::SqliteRegistry> reg_;
};

}  // namespace

std::vector<std::string> TestRegistryBackends() { return {"memory", "sqlite"}; }

// The names here must match those returned by TestRegistryBackends; any other name gives nullptr.
std::unique_ptr<TestRegistry> MakeTestRegistry(const std::string& backend) {
  if (backend == "memory") return std::make_unique<MemoryBackend>();
  if (backend == "sqlite") return std::make_unique<SqliteBackend>();
  return nullptr;
}

}  // namespace platform
