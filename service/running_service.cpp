/*
 * Finds the service window through a tree view of the window system; nothing when disconnected or
 * absent.
 */
#include "service/running_service.h"

#include "common/messages.h"
#include "platform/core/window_tree.h"

namespace service {

std::optional<platform::Hwnd> FindRunningService(platform::WindowSystem& ws) {
  if (!ws.connected()) return std::nullopt;
  platform::WindowSystemTree tree(ws);
  auto found = common::FindServiceWindow(tree);
  // A zero process id counts as no running service.
  if (!found || ws.GetWindowProcessId(*found) == 0) return std::nullopt;
  return *found;
}

}  // namespace service
