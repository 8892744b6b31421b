// A read-only view of the window tree, for rules that look for a window by its class and title
// (finding the service window, for one) and for tests that give them a tree of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class WindowSystem;

// What a rule that looks for a window needs to know about one window.
struct WindowInfo {
  uint32_t handle = 0;
  std::string class_name;
  std::string title;
};

// Each call hands the windows in order (top-level windows from the top; children first child,
// then each next sibling) to `visit` until it returns false.
class WindowTreeView {
 public:
  using Visitor = std::function<bool(const WindowInfo&)>;
  WindowTreeView() = default;
  WindowTreeView(const WindowTreeView&) = delete;
  WindowTreeView& operator=(const WindowTreeView&) = delete;
  virtual ~WindowTreeView() = default;

  virtual void ForEachTopLevel(const Visitor& visit) const = 0;
  virtual void ForEachChild(uint32_t parent, const Visitor& visit) const = 0;
};

// The tree of a window system (every window of the device). ws must outlive the view.
class WindowSystemTree : public WindowTreeView {
 public:
  explicit WindowSystemTree(WindowSystem& ws) : ws_(ws) {}
  void ForEachTopLevel(const Visitor& visit) const override;
  void ForEachChild(uint32_t parent, const Visitor& visit) const override;

 private:
  WindowSystem& ws_;
};

}  // namespace platform
