// The shared matching rule for the service window applied to the device's window system.
#pragma once

#include <optional>

#include "common/messages.h"
#include "platform/core/window_system.h"

namespace service {

// The window tree as the matching rule reads it. ws must outlive the view.
class WindowTree : public common::WindowTreeView {
 public:
  explicit WindowTree(platform::WindowSystem& ws) : ws_(ws) {}
  void ForEachTopLevel(const Visitor& visit) const override;
  void ForEachChild(uint32_t parent, const Visitor& visit) const override;

 private:
  platform::WindowSystem& ws_;
};

// The service window of a service that runs (its process is alive), if there is one.
std::optional<platform::Hwnd> FindRunningService(platform::WindowSystem& ws);

}  // namespace service
