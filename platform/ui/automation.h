// Automation of the framework's dialogs, for tests and for people who script the device: the
// controls of a dialog (or a sheet's active page) as text, and changes made as a user makes
// them. Tests call these in process; devicectl sends the same requests to the program that owns
// the window (WM_COPYDATA, answered to the requester's window before the action runs on).
#pragma once

#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/ui.h"

namespace ui {

struct ControlInfo {
  int id = 0;
  std::string class_name;
  std::string text;
  std::vector<std::string> state;  // enabled|disabled, visible|hidden, then the control's own
  platform::Rect rect;             // screen pixels
};

// The controls of the dialog or the active page behind a framework window, in tab order.
// NotFound when the window is not one of this program's dialogs or sheets.
platform::Result<std::vector<ControlInfo>> ListControls(Ui& ui, Hwnd window);
// ID<TAB>CLASS<TAB>"TEXT"<TAB>STATE<TAB>rect=(l,t)-(r,b); quotes and backslashes in the text
// are escaped with a backslash, line breaks written as \n.
std::string FormatControl(const ControlInfo& info);

// `devicectl control WINDOW ID VERB ARG`: text TEXT | choose ITEM | check 0|1 | tap |
// date YYYY-MM-DD | pos N. The page gets the notifications a tap or key would give.
platform::Status ActOnControl(Ui& ui, Hwnd window, int id, std::string_view verb,
                              std::string_view arg);
// `devicectl dialog WINDOW VERB ARG`: ok | cancel | page N | menu PATH.
platform::Status ActOnDialog(Ui& ui, Hwnd window, std::string_view verb, std::string_view arg);

// A window by "0x..." or decimal handle, else the first top-level window with that title
// (topmost first); 0 when there is none.
Hwnd FindWindowByHandleOrTitle(platform::WindowSystem& ws, std::string_view handle_or_title);

// --- The request protocol (WM_COPYDATA; wParam is the requester's reply window) ---
inline constexpr uint64_t kAutomationRequestTag = 0x54425549;  // "TBUI"
inline constexpr uint64_t kAutomationReplyTag = 0x54425552;    // "TBUR"
// The request: its words joined with NUL bytes ("controls"; "control", ID, VERB, ARG;
// "dialog", VERB, ARG). The reply: "0" or "1" (failed), then the output or the error text.
std::string EncodeWords(const std::vector<std::string>& words);
std::vector<std::string> DecodeWords(std::string_view bytes);
bool IsAutomationRequest(LParam lparam);
// Serves a request to `window`; the reply goes to the window in wparam.
LResult ServeAutomationRequest(Ui& ui, Hwnd window, WParam wparam, LParam lparam);

}  // namespace ui
