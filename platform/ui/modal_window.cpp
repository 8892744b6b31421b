/*
 * Runs a top-level window modally or ends it. DoModal creates the window, registers it as modal
 * and disables the owner, then spins a nested event loop until EndDialog sets ended_ or the window
 * disappears. Afterwards it undoes those steps in reverse. EndDialog only hides a modal window,
 * leaving its destruction to DoModal, but destroys a modeless one at once.
 */
#include "platform/ui/modal_window.h"

#include <chrono>
#include <string>

namespace ui {

int ModalWindow::DoModal(Hwnd owner) {
  modal_ = true;
  // Starting at -1 means a window destroyed without EndDialog returns -1.
  result_ = -1;
  if (!CreateForModal(owner)) {
    modal_ = false;
    return -1;
  }
  const Hwnd self = hwnd();
  ui().PushModal(self);
  Window* owner_window = ui().FromHandle(owner);
  if (owner_window != nullptr) {
    owner_window->Enable(false);
  } else if (owner != 0) {
    // An owner that is not a framework window is disabled by sending it WM_ENABLE with wparam 0
    // instead.
    ws().SendMessage(owner, platform::WM_ENABLE, 0, 0);
  }
  // A loop that cannot wait (the test fake) returns at once; after many idle turns the window
  // ends instead of spinning.
  ui().FlushAutomationReply();
  int idle_turns = 0;
  while (!ended_ && hwnd() != 0) {
    auto start = std::chrono::steady_clock::now();
    bool done =
        ws().RunUntil([this] { return ended_ || hwnd() == 0; }, std::chrono::milliseconds(1000));
    // A turn counts as idle when RunUntil gives up in under a millisecond. After 101 such turns in
    // a row the loop stops with -1; any slower turn resets the count.
    if (!done && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
      if (++idle_turns > 100) {
        result_ = -1;
        break;
      }
    } else {
      idle_turns = 0;
    }
  }
  // The window is dropped from the modal stack and the owner re-enabled before the window is
  // destroyed, so the owner can then be activated.
  ui().PopModal(self);
  if (owner_window != nullptr) {
    owner_window->Enable(true);
  } else if (owner != 0) {
    ws().SendMessage(owner, platform::WM_ENABLE, 1, 0);
  }
  DestroyAfterModal();
  if (owner != 0 && ws().IsWindow(owner)) ws().SetActiveWindow(owner);
  modal_ = false;
  return result_;
}

void ModalWindow::DestroyAfterModal() {
  if (hwnd() != 0) ui().RemoveInputPanelListener(hwnd());
  Destroy();
}

void ModalWindow::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (hwnd() == 0) return;
  if (modal_) {
    // A modal window is only hidden here. DoModal's loop sees ended_ and destroys it through
    // DestroyAfterModal.
    ws().ShowWindow(hwnd(), platform::SW_HIDE);
  } else {
    ui().RemoveInputPanelListener(hwnd());
    Destroy();
  }
}

platform::Status ModalWindow::AutomationAction(std::string_view verb, std::string_view arg) {
  if (verb != "ok" && verb != "cancel") return Window::AutomationAction(verb, arg);
  if (!arg.empty())
    return platform::Status::InvalidArgument(std::string(verb) + " takes no argument");
  // Automation goes through WM_COMMAND with code 0, so it takes the same path as a key or a button
  // press.
  Send(platform::WM_COMMAND, MakeCommand(verb == "ok" ? IDOK : IDCANCEL, 0), 0);
  return platform::Status::Ok();
}

}  // namespace ui
