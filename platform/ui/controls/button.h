// The button control: push buttons, check boxes, radio buttons, group boxes, bitmap and
// owner-drawn buttons. Check boxes and radio buttons of the automatic kinds change their own
// state; a radio button's group runs from the button with WS_GROUP to the next one.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/control.h"

namespace ui {

class Button : public Control {
 public:
  using Control::Control;
  using OwnerDraw = std::function<void(gfx::DeviceContext&, const gfx::Rect&, bool pressed)>;

  uint32_t type() const { return style() & BS_TYPEMASK; }
  bool IsCheckBox() const;
  bool IsRadio() const;
  bool IsGroupBox() const { return type() == BS_GROUPBOX; }
  bool checked() const { return checked_; }
  // Sets the state without notifying (as BM_SETCHECK).
  void SetCheck(bool checked);
  // A tap's effect: the automatic kinds change state, then BN_CLICKED goes to the parent.
  void Click();

  // A bitmap button shows one picture, centred.
  void SetBitmap(gfx::Bitmap bitmap);
  // An owner-drawn button is drawn by this function.
  void SetOwnerDraw(OwnerDraw draw) { owner_draw_ = std::move(draw); }
  // The command goes to the parent as soon as the pen goes down (the click on release follows).
  void set_command_on_pen_down(bool on) { command_on_pen_down_ = on; }

  bool WantsFocus() const override { return !IsGroupBox(); }
  void AutomationState(std::vector<std::string>& words) const override;
  bool TextClipped() const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenMove(platform::Point p) override;
  void OnPenUp(platform::Point p) override;
  bool OnKey(uint32_t vk) override;

 private:
  void PaintPush(gfx::DeviceContext& dc, const gfx::Rect& r);
  void PaintCheck(gfx::DeviceContext& dc, const gfx::Rect& r);
  void PaintGroup(gfx::DeviceContext& dc, const gfx::Rect& r);
  void UncheckGroupOthers();

  bool checked_ = false;
  bool pressed_ = false;
  bool command_on_pen_down_ = false;
  std::optional<gfx::Bitmap> bitmap_;
  OwnerDraw owner_draw_;
};

}  // namespace ui
