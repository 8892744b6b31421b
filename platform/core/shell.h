// The phone shell's services for programs: bubble notifications (added, replaced and removed by
// id, with an HTML body whose "cmd:N" buttons send command N to a sink window), the modal
// message box, and the shell's "open" of a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/window_system.h"

namespace platform {

// Priority of a bubble shown without interrupting the user.
inline constexpr uint32_t SHNP_INFORM = 0x1B1;
// A bubble that stays until dismissed.
inline constexpr int32_t kBubbleForever = -1;

// One bubble notification. A button named "cmd:N" in the HTML sends WM_COMMAND with wParam N and
// lParam the bubble's id to `sink` when it is pressed.
struct BubbleNotification {
  uint32_t id = 0;
  std::string class_id;  // the owner's class id; id and class id name the bubble
  uint32_t priority = SHNP_INFORM;
  int32_t duration = kBubbleForever;
  uint32_t icon = 0;  // the owner's icon resource id, 0 for none
  uint32_t flags = 0;
  Hwnd sink = kNoWindow;
  std::string title;
  std::string html;
  bool operator==(const BubbleNotification&) const = default;
};

// Message box types and answers (the platform's numbers).
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Calls on the thread that owns the caller's windows (its event loop runs during MessageBox).
class Shell {
 public:
  Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  virtual ~Shell() = default;

  // Shows the bubble, replacing one with the same class id and id. Unavailable when no shell
  // runs on the device.
  virtual Status AddNotification(const BubbleNotification& bubble) = 0;
  // Removes that bubble; NotFound when the shell has none of that class id and id.
  virtual Status RemoveNotification(std::string_view class_id, uint32_t id) = 0;
  // Shows a modal message box and returns the button pressed (IDYES, IDNO, IDOK). The caller's
  // event loop keeps running meanwhile, so its windows still handle their messages. 0 when no
  // shell runs (nobody can answer).
  virtual int MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                         uint32_t type) = 0;
  // The shell's "open" verb on a program or document, shown as `show_command` (SW_SHOW...);
  // NotFound when nothing can open it.
  virtual Status Execute(std::string_view file, std::string_view parameters, int show_command) = 0;
};

}  // namespace platform
