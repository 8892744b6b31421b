/*
 * Draws a vertical bar with an arrow box at each end, each as tall as the bar is wide, and a thumb
 * in the track between them, and turns pen input into WM_VSCROLL messages to the parent. SetInfo
 * normalises and stores the range. ThumbRect maps the position to pixels, and PosAt maps a dragged
 * thumb top back to a position. A pen down on the thumb starts a drag by storing drag_offset_; pen
 * moves then send thumb-track codes, and pen up sends the thumb position followed by end-scroll.
 */
#include "platform/ui/controls/scroll_bar.h"

#include <algorithm>

namespace ui {

void ScrollBar::SetInfo(ScrollInfo info) {
  // max is raised to min so the range always holds at least one value, and a negative page becomes
  // zero.
  info.max = std::max(info.min, info.max);
  info.page = std::max(0, info.page);
  // The last position at which a whole page still fits: min 0, max 99, page 10 gives 90. With no
  // page it is max itself.
  int last = info.page > 0 ? info.max - info.page + 1 : info.max;
  info.pos = std::clamp(info.pos, info.min, std::max(info.min, last));
  // Unchanged info causes no repaint.
  if (info == info_) return;
  info_ = info;
  Invalidate();
}

gfx::Rect ScrollBar::ThumbRect() const {
  gfx::Rect r = ToGfx(ClientRect());
  int arrow = r.width();
  int track = std::max(0, r.height() - 2 * arrow);
  int range = info_.max - info_.min + 1;
  // With nothing to scroll, the thumb is an empty rect at the top of the track.
  if (!HasRange() || range <= 0) return {r.left, r.top + arrow, r.right, r.top + arrow};
  // The thumb's height is the page's share of the track, at least 8 scaled pixels and never more
  // than the track. For example, track 100, page 10 and range 100 give 10.
  int h = std::max(ui().ScaleY(8), track * info_.page / range);
  h = std::min(h, track);
  int travel = range - info_.page;
  // travel is the number of positions the thumb moves through. With track 100, h 10, travel 90 and
  // pos 45 (min 0), the top is 90*45/90 = 45 pixels below the arrow.
  int top = r.top + arrow + (travel > 0 ? (track - h) * (info_.pos - info_.min) / travel : 0);
  return {r.left, top, r.right, top + h};
}

int ScrollBar::PosAt(int thumb_top) const {
  gfx::Rect r = ToGfx(ClientRect());
  int arrow = r.width();
  int h = ThumbRect().height();
  // This is the free pixels the thumb top can move through, at least 1 so the division below never
  // divides by zero.
  int track = std::max(1, r.height() - 2 * arrow - h);
  int travel = info_.max - info_.min + 1 - info_.page;
  int at = std::clamp(thumb_top - (r.top + arrow), 0, track);
  // Adding track / 2 rounds to the nearest position: travel 90, track 90 and at 45 give min + 45.
  return info_.min + (travel * at + track / 2) / track;
}

void ScrollBar::Send(int code, int pos) {
  // The position goes in the high 16 bits of wParam and the code in the low 16; lParam is 0.
  ws().SendMessage(parent(), platform::WM_VSCROLL,
                   static_cast<WParam>((static_cast<uint32_t>(pos) << 16) | uint32_t(code)), 0);
}

void ScrollBar::OnPenDown(platform::Point p) {
  if (!HasRange()) return;
  gfx::Rect r = ToGfx(ClientRect());
  gfx::Rect thumb = ThumbRect();
  // The zones are checked in order: top arrow, bottom arrow, track above the thumb, track below
  // it, and otherwise the thumb itself.
  if (p.y < r.top + r.width()) {
    Send(SB_LINEUP);
  } else if (p.y >= r.bottom - r.width()) {
    Send(SB_LINEDOWN);
  } else if (p.y < thumb.top) {
    Send(SB_PAGEUP);
  } else if (p.y >= thumb.bottom) {
    Send(SB_PAGEDOWN);
  } else {
    drag_offset_ = p.y - thumb.top;
  }
}

void ScrollBar::OnPenMove(platform::Point p) {
  // Only moves after a pen down on the thumb are reported.
  if (drag_offset_ < 0) return;
  Send(SB_THUMBTRACK, PosAt(p.y - drag_offset_));
}

void ScrollBar::OnPenUp(platform::Point p) {
  // The final position is taken before drag_offset_ is cleared. SB_ENDSCROLL follows on every pen
  // up, whether or not there was a drag.
  if (drag_offset_ >= 0) {
    int pos = PosAt(p.y - drag_offset_);
    drag_offset_ = -1;
    Send(SB_THUMBPOSITION, pos);
  }
  Send(SB_ENDSCROLL);
}

void ScrollBar::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kTabFace);
  int a = r.width();
  gfx::Rect up{r.left, r.top, r.right, r.top + a}, down{r.left, r.bottom - a, r.right, r.bottom};
  for (const gfx::Rect& b : {up, down}) {
    dc.FillRect(b, colors::kFace);
    DrawFrame(dc, b, colors::kShadow);
  }
  gfx::ColorRef arrow = HasRange() ? colors::kText : colors::kGrayText;
  // The arrows turn grey when the range fits in the page.
  DrawUpArrow(dc, up.Inflate(-ui().ScaleX(2), -ui().ScaleY(3)), arrow);
  DrawDownArrow(dc, down.Inflate(-ui().ScaleX(2), -ui().ScaleY(3)), arrow);
  if (HasRange()) {
    gfx::Rect thumb = ThumbRect();
    dc.FillRect(thumb, colors::kFace);
    DrawFrame(dc, thumb, colors::kShadow);
  }
  // A one-pixel shadow line down the left edge separates the bar from the content.
  dc.FillRect({r.left, r.top, r.left + 1, r.bottom}, colors::kShadow);
}

}  // namespace ui
