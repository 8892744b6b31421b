/*
 * Registers the named message and sends it, with both parameters 0, to the service window found in
 * the window tree. Nothing is sent when no such window exists or registration returns 0.
 */
#include "appui/notify_service.h"

#include <optional>

#include "common/messages.h"
#include "platform/core/window_tree.h"

namespace appui {

void NotifyService(platform::WindowSystem& ws, std::string_view message_name) {
  const uint32_t message = ws.RegisterWindowMessage(message_name);
  platform::WindowSystemTree tree(ws);
  const std::optional<uint32_t> service = common::FindServiceWindow(tree);
  if (!service || message == 0) return;
  ws.SendMessage(*service, message, 0, 0);
}

}  // namespace appui
