// Backends for the shared registry tests (named *_test.cpp so the test binary picks it up).
#include "tests/platform/registry_backends.h"

#include "platform/testing/memory_registry.h"

namespace platform {
namespace {

class MemoryBackend : public TestRegistry {
 public:
  Registry& registry() override { return reg_; }

 private:
  testing::MemoryRegistry reg_;
};

}  // namespace

std::vector<std::string> TestRegistryBackends() { return {"memory"}; }

std::unique_ptr<TestRegistry> MakeTestRegistry(const std::string& backend) {
  if (backend == "memory") return std::make_unique<MemoryBackend>();
  return nullptr;
}

}  // namespace platform
