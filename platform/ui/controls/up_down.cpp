/*
 * Holds a position in a range that may be given high to low, drawn as an up half and a down half.
 * A tap on either half steps the position by one and reports it to the parent as WM_VSCROLL. With
 * UDS_SETBUDDYINT, the buddy window's text is read as the current value and rewritten after each
 * change, so a number the user typed is where stepping starts. The buddy comes from SetBuddy or,
 * with UDS_AUTOBUDDY, the previous control added to the dialog. With UDS_ALIGNRIGHT the control
 * moves onto the buddy's right edge.
 */
#include "platform/ui/controls/up_down.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/controls/edit.h"

namespace ui {

void UpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  // The bounds are stored as given, so a reversed order is kept; the position is clamped between
  // the smaller and the larger.
  pos_ = std::clamp(pos_, std::min(min_, max_), std::max(min_, max_));
}

int UpDown::position() const {
  // Buddy text that is not a whole decimal number falls back to pos_. A number read from the buddy
  // is returned unclamped.
  if ((style() & UDS_SETBUDDYINT) && buddy_ != 0) {
    // The buddy's text is what the user sees and may have typed.
    std::string t = ws().GetWindowText(buddy_);
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (!t.empty() && *end == '\0') return static_cast<int>(v);
  }
  return pos_;
}

void UpDown::SetPosition(int pos) {
  pos_ = std::clamp(pos, std::min(min_, max_), std::max(min_, max_));
  ShowInBuddy();
}

void UpDown::ShowInBuddy() {
  if (!(style() & UDS_SETBUDDYINT) || buddy_ == 0) return;
  // An Edit buddy is updated through SetEditText; any other window through its window text.
  if (auto* e = dynamic_cast<Edit*>(ControlFromHandle(ui(), buddy_))) {
    e->SetEditText(std::to_string(pos_));
  } else {
    ws().SetWindowText(buddy_, std::to_string(pos_));
  }
}

void UpDown::SetBuddy(Hwnd buddy) {
  buddy_ = buddy;
  if (buddy_ == 0 || !(style() & UDS_ALIGNRIGHT)) return;
  // Sits at the buddy's right edge; the buddy gives up that width.
  Window* b = ui().FromHandle(buddy_);
  if (b == nullptr) return;
  platform::Rect br = b->RectInParent();
  int w = RectInParent().width();
  // The buddy gives up this control's width. For example, a buddy spanning 0..100 with a 20-wide
  // control becomes 0..80, and the control takes 80..100 at the same top and bottom.
  b->Move({br.left, br.top, br.right - w, br.bottom});
  Move({br.right - w, br.top, br.right, br.bottom});
}

void UpDown::OnAddedToDialog(Hwnd previous) {
  // previous is the control added to the dialog just before this one.
  if ((style() & UDS_AUTOBUDDY) && previous != 0) SetBuddy(previous);
}

void UpDown::Step(int delta) {
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  // A range given high to low turns the arrows round.
  int dir = min_ <= max_ ? delta : -delta;
  // Stepping starts from position(), so a number typed into the buddy is the starting point.
  pos_ = std::clamp(position() + dir, lo, hi);
  ShowInBuddy();
  Hwnd p = parent();
  if (p != 0) {
    // Only the low 16 bits of pos_ go into the high word, so a negative position arrives in 16-bit
    // two's complement form.
    ws().SendMessage(p, platform::WM_VSCROLL,
                     TB_THUMBPOSITION | (static_cast<uint64_t>(pos_ & 0xFFFF) << 16),
                     static_cast<LParam>(hwnd()));
  }
}

void UpDown::OnPenDown(platform::Point p) {
  // The upper half is +1 and the lower -1, kept in pressed_ so that half draws pressed.
  pressed_ = p.y < ClientRect().height() / 2 ? 1 : -1;
  Invalidate();
}

void UpDown::OnPenUp(platform::Point p) {
  int which = pressed_;
  pressed_ = 0;
  Invalidate();
  // Steps only if the pen is lifted inside the control, using the half where it went down.
  if (pen_inside(p)) Step(which);
}

LResult UpDown::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case UDM_SETRANGE32:
      // wparam is the first bound and lparam the second; either order is accepted.
      SetRange(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case UDM_GETPOS:
      return position();
    case UDM_SETPOS:
      SetPosition(static_cast<int>(lparam));
      return 0;
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void UpDown::AutomationState(std::vector<std::string>& words) const {
  words.push_back("pos=" + std::to_string(position()));
}

platform::Status UpDown::Automate(std::string_view verb, std::string_view arg) {
  if (!enabled() || !visible())
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  if (verb == "tap") {
    // A tap on the up arrow; "pos" reaches a value by as many taps as it takes.
    Step(1);
    return platform::Status::Ok();
  }
  if (verb != "pos") return Control::Automate(verb, arg);
  std::string a(arg);
  char* end = nullptr;
  long v = std::strtol(a.c_str(), &end, 10);
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (a.empty() || *end != '\0' || v < lo || v > hi) {
    return platform::Status::InvalidArgument("pos must be a number from " + std::to_string(lo) +
                                             " to " + std::to_string(hi));
  }
  // guard bounds the loop at the range size plus 2 steps. The break below also ends it when a step
  // leaves the position unchanged.
  int guard = hi - lo + 2;
  while (position() != v && guard-- > 0) {
    int before = position();
    // Chooses the arrow that moves toward v. In a reversed range, raising the value takes the down
    // arrow (-1).
    Step((v > position()) == (min_ <= max_) ? 1 : -1);
    if (position() == before) break;
  }
  return platform::Status::Ok();
}

void UpDown::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  int mid = r.height() / 2;
  gfx::Rect up{r.left, r.top, r.right, mid}, down{r.left, mid, r.right, r.bottom};
  gfx::ColorRef arrow = enabled() ? colors::kText : colors::kGrayText;
  for (auto [box, dir] : {std::pair{up, 1}, std::pair{down, -1}}) {
    // The pressed half is drawn inverted: a text-coloured fill with a window-coloured arrow.
    dc.FillRect(box, pressed_ == dir ? colors::kText : colors::kFace);
    DrawFrame(dc, box, colors::kShadow);
    gfx::Rect a = box.Inflate(-ui().ScaleX(3), -ui().ScaleY(2));
    gfx::ColorRef c = pressed_ == dir ? colors::kWindow : arrow;
    if (dir == 1)
      DrawUpArrow(dc, a, c);
    else
      DrawDownArrow(dc, a, c);
  }
}

}  // namespace ui
