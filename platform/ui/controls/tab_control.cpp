/*
 * Keeps the tab labels, the selection and first_, the leftmost tab shown. TabRect lays the tabs
 * out left to right from first_, each as wide as its text plus margins. When all tabs together are
 * wider than the client area, TabsRight reserves two arrow boxes at the right end, and the arrows
 * step first_. Pen taps go through Choose, which asks the parent and then tells it. SetSelection
 * calls EnsureVisible so the chosen tab scrolls into view.
 */
#include "platform/ui/controls/tab_control.h"

#include <algorithm>

namespace ui {

int TabControl::AddTab(std::string text) {
  tabs_.push_back(std::move(text));
  Invalidate();
  // Returns the new tab's index. The selection stays -1 until it is set.
  return count() - 1;
}

void TabControl::SetSelection(int index) {
  // An out-of-range or unchanged index is ignored, and no notification is sent from here.
  if (index < 0 || index >= count() || index == selection_) return;
  selection_ = index;
  EnsureVisible(index);
  Invalidate();
}

int TabControl::TabWidth(int index) const {
  // Without a font, a tab is just its two margins wide.
  return (font() ? font()->TextWidth(tabs_[index]) : 0) + 2 * ui().ScaleX(6);
}

bool TabControl::Overflows() const {
  int total = 0;
  for (int i = 0; i < count(); ++i) total += TabWidth(i);
  // The sum includes tabs scrolled off to the left, so once the arrows are needed they stay
  // whatever first_ is.
  return total > ClientRect().width();
}

int TabControl::TabsRight() const {
  const int right = ClientRect().width();
  return Overflows() ? right - 2 * ui().ScaleX(13) : right;
}

gfx::Rect TabControl::ArrowRect(bool right) const {
  const gfx::Rect r = ToGfx(ClientRect());
  const int w = ui().ScaleX(13);
  const int left = right ? r.right - w : r.right - 2 * w;
  return {left, r.top, left + w, r.bottom - ui().ScaleY(2)};
}

void TabControl::EnsureVisible(int index) {
  // Moving left jumps straight to the tab. Moving right advances first_ until the tab ends inside
  // TabsRight. With 40-pixel tabs and TabsRight 100, index 3 gives first_ 0 (right edge 160), then
  // 1 (120), then 2 (80), where it stops.
  if (index < first_) first_ = index;
  while (first_ < index && TabRect(index).right > TabsRight()) ++first_;
}

bool TabControl::Choose(int index) {
  if (index < 0 || index >= count() || index == selection_) return false;
  // A non-zero answer to TCN_SELCHANGING vetoes the change, and nothing else happens.
  if (NotifyParent(TCN_SELCHANGING) != 0) return false;
  SetSelection(index);
  NotifyParent(TCN_SELCHANGE);
  return true;
}

gfx::Rect TabControl::TabRect(int index) const {
  // Each tab as wide as its text and a margin, from the left.
  if (index < first_) return {};
  gfx::Rect r = ToGfx(ClientRect());
  int x = r.left;
  for (int i = first_; i < count(); ++i) {
    int w = TabWidth(i);
    if (i == index) return {x, r.top, x + w, r.bottom};
    x += w;
  }
  // An index past the last tab gets an empty rect too.
  return {};
}

void TabControl::OnPenUp(platform::Point p) {
  if (Overflows()) {
    // The left arrow steps first_ back by one, never below 0.
    if (ArrowRect(false).Contains({p.x, p.y})) {
      if (first_ > 0) --first_;
      Invalidate();
      return;
    }
    if (ArrowRect(true).Contains({p.x, p.y})) {
      // The right arrow steps only while the last tab still ends past the tab area.
      if (first_ < count() - 1 && TabRect(count() - 1).right > TabsRight()) ++first_;
      Invalidate();
      return;
    }
    // Taps under the arrows never select a tab that lies partly hidden beneath them.
    if (p.x >= TabsRight()) return;
  }
  for (int i = first_; i < count(); ++i) {
    if (TabRect(i).Contains({p.x, p.y})) {
      Choose(i);
      return;
    }
  }
}

void TabControl::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kTabFace);
  // The line is at least one pixel thick at any scale.
  int line = std::max(1, ui().ScaleY(1));
  // The line that joins the tabs to the page above them.
  dc.FillRect({r.left, r.top, r.right, r.top + line}, colors::kFrame);
  PrepareDc(dc);
  for (int i = first_; i < count(); ++i) {
    gfx::Rect t = TabRect(i);
    // Tabs that start past the strip's right edge are not drawn.
    if (t.left >= r.right) break;
    bool sel = i == selection_;
    // The selected tab starts at the very top, over the joining line, so it appears open into the
    // page.
    gfx::Rect face{t.left, sel ? r.top : r.top + line, t.right, r.bottom - ui().ScaleY(2)};
    dc.FillRect(face, sel ? colors::kWindow : colors::kTabFace);
    // Sides and bottom; the selected tab opens into the page.
    dc.FillRect({t.left, face.top, t.left + line, face.bottom}, colors::kFrame);
    dc.FillRect({t.right - line, face.top, t.right, face.bottom}, colors::kFrame);
    dc.FillRect({t.left, face.bottom - line, t.right, face.bottom}, colors::kFrame);
    dc.SetTextColor(sel ? colors::kText : colors::kShadow);
    dc.DrawText(tabs_[i], face, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
  if (!Overflows()) return;
  // The arrows cover what does not fit; each is grey when it has nothing more to show.
  const bool more_left = first_ > 0;
  // This is the same test the right arrow uses before it steps.
  const bool more_right = TabRect(count() - 1).right > TabsRight();
  for (const bool right : {false, true}) {
    const gfx::Rect a = ArrowRect(right);
    dc.FillRect(a, colors::kTabFace);
    DrawFrame(dc, a, colors::kFrame);
    const gfx::ColorRef ink = (right ? more_right : more_left) ? colors::kText : colors::kGrayText;
    // The arrow is drawn one column at a time, each column one pixel shorter at both ends. With h
    // 5, w is 3, and the columns cover 5, 3 and 1 rows, pointing left or right.
    const int h = std::max(3, (a.height() / 3) | 1);  // the arrow's height, odd
    const int w = (h + 1) / 2;
    const int x0 = a.left + (a.width() - w) / 2;
    const int y0 = a.top + (a.height() - h) / 2;
    for (int i = 0; i < w; ++i) {
      const int col = right ? x0 + i : x0 + w - 1 - i;
      dc.FillRect({col, y0 + i, col + 1, y0 + h - i}, ink);
    }
  }
}

}  // namespace ui
