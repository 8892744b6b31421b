/*
 * Implements the base control. It sends notifications to the parent, dispatches pen, key and focus
 * messages to the On* hooks that subclasses override, performs the default "tap" automation,
 * measures whether text fits, and draws helpers shared by the controls. A pen press captures the
 * pen, so later moves and the release reach the same control, and OnPenUp runs only while that
 * capture is still held. An automation tap sends the control its own press and release messages,
 * so it follows the same path as real input.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/control_classes.h"

namespace ui {

// Framework dialogs and message boxes are excluded; any other window the Ui knows is then cast to
// a Control.
Control* ControlFromHandle(Ui& ui, Hwnd hwnd) {
  Window* w = ui.FromHandle(hwnd);
  if (w == nullptr) return nullptr;
  const std::string cls = ui.ws().GetClassName(hwnd);
  if (cls == kDialogClass || cls == kMessageBoxClass) return nullptr;
  return static_cast<Control*>(w);
}

LResult Control::NotifyCommand(uint16_t code) {
  Hwnd p = parent();
  if (p == 0) return 0;
  return ws().SendMessage(p, platform::WM_COMMAND, MakeCommand(id_, code),
                          static_cast<LParam>(hwnd()));
}

// When the caller gives no header, a local one is used. The from, id and code fields are always
// overwritten, so a caller's larger struct only needs its own fields set. With no parent, nothing
// is sent and the result is 0.
LResult Control::NotifyParent(int code, NotifyHeader* header) {
  NotifyHeader local;
  if (header == nullptr) header = &local;
  header->from = hwnd();
  header->id = id_;
  header->code = code;
  Hwnd p = parent();
  if (p == 0) return 0;
  return ws().SendMessage(p, platform::WM_NOTIFY, static_cast<WParam>(id_),
                          reinterpret_cast<LParam>(header));
}

platform::Status Control::Automate(std::string_view verb, std::string_view arg) {
  (void)arg;
  if (verb != "tap") {
    return platform::Status::InvalidArgument(std::string(verb) + " does not apply to this control");
  }
  if (!enabled() || !visible()) {
    return platform::Status::InvalidArgument("the control is disabled or hidden");
  }
  // The press lands at the client centre, e.g. (40, 10) for an 80 by 20 control. That point is
  // inside the client rectangle, so pen_inside accepts a release there.
  platform::Rect r = ClientRect();
  platform::Point centre{r.width() / 2, r.height() / 2};
  LParam at = platform::MakeLParam(centre.x, centre.y);
  Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
  // Handling the press may leave the control without a handle, as WindowProc also allows for after
  // SetFocus; then no release is sent.
  if (hwnd() != 0) Send(platform::WM_LBUTTONUP, 0, at);
  return platform::Status::Ok();
}

void Control::PrepareDc(gfx::DeviceContext& dc) const {
  dc.SelectFont(font());
  dc.SetTextColor(TextColour());
  dc.SetBkMode(gfx::BkMode::kTransparent);
}

gfx::Rect BoxTextRect(Ui& ui, const gfx::Rect& r) {
  // The text area stops where the drop-down button starts. The button is ScaleX(13) wide, or half
  // the box if that is narrower, e.g. 13 of 100 pixels. The text is then inset by ScaleX(2) on
  // both sides. ComboBox::Paint lays out the same button.
  int bw = std::min(r.width() / 2, ui.ScaleX(13));
  return gfx::Rect{r.left + 1, r.top + 1, r.right - bw, r.bottom - 1}.Inflate(-ui.ScaleX(2), 0);
}

bool Control::TextFits(std::string_view text, const gfx::Rect& box, bool wrap, bool prefix) const {
  if (!font() || text.empty()) return true;
  // Measuring needs a device context, so one is made on a one-pixel bitmap; kDtCalcRect only
  // measures and does not draw.
  gfx::Bitmap scratch(1, 1, colors::kWindow);
  gfx::DeviceContext dc(&scratch);
  dc.SelectFont(font());
  const unsigned flags = gfx::kDtCalcRect | (prefix ? 0u : unsigned{gfx::kDtNoPrefix});
  auto one_line = [&](std::string_view line) {
    gfx::Rect m{0, 0, 0, 0};
    dc.DrawText(line, m, flags | gfx::kDtSingleLine);
    return m;
  };
  if (!wrap) {
    gfx::Rect m = one_line(text);
    return m.width() <= box.width() && m.height() <= box.height();
  }
  gfx::Rect m{0, 0, box.width(), 0};
  dc.DrawText(text, m, flags | gfx::kDtWordBreak);
  if (m.height() > box.height()) return false;
  // A word longer than a line is not broken: it runs over the right edge.
  size_t start = 0;
  // Each run between spaces or line breaks is measured alone, and empty runs from doubled
  // separators are skipped. When end reaches the text's size, start moves past it and the loop
  // ends.
  while (start <= text.size()) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && one_line(text.substr(start, end - start)).width() > box.width())
      return false;
    start = end + 1;
  }
  return true;
}

LResult Control::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  platform::Point p{platform::LoWordSigned(lparam), platform::HiWordSigned(lparam)};
  switch (msg) {
    case platform::WM_LBUTTONDOWN:
      // Focus is taken before the capture; if the control has lost its handle by then, nothing
      // more is done.
      if (WantsFocus() && !focused()) ui().SetFocus(hwnd());
      if (hwnd() == 0) return 0;
      ws().SetCapture(hwnd());
      OnPenDown(p);
      return 0;
    case platform::WM_MOUSEMOVE:
      if (ws().GetCapture() == hwnd()) OnPenMove(p);
      return 0;
    case platform::WM_LBUTTONUP:
      // Only a release while the capture is held reaches OnPenUp. WM_CANCELMODE drops the capture,
      // so a cancelled press never completes.
      if (ws().GetCapture() == hwnd()) {
        ws().ReleaseCapture();
        OnPenUp(p);
      }
      return 0;
    case platform::WM_CANCELMODE:
      if (ws().GetCapture() == hwnd()) ws().ReleaseCapture();
      return 0;
    case platform::WM_KEYDOWN:
      if (!OnKey(static_cast<uint32_t>(wparam)) && parent() != 0) {
        // Keys a control does not use (tab, enter, escape, soft keys) go to its dialog.
        return ws().SendMessage(parent(), msg, wparam, lparam);
      }
      return 0;
    case platform::WM_CHAR:
      OnChar(static_cast<char32_t>(wparam));
      return 0;
    case platform::WM_SETFOCUS:
      OnFocus(true);
      Invalidate();
      return 0;
    case platform::WM_KILLFOCUS:
      OnFocus(false);
      Invalidate();
      return 0;
    default:
      return Window::WindowProc(msg, wparam, lparam);
  }
}

// Four one-pixel lines just inside r, so the frame never draws outside the rectangle.
void DrawFrame(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour) {
  dc.FillRect({r.left, r.top, r.right, r.top + 1}, colour);
  dc.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  dc.FillRect({r.left, r.top, r.left + 1, r.bottom}, colour);
  dc.FillRect({r.right - 1, r.top, r.right, r.bottom}, colour);
}

namespace {
void Triangle(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour, bool down) {
  // The arrow's width is odd and at least 3, so each row narrows by one pixel on each side down to
  // a one-pixel tip. A 20 by 10 box gives w 11 and h 6, rows 11, 9, 7, 5, 3 and 1 wide, placed at
  // left+4, top+2.
  int w = std::max(3, (std::min(r.width(), r.height() * 2) / 2) | 1);
  int h = (w + 1) / 2;
  int x0 = r.left + (r.width() - w) / 2;
  int y0 = r.top + (r.height() - h) / 2;
  for (int i = 0; i < h; ++i) {
    // A down arrow puts the widest row first; an up arrow puts it last.
    int row = down ? y0 + i : y0 + h - 1 - i;
    dc.FillRect({x0 + i, row, x0 + w - i, row + 1}, colour);
  }
}
}  // namespace

void DrawDownArrow(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour) {
  Triangle(dc, r, colour, true);
}

void DrawUpArrow(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour) {
  Triangle(dc, r, colour, false);
}

}  // namespace ui
