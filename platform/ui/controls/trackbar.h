// The trackbar (slider): a position in a range, dragged with the pen or moved with the left and
// right keys; the parent hears WM_HSCROLL with this window as lParam.
#pragma once

#include "platform/ui/control.h"

namespace ui {

class Trackbar : public Control {
 public:
  using Control::Control;
  void SetRange(int min, int max, bool redraw = true);
  int range_min() const { return min_; }
  int range_max() const { return max_; }
  int position() const { return pos_; }
  // Clamped to the range; no notification (as TBM_SETPOS).
  void SetPosition(int pos);

  void AutomationState(std::vector<std::string>& words) const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenMove(platform::Point p) override;
  void OnPenUp(platform::Point p) override;
  bool OnKey(uint32_t vk) override;

 private:
  int PositionAt(int x) const;
  int ThumbX() const;
  void UserMove(int pos, uint32_t code);

  int min_ = 0, max_ = 100, pos_ = 0;
};

}  // namespace ui
