// Telling the running service that settings changed: what the main application and its option
// sheets send after a change.
#pragma once

#include <string_view>

#include "platform/core/window_system.h"

namespace appui {

// Registers `message_name` and sends it (wParam 0, lParam 0) to the service window, looked up
// afresh each time; nothing when no service runs. Returns once the service has handled it.
// Runs on the user-interface thread.
void NotifyService(platform::WindowSystem& ws, std::string_view message_name);

}  // namespace appui
