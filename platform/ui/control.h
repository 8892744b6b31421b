// The base of every control: an id, notifications to the parent (WM_COMMAND with the control id
// and a code, or WM_NOTIFY), focus handling, and what automation reads and does to it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/window.h"

namespace ui {

class Control : public Window {
 public:
  explicit Control(Ui& ui) : Window(ui) {}

  int id() const { return id_; }
  void set_id(int id) { id_ = id; }
  Hwnd parent() const { return ws().GetParent(hwnd()); }

  // Sends the parent WM_COMMAND (id, code) with this window as lParam; returns its result.
  LResult NotifyCommand(uint16_t code);
  // Sends the parent WM_NOTIFY with a header for this control (and any struct that starts with
  // one); returns its result.
  LResult NotifyParent(int code, NotifyHeader* header = nullptr);

  // Called once the dialog made every control of its template; `previous` is the control before
  // this one in tab order (an up-down control takes it as its buddy).
  virtual void OnAddedToDialog(Hwnd previous) { (void)previous; }
  // The height the control takes for the height its template gives (a combo box's template
  // height includes its open list).
  virtual int NaturalHeight(int template_height) const { return template_height; }
  // Whether the control takes the focus when tapped or tabbed to.
  virtual bool WantsFocus() const { return true; }
  bool focused() const { return ws().GetFocus() == hwnd(); }

  // --- Automation ---
  // The state words after enabled/visible: "checked", "sel=N", "pos=N", "date=...", "items=N".
  virtual void AutomationState(std::vector<std::string>& words) const { (void)words; }
  // Whether the text the control shows (a label, a caption, a value) does not fit the rectangle
  // it is drawn in, so that the user sees only part of it: automation's "clipped".
  virtual bool TextClipped() const { return false; }
  // Changes the control as a user would ("text", "choose", "check", "tap", "date", "pos").
  // InvalidArgument when the verb does not apply or the argument is wrong; nothing changes then.
  virtual platform::Status Automate(std::string_view verb, std::string_view arg);

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  virtual void OnPenDown(platform::Point) {}
  virtual void OnPenMove(platform::Point) {}
  virtual void OnPenUp(platform::Point) {}
  virtual bool OnKey(uint32_t vk) {
    (void)vk;
    return false;
  }
  virtual void OnChar(char32_t c) { (void)c; }
  virtual void OnFocus(bool gained) { (void)gained; }
  // Sets up a device context for drawing this control: its font, colours, transparent text.
  void PrepareDc(gfx::DeviceContext& dc) const;
  // Whether `text` in the control's font fits `box` (its width and height): on one line, or
  // broken at spaces as DrawText's kDtWordBreak does; `prefix` reads "&" as DrawText does.
  bool TextFits(std::string_view text, const gfx::Rect& box, bool wrap, bool prefix) const;
  gfx::ColorRef TextColour() const { return enabled() ? colors::kText : colors::kGrayText; }
  bool pen_inside(platform::Point p) const { return ClientRect().Contains(p); }

 private:
  int id_ = 0;
};

// The framework's control object behind a window, or null.
Control* ControlFromHandle(Ui& ui, Hwnd hwnd);

// Draws a check box's box, a radio button's circle, a drop-down arrow: shared by the controls.
void DrawFrame(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour);
void DrawDownArrow(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour);
void DrawUpArrow(gfx::DeviceContext& dc, const gfx::Rect& r, gfx::ColorRef colour);
// The text area of a drop-down box (combo box, date picker) of client rectangle `r`.
gfx::Rect BoxTextRect(Ui& ui, const gfx::Rect& r);

}  // namespace ui
