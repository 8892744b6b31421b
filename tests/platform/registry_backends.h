// The registry backends the shared registry tests run against, each in a fresh state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/registry.h"

namespace platform {

class TestRegistry {
 public:
  virtual ~TestRegistry() = default;
  virtual Registry& registry() = 0;
};

std::vector<std::string> TestRegistryBackends();
// nullptr for an unknown name.
std::unique_ptr<TestRegistry> MakeTestRegistry(const std::string& backend);

}  // namespace platform
