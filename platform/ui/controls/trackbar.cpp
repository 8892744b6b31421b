/*
 * Keeps a position within [min_, max_] and maps it linearly across the client width between two
 * scaled 6-pixel margins. Pen down and pen move send thumb-track; pen up sends thumb-position and
 * then end-track; the arrow keys step by one. Each of these goes through UserMove, which clamps
 * the value with SetPosition and then sends WM_HSCROLL carrying the clamped position. WindowProc
 * answers the TBM_ get and set messages, and the automation verb "pos" drives the same path as the
 * pen.
 */
#include "platform/ui/controls/trackbar.h"

#include <algorithm>

namespace ui {
namespace {
// The code for pen-down and pen-move reports.
constexpr uint32_t TB_THUMBTRACK = 5;
}

void Trackbar::SetRange(int min, int max, bool redraw) {
  min_ = min;
  // A max below min is raised to min, and the position is clamped into the new range.
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
  if (redraw) Invalidate();
}

void Trackbar::SetPosition(int pos) {
  pos = std::clamp(pos, min_, max_);
  if (pos == pos_) return;
  pos_ = pos;
  Invalidate();
}

int Trackbar::ThumbX() const {
  int margin = ui().ScaleX(6);
  int span = std::max(1, ClientRect().width() - 2 * margin);
  if (max_ == min_) return margin;
  // The product is computed in long long so wide ranges do not overflow. With width 112 (span 100)
  // and range 0..200, pos 50 gives 6 + 50*100/200 = 31.
  return margin + static_cast<int>(static_cast<long long>(pos_ - min_) * span / (max_ - min_));
}

int Trackbar::PositionAt(int x) const {
  int margin = ui().ScaleX(6);
  int span = std::max(1, ClientRect().width() - 2 * margin);
  // This is the inverse of ThumbX, rounded to the nearest value: x 31, span 100 and range 0..200
  // give (25*200+50)/100 = 50. Points in the margins clamp to min or max.
  long long v = min_ + (static_cast<long long>(x - margin) * (max_ - min_) + span / 2) / span;
  return static_cast<int>(std::clamp<long long>(v, min_, max_));
}

void Trackbar::UserMove(int pos, uint32_t code) {
  SetPosition(pos);
  Hwnd p = parent();
  if (p != 0) {
    // The parent gets pos_ after clamping, not the requested value, in the high bits, with the
    // code in the low 16 bits.
    ws().SendMessage(p, platform::WM_HSCROLL, code | (static_cast<uint64_t>(pos_) << 16),
                     static_cast<LParam>(hwnd()));
  }
}

void Trackbar::OnPenDown(platform::Point p) { UserMove(PositionAt(p.x), TB_THUMBTRACK); }
void Trackbar::OnPenMove(platform::Point p) { UserMove(PositionAt(p.x), TB_THUMBTRACK); }
void Trackbar::OnPenUp(platform::Point p) {
  UserMove(PositionAt(p.x), TB_THUMBPOSITION);
  // End-track repeats the final position.
  UserMove(pos_, TB_ENDTRACK);
}

bool Trackbar::OnKey(uint32_t vk) {
  if (vk != platform::VK_LEFT && vk != platform::VK_RIGHT) return false;
  // A key at either end of the range still sends TB_ENDTRACK, with the unchanged clamped position.
  UserMove(pos_ + (vk == platform::VK_LEFT ? -1 : 1), TB_ENDTRACK);
  return true;
}

LResult Trackbar::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case TBM_GETPOS:
      return pos_;
    case TBM_GETRANGEMIN:
      return min_;
    case TBM_GETRANGEMAX:
      return max_;
    case TBM_SETPOS:
      // Setting the position by message does not notify the parent.
      SetPosition(static_cast<int>(lparam));
      return 0;
    case TBM_SETRANGEMIN:
      // A non-zero wparam asks for a repaint.
      SetRange(static_cast<int>(lparam), max_, wparam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      SetRange(min_, static_cast<int>(lparam), wparam != 0);
      return 0;
    case CCM_SETVERSION:
      // Answers 5 whatever version is asked for.
      return 5;
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void Trackbar::AutomationState(std::vector<std::string>& words) const {
  words.push_back("pos=" + std::to_string(pos_));
}

platform::Status Trackbar::Automate(std::string_view verb, std::string_view arg) {
  if (verb != "pos") return Control::Automate(verb, arg);
  if (!enabled() || !visible())
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  long long v = 0;
  std::string a(arg);
  char* end = nullptr;
  v = std::strtoll(a.c_str(), &end, 10);
  // Rejects empty text, anything after the digits (strtoll stops at the x in "12x"), and values
  // outside the range.
  if (a.empty() || *end != '\0' || v < min_ || v > max_) {
    return platform::Status::InvalidArgument("pos must be a number from " + std::to_string(min_) +
                                             " to " + std::to_string(max_));
  }
  // Takes the focus first, as a pen tap would, so the thumb paints in the highlight colour.
  if (!focused()) ui().SetFocus(hwnd());
  UserMove(static_cast<int>(v), TB_THUMBPOSITION);
  UserMove(pos_, TB_ENDTRACK);
  return platform::Status::Ok();
}

void Trackbar::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  int margin = ui().ScaleX(6);
  int cy = r.height() / 2;
  int ch = std::max(2, ui().ScaleY(4));
  gfx::Rect channel{margin, cy - ch / 2, r.right - margin, cy - ch / 2 + ch};
  dc.FillRect(channel, colors::kWindow);
  DrawFrame(dc, channel.Inflate(1, 1), colors::kShadow);
  int x = ThumbX();
  int tw = ui().ScaleX(5), th = std::min(r.height() - 2, ui().ScaleY(18));
  // The thumb is 2*tw+1 pixels wide, centred on ThumbX. Its height is at most 18 scaled pixels and
  // at least 2 less than the client height.
  gfx::Rect thumb{x - tw, cy - th / 2, x + tw + 1, cy - th / 2 + th};
  // A disabled thumb uses the window colour, and a focused one the highlight colour.
  dc.FillRect(thumb,
              enabled() ? (focused() ? colors::kHighlight : colors::kFace) : colors::kWindow);
  DrawFrame(dc, thumb, enabled() ? colors::kFrame : colors::kGrayText);
}

}  // namespace ui
