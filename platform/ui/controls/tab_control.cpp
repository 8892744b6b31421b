#include "platform/ui/controls/tab_control.h"

namespace ui {

int TabControl::AddTab(std::string text) {
  tabs_.push_back(std::move(text));
  Invalidate();
  return count() - 1;
}

void TabControl::SetSelection(int index) {
  if (index < 0 || index >= count() || index == selection_) return;
  selection_ = index;
  Invalidate();
}

bool TabControl::Choose(int index) {
  if (index < 0 || index >= count() || index == selection_) return false;
  if (NotifyParent(TCN_SELCHANGING) != 0) return false;
  SetSelection(index);
  NotifyParent(TCN_SELCHANGE);
  return true;
}

gfx::Rect TabControl::TabRect(int index) const {
  // Each tab as wide as its text and a margin, from the left.
  gfx::Rect r = ToGfx(ClientRect());
  int x = r.left;
  int pad = ui().ScaleX(6);
  for (int i = 0; i < count(); ++i) {
    int w = (font() ? font()->TextWidth(tabs_[i]) : 0) + 2 * pad;
    if (i == index) return {x, r.top, x + w, r.bottom};
    x += w;
  }
  return {};
}

void TabControl::OnPenUp(platform::Point p) {
  for (int i = 0; i < count(); ++i) {
    if (TabRect(i).Contains({p.x, p.y})) {
      Choose(i);
      return;
    }
  }
}

void TabControl::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kTabFace);
  int line = std::max(1, ui().ScaleY(1));
  // The line that joins the tabs to the page above them.
  dc.FillRect({r.left, r.top, r.right, r.top + line}, colors::kFrame);
  PrepareDc(dc);
  for (int i = 0; i < count(); ++i) {
    gfx::Rect t = TabRect(i);
    bool sel = i == selection_;
    gfx::Rect face{t.left, sel ? r.top : r.top + line, t.right, r.bottom - ui().ScaleY(2)};
    dc.FillRect(face, sel ? colors::kWindow : colors::kTabFace);
    // Sides and bottom; the selected tab opens into the page.
    dc.FillRect({t.left, face.top, t.left + line, face.bottom}, colors::kFrame);
    dc.FillRect({t.right - line, face.top, t.right, face.bottom}, colors::kFrame);
    dc.FillRect({t.left, face.bottom - line, t.right, face.bottom}, colors::kFrame);
    dc.SetTextColor(sel ? colors::kText : colors::kShadow);
    dc.DrawText(tabs_[i], face, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
}

}  // namespace ui
