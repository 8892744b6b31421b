// What dialogs and property sheets share as top-level windows that end with a result: modal (a
// nested message loop over a disabled owner until EndDialog) or modeless (destroyed at
// EndDialog).
#pragma once

#include "platform/ui/window.h"

namespace ui {

class ModalWindow : public Window {
 public:
  using Window::Window;

  // Creates the window (CreateForModal), disables the owner and runs the event loop until
  // EndDialog; returns its result (-1 when the window could not be made or the loop cannot wait).
  int DoModal(Hwnd owner = 0);
  // Ends with a result: a modal loop returns it, a modeless window is destroyed.
  void EndDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }
  bool modal() const { return modal_; }

  // Automation: "ok" and "cancel" (no argument) as the user gives them, by IDOK and IDCANCEL.
  platform::Status AutomationAction(std::string_view verb, std::string_view arg) override;

 protected:
  // Makes the top-level window over `owner` for DoModal; false when it cannot be made.
  virtual bool CreateForModal(Hwnd owner) = 0;
  // After the modal loop: leaves the input panel's listeners and destroys the window.
  virtual void DestroyAfterModal();

  bool ended_ = false;
  bool modal_ = false;
  int result_ = 0;
};

}  // namespace ui
