/*
 * Adapts the platform window system to the shared service-window matching rule by feeding it each
 * window's handle, class and text.
 */
#include "service/window_tree.h"

namespace service {

void WindowTree::ForEachTopLevel(const Visitor& visit) const {
  for (platform::Hwnd h : ws_.TopLevelWindows()) {
    // A visitor that returns false ends the walk early.
    if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
  }
}

void WindowTree::ForEachChild(uint32_t parent, const Visitor& visit) const {
  for (platform::Hwnd h = ws_.GetWindow(parent, platform::GW_CHILD); h != platform::kNoWindow;
       h = ws_.GetWindow(h, platform::GW_HWNDNEXT)) {
    if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
  }
}

std::optional<platform::Hwnd> FindRunningService(platform::WindowSystem& ws) {
  if (!ws.connected()) return std::nullopt;
  WindowTree tree(ws);
  auto found = common::FindServiceWindow(tree);
  // A window whose process id reads as 0 counts as no running service.
  if (!found || ws.GetWindowProcessId(*found) == 0) return std::nullopt;
  return *found;
}

}  // namespace service
