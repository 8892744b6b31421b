// Devices and module names for tests: a scriptable driver to put into a DeviceRouter (which
// codes succeed, whether it is loaded, what it answers) that keeps every code it received, and
// a module table filled by the test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/devices.h"
#include "platform/core/modules.h"

namespace platform::testing {

class FakeDevice : public DeviceDriver {
 public:
  struct Call {
    uint32_t code = 0;
    std::optional<uint32_t> value;  // the input passed as a value
    std::string bytes;              // the input passed as a buffer
  };
  // Shared with the devices it opened, so a test may keep it after handing the driver over.
  struct State {
    std::mutex mu;
    std::string library;
    bool loaded_by_platform = false;
    bool loadable = true;
    bool openable = true;
    std::map<uint32_t, bool> results;  // code -> success; codes not listed fail
    std::map<uint32_t, std::string> answers;  // output bytes per code
    std::vector<Call> calls;
    int opens = 0;
    int closes = 0;
  };

  explicit FakeDevice(std::string library);
  std::shared_ptr<State> state() const { return state_; }

  std::string library() const override;
  bool LoadedByPlatform() override;
  bool Loadable() override;
  Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) override;

 private:
  std::shared_ptr<State> state_;
};

class FakeModules : public Modules {
 public:
  void Set(ModuleHandle handle, std::string path);
  std::string ModuleFileName(ModuleHandle module) override;

 private:
  std::mutex mu_;
  std::map<ModuleHandle, std::string> paths_;
};

}  // namespace platform::testing
