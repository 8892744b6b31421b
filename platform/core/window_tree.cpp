/*
 * Walks the live window tree of a WindowSystem, fetching each window's class and title as it goes
 * and stopping when the visitor answers false.
 */
#include "platform/core/window_tree.h"

#include "platform/core/window_system.h"

namespace platform {

void WindowSystemTree::ForEachTopLevel(const Visitor& visit) const {
  for (Hwnd h : ws_.TopLevelWindows()) {
    if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
  }
}

void WindowSystemTree::ForEachChild(uint32_t parent, const Visitor& visit) const {
  // Siblings are followed with GW_HWNDNEXT until the window system answers kNoWindow.
  for (Hwnd h = ws_.GetWindow(parent, GW_CHILD); h != kNoWindow; h = ws_.GetWindow(h, GW_HWNDNEXT)) {
    if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
  }
}

}  // namespace platform
