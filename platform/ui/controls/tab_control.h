// The tab strip of a property sheet, drawn as the phone draws it: tabs along the bottom edge of
// the pages. A tap asks the parent first (TCN_SELCHANGING, a non-zero answer keeps the tab),
// then tells it (TCN_SELCHANGE).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

class TabControl : public Control {
 public:
  using Control::Control;
  int AddTab(std::string text);
  int count() const { return static_cast<int>(tabs_.size()); }
  int selection() const { return selection_; }
  void SetSelection(int index);
  // The choice of a tab as the user makes it; false when the parent kept the old one.
  bool Choose(int index);
  gfx::Rect TabRect(int index) const;
  bool WantsFocus() const override { return false; }

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;

 private:
  std::vector<std::string> tabs_;
  int selection_ = -1;
};

inline constexpr int TCN_SELCHANGING = -552;

}  // namespace ui
