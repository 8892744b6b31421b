/*
 * Implements the button control's behaviour and drawing. A pen press sets pressed_, moves keep it
 * in step with whether the pen is inside, and a release inside calls Click. The space key, Return
 * on check boxes, BM_CLICK and automation taps also reach Click. Click alone changes the automatic
 * kinds' state and always ends with BN_CLICKED, while SetCheck changes state without notifying.
 * Painting picks one of four ways, with owner drawing first, and TextClipped measures captions at
 * the same offsets the painting uses.
 */
#include "platform/ui/controls/button.h"

#include <algorithm>
#include <cmath>

namespace ui {

bool Button::IsCheckBox() const {
  uint32_t t = type();
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == 5 || t == 6;  // and the 3-state kinds
}

bool Button::IsRadio() const { return type() == BS_RADIOBUTTON || type() == BS_AUTORADIOBUTTON; }

void Button::SetCheck(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Invalidate();
}

// The group is found in the parent's child order. It runs back from this button to the nearest
// child with WS_GROUP, this one included, and forward to just before the next such child. With
// children A(group) B C D(group) E and this button C, the radio buttons among A and B are cleared.
// With no WS_GROUP before it, the group starts at the first child.
void Button::UncheckGroupOthers() {
  Window* parent_window = ui().FromHandle(parent());
  if (parent_window == nullptr) return;
  std::vector<Hwnd> order = parent_window->ChildOrder();
  auto self = std::find(order.begin(), order.end(), hwnd());
  if (self == order.end()) return;
  auto is_group_start = [this](Hwnd h) {
    Window* w = ui().FromHandle(h);
    return w != nullptr && (w->style() & platform::WS_GROUP);
  };
  auto begin = self;
  while (begin != order.begin() && !is_group_start(*begin)) --begin;
  auto end = self + 1;
  while (end != order.end() && !is_group_start(*end)) ++end;
  for (auto it = begin; it != end; ++it) {
    if (*it == hwnd()) continue;
    auto* b = dynamic_cast<Button*>(ui().FromHandle(*it));
    if (b != nullptr && b->IsRadio()) b->SetCheck(false);
  }
}

void Button::Click() {
  // Only the automatic kinds change state here. An automatic radio button that is already checked
  // stays as it is, yet BN_CLICKED is still sent.
  if (type() == BS_AUTOCHECKBOX) SetCheck(!checked_);
  if (type() == BS_AUTORADIOBUTTON && !checked_) {
    SetCheck(true);
    UncheckGroupOthers();
  }
  NotifyCommand(BN_CLICKED);
}

void Button::SetBitmap(gfx::Bitmap bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void Button::OnPenDown(platform::Point) {
  // A group box is never pressed, so a pen release on it never clicks.
  if (IsGroupBox()) return;
  pressed_ = true;
  Invalidate();
  // With this set, the parent gets BN_CLICKED now and again from Click on a release inside.
  if (command_on_pen_down_) NotifyCommand(BN_CLICKED);
}

void Button::OnPenMove(platform::Point p) {
  bool inside = pen_inside(p);
  // Dragging off the button un-presses it and dragging back presses it again, so only a release
  // inside counts.
  if (inside != pressed_) {
    pressed_ = inside;
    Invalidate();
  }
}

void Button::OnPenUp(platform::Point p) {
  bool was = pressed_;
  pressed_ = false;
  Invalidate();
  if (was && pen_inside(p)) Click();
}

bool Button::OnKey(uint32_t vk) {
  // Return on a push button is not used here, so Control::WindowProc passes it on to the dialog.
  if (vk == platform::VK_SPACE || (vk == platform::VK_RETURN && IsCheckBox())) {
    Click();
    return true;
  }
  return false;
}

LResult Button::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case BM_GETCHECK:
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      SetCheck(wparam != 0);
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void Button::AutomationState(std::vector<std::string>& words) const {
  if ((IsCheckBox() || IsRadio()) && checked_) words.push_back("checked");
}

platform::Status Button::Automate(std::string_view verb, std::string_view arg) {
  if (verb == "check") {
    if (!IsCheckBox() && !IsRadio())
      return platform::Status::InvalidArgument("check applies to check boxes and radio buttons");
    if (arg != "0" && arg != "1") return platform::Status::InvalidArgument("check takes 0 or 1");
    if (!enabled() || !visible())
      return platform::Status::InvalidArgument("the control is disabled or hidden");
    bool want = arg == "1";
    if (IsRadio() && !want) {
      return platform::Status::InvalidArgument("a radio button is cleared by choosing another");
    }
    // A change is made as a tap at the centre, so the press, release and Click run as they would
    // for a user. A button already in the wanted state is left alone, and its parent gets nothing.
    if (checked_ != want) return Control::Automate("tap", "");
    return platform::Status::Ok();
  }
  // A tap would do nothing on a group box, since its pen press is ignored, so it is refused.
  if (verb == "tap" && IsGroupBox()) return platform::Status::InvalidArgument("a group box");
  return Control::Automate(verb, arg);
}

bool Button::TextClipped() const {
  // Pictures and owner drawing have no caption to clip, and an empty caption cannot be clipped.
  if (owner_draw_ || bitmap_ || text().empty()) return false;  // a picture, no caption
  gfx::Rect r = ToGfx(ClientRect());
  if (IsGroupBox()) {
    // The caption sits in the frame's top edge, ScaleX(6) in from each side.
    int h = font() ? font()->metrics().height : ui().ScaleY(13);
    return !TextFits(text(), {0, 0, r.width() - 2 * ui().ScaleX(6), h}, false, true);
  }
  if (IsCheckBox() || IsRadio()) {
    // The caption starts after the ScaleY(12) box and a ScaleX(4) gap, as PaintCheck places it.
    return !TextFits(text(), {r.left + ui().ScaleY(12) + ui().ScaleX(4), r.top, r.right, r.bottom},
                     false, true);
  }
  // A push button's caption may use everything but the one-pixel frame.
  return !TextFits(text(), r.Inflate(-1, -1), false, true);
}

void Button::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  PrepareDc(dc);
  if (owner_draw_) {
    owner_draw_(dc, r, pressed_);
  } else if (IsGroupBox()) {
    PaintGroup(dc, r);
  } else if (IsCheckBox() || IsRadio()) {
    PaintCheck(dc, r);
  } else {
    PaintPush(dc, r);
  }
}

void Button::PaintPush(gfx::DeviceContext& dc, const gfx::Rect& r) {
  if (bitmap_) {
    dc.BitBlt((r.width() - bitmap_->width()) / 2, (r.height() - bitmap_->height()) / 2,
              bitmap_->width(), bitmap_->height(), *bitmap_, 0, 0);
    if (pressed_) DrawFrame(dc, r, colors::kFrame);
    return;
  }
  // A pressed push button is drawn inverted: a dark fill with a light caption.
  dc.FillRect(r.Inflate(-1, -1), pressed_ ? colors::kText : colors::kWindow);
  DrawFrame(dc, r, enabled() ? colors::kFrame : colors::kGrayText);
  if (focused()) DrawFrame(dc, r.Inflate(-1, -1), colors::kFrame);
  dc.SetTextColor(pressed_ ? colors::kWindow : TextColour());
  dc.DrawText(text(), r, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
}

void Button::PaintCheck(gfx::DeviceContext& dc, const gfx::Rect& r) {
  int box = ui().ScaleY(12);
  int top = r.top + (r.height() - box) / 2;
  gfx::Rect b{r.left, top, r.left + box, top + box};
  gfx::ColorRef frame = enabled() ? colors::kFrame : colors::kGrayText;
  int s = ui().ScaleX(1);
  if (IsRadio()) {
    // A circle: rows of a disc, outlined.
    for (int y = 0; y < box; ++y) {
      // Each row is filled across the disc's chord. For box 12, row 0 has dy -5.5 and a half-width
      // of about 2.4, so it spans pixels 4 to 8. The interior, of radius box/2 - s, is then
      // painted over, leaving an s-pixel ring. A checked button also gets a dot of radius box/2 -
      // 3s.
      double dy = y + 0.5 - box / 2.0;
      double half = std::sqrt(std::max(0.0, box * box / 4.0 - dy * dy));
      int x0 = static_cast<int>(box / 2.0 - half + 0.5), x1 = box - x0;
      dc.FillRect({b.left + x0, b.top + y, b.left + x1, b.top + y + 1}, frame);
      double inner = std::sqrt(std::max(0.0, (box / 2.0 - s) * (box / 2.0 - s) - dy * dy));
      int i0 = static_cast<int>(box / 2.0 - inner + 0.5), i1 = box - i0;
      if (inner > 0 && i1 > i0)
        dc.FillRect({b.left + i0, b.top + y, b.left + i1, b.top + y + 1},
                    pressed_ ? colors::kFace : colors::kWindow);
      double dot = box / 2.0 - 3 * s;
      if (checked_ && dot > 0 && std::abs(dy) < dot) {
        double d = std::sqrt(dot * dot - dy * dy);
        int d0 = static_cast<int>(box / 2.0 - d + 0.5), d1 = box - d0;
        dc.FillRect({b.left + d0, b.top + y, b.left + d1, b.top + y + 1}, frame);
      }
    }
  } else {
    dc.FillRect(b, pressed_ ? colors::kFace : colors::kWindow);
    // s nested one-pixel frames give an outline s pixels thick.
    for (int i = 0; i < s; ++i) DrawFrame(dc, b.Inflate(-i, -i), frame);
    if (checked_) {
      // A tick from the left middle down to the bottom third and up to the right top.
      dc.SelectPen(gfx::Pen::Solid(frame, std::max(2, 2 * s)));
      int l = b.left + 3 * s, m = b.left + box * 5 / 12, rr = b.right - 3 * s;
      dc.MoveTo(l, b.top + box / 2);
      dc.LineTo(m, b.bottom - 4 * s);
      dc.LineTo(rr, b.top + 3 * s);
    }
  }
  gfx::Rect t{b.right + ui().ScaleX(4), r.top, r.right, r.bottom};
  dc.DrawText(text(), t, gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine);
  // The focus mark is a dotted line, every second pixel, under the measured caption. It is no
  // wider than the text area and is kept inside the control.
  if (focused()) {
    gfx::Rect m = t;
    dc.DrawText(text(), m, gfx::kDtCalcRect | gfx::kDtSingleLine);
    int y = std::min(r.bottom - 1, t.top + (t.height() + m.height()) / 2);
    for (int x = t.left; x < std::min(t.right, m.right); x += 2) dc.SetPixel(x, y, frame);
  }
}

void Button::PaintGroup(gfx::DeviceContext& dc, const gfx::Rect& r) {
  int h = font() ? font()->metrics().height : ui().ScaleY(13);
  gfx::ColorRef frame = colors::kShadow;
  // The frame's top edge sits at half the caption height, so the line runs through the caption's
  // middle.
  gfx::Rect box{r.left, r.top + h / 2, r.right, r.bottom};
  DrawFrame(dc, box, frame);
  std::string t = text();
  if (t.empty()) return;
  gfx::Rect m{0, 0, r.width(), h};
  dc.DrawText(t, m, gfx::kDtCalcRect | gfx::kDtSingleLine);
  int x = r.left + ui().ScaleX(6);
  // The background is cleared ScaleX(2) past each end of the caption, which breaks the frame line
  // around it.
  dc.FillRect({x - ui().ScaleX(2), r.top, x + m.width() + ui().ScaleX(2), r.top + h},
              colors::kWindow);
  dc.DrawText(t, gfx::Rect{x, r.top, x + m.width(), r.top + h}, gfx::kDtSingleLine);
}

}  // namespace ui
