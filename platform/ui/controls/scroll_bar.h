// The vertical scroll bar of a dialog or page: arrows at both ends and a thumb whose size is the
// page's share of the range. Taps send the dialog WM_VSCROLL with the platform's codes (line,
// page, thumb track while dragging, thumb position at the end); the dialog moves the content
// and sets the new position.
#pragma once

#include "platform/ui/control.h"

namespace ui {

struct ScrollInfo {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  bool operator==(const ScrollInfo&) const = default;
};

class ScrollBar : public Control {
 public:
  using Control::Control;
  const ScrollInfo& info() const { return info_; }
  // Keeps the position within [min, max - page + 1] (the platform's rule).
  void SetInfo(ScrollInfo info);
  // Whether the range is larger than the page, so the bar has something to do.
  bool HasRange() const { return info_.page > 0 && info_.max - info_.min + 1 > info_.page; }
  bool WantsFocus() const override { return false; }
  int Width() const { return ui().ScaleX(11); }
  gfx::Rect ThumbRect() const;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenMove(platform::Point p) override;
  void OnPenUp(platform::Point p) override;

 private:
  void Send(int code, int pos = 0);
  int PosAt(int thumb_top) const;
  ScrollInfo info_;
  int drag_offset_ = -1;  // pen y within the thumb while dragging
};

}  // namespace ui
