// The up-down control: two arrows that step a number in a range, shown in its buddy (an edit)
// when it sets the buddy's integer. The parent hears WM_VSCROLL with this window as lParam.
#pragma once

#include "platform/ui/control.h"

namespace ui {

class UpDown : public Control {
 public:
  using Control::Control;
  void SetRange(int min, int max);
  int position() const;
  void SetPosition(int pos);
  void SetBuddy(Hwnd buddy);
  Hwnd buddy() const { return buddy_; }
  bool WantsFocus() const override { return false; }

  void OnAddedToDialog(Hwnd previous) override;
  void AutomationState(std::vector<std::string>& words) const override;
  platform::Status Automate(std::string_view verb, std::string_view arg) override;
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;
  // One step up (+1) or down (-1), as a tap on an arrow.
  void Step(int delta);

 protected:
  void Paint(gfx::DeviceContext& dc) override;
  void OnPenDown(platform::Point p) override;
  void OnPenUp(platform::Point p) override;

 private:
  void ShowInBuddy();
  int min_ = 0, max_ = 100, pos_ = 0;
  Hwnd buddy_ = 0;
  int pressed_ = 0;  // +1 up arrow, -1 down arrow
};

}  // namespace ui
