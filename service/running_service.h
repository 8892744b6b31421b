// Whether a service already runs on the device: its window is in the window tree.
#pragma once

#include <optional>

#include "platform/core/window_system.h"

namespace service {

// The service window of a service that runs (its process is alive), if there is one.
std::optional<platform::Hwnd> FindRunningService(platform::WindowSystem& ws);

}  // namespace service
