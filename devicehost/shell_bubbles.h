// The shell's bubble notifications and message boxes in devicehost: programs add and remove
// bubbles and put up message boxes through a hidden request window (platform/linux
// shell_protocol.h); the newest box or bubble is shown as a simple box on top of the screen,
// whose buttons answer the box or send a bubble's "cmd:N" command to its sink window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/window_system.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"
#include "platform/linux/shell/shell_protocol.h"
#include "platform/ui/controls/html_view.h"

namespace devicehost {

class ShellBubbles {
 public:
  // ws must outlive the object; everything runs on ws's thread.
  explicit ShellBubbles(platform::WindowSystem& ws) : ws_(ws) {}
  ~ShellBubbles();
  ShellBubbles(const ShellBubbles&) = delete;
  ShellBubbles& operator=(const ShellBubbles&) = delete;

  // Creates the request window and the (hidden) box window. Unavailable without a server.
  platform::Status Start();
  const platform::linux_backend::ShellState& state() const { return state_; }

 private:
  platform::LResult RequestProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult BoxProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult Handle(platform::linux_backend::ShellOp op, std::span<const uint8_t> bytes);
  bool Remove(uint32_t id, const std::string& class_id);
  bool Press(uint32_t id, const std::string& class_id, uint32_t command);
  bool Answer(int answer);
  // Shows the box window with the top item, or hides it when there is none. A bubble's HTML is
  // laid out anew and the box sized to it.
  void Refresh();
  // Where a bubble's HTML is drawn in the box, in client coordinates.
  platform::Point HtmlOrigin() const;
  void Paint(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const platform::PaintStruct& ps);
  void Tap(platform::Point p);
  // The button rectangles of the box window, in client coordinates: [0] Ok / Yes, [1] No.
  platform::Rect ButtonRect(int index) const;

  platform::WindowSystem& ws_;
  platform::Hwnd request_window_ = platform::kNoWindow;
  platform::Hwnd box_window_ = platform::kNoWindow;
  platform::linux_backend::ShellState state_;
  // The shown bubble's HTML, laid out at the box's width; `shown_html_` is its source.
  std::unique_ptr<ui::HtmlLayout> layout_;
  std::string shown_html_;
};

}  // namespace devicehost
