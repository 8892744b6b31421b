#include "appui/notify_service.h"

#include <optional>

#include "common/messages.h"

namespace appui {
namespace {

// The window tree as the service-window rule reads it.
class Tree : public common::WindowTreeView {
 public:
  explicit Tree(platform::WindowSystem& ws) : ws_(ws) {}
  void ForEachTopLevel(const Visitor& visit) const override {
    for (platform::Hwnd h : ws_.TopLevelWindows()) {
      if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
    }
  }
  void ForEachChild(uint32_t parent, const Visitor& visit) const override {
    for (platform::Hwnd h = ws_.GetWindow(parent, platform::GW_CHILD); h != platform::kNoWindow;
         h = ws_.GetWindow(h, platform::GW_HWNDNEXT)) {
      if (!visit({h, ws_.GetClassName(h), ws_.GetWindowText(h)})) return;
    }
  }

 private:
  platform::WindowSystem& ws_;
};

}  // namespace

void NotifyService(platform::WindowSystem& ws, std::string_view message_name) {
  const uint32_t message = ws.RegisterWindowMessage(message_name);
  Tree tree(ws);
  const std::optional<uint32_t> service = common::FindServiceWindow(tree);
  if (!service || message == 0) return;
  ws.SendMessage(*service, message, 0, 0);
}

}  // namespace appui
