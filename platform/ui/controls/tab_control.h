// The tab strip of a property sheet, drawn as the phone draws it: tabs along the bottom edge of
// the pages. A tap asks the parent first (TCN_SELCHANGING, a non-zero answer keeps the tab),
// then tells it (TCN_SELCHANGE). Tabs wider together than the strip scroll: two arrow buttons at
// its right end move the first shown tab, and a selected tab is always shown whole.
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
  // Where a tab is drawn; empty for a tab scrolled out to the left.
  gfx::Rect TabRect(int index) const;
  bool WantsFocus() const override { return false; }

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenUp(platform::Point p) override;

 private:
  int TabWidth(int index) const;
  bool Overflows() const;
  // The strip's part for tabs (left of the arrows when they show) and the two arrows.
  int TabsRight() const;
  gfx::Rect ArrowRect(bool right) const;
  void EnsureVisible(int index);

  std::vector<std::string> tabs_;
  int selection_ = -1;
  int first_ = 0;  // the first tab shown
};

inline constexpr int TCN_SELCHANGING = -552;

}  // namespace ui
