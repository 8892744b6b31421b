/*
 * Lets another process inspect and drive this program's dialogs through WM_COPYDATA messages. A
 * request is a list of words joined by NUL bytes. ServeAutomationRequest decodes it and sends
 * "controls" to ListControls and FormatControl. It sends "control" and "dialog" to ActOnControl
 * and ActOnDialog, which check the verb and hand it to the control's Automate or the window's
 * AutomationAction. Each reply goes to the window handle passed in wparam: "0" for success or "1"
 * for failure, followed by text. Only windows with a non-null AutomationDialog can be targeted.
 */
#include "platform/ui/automation.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/control.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialog.h"

namespace ui {
namespace {

Window* Target(Ui& ui, Hwnd window) {
  Window* w = ui.FromHandle(window);
  if (w == nullptr || w->AutomationDialog() == nullptr) return nullptr;
  return w;
}

platform::Status NoDialog(Hwnd window) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "window 0x%08x is not a dialog of this program", window);
  return platform::Status::NotFound(buf);
}

}  // namespace

platform::Result<std::vector<ControlInfo>> ListControls(Ui& ui, Hwnd window) {
  Window* w = Target(ui, window);
  if (w == nullptr) return NoDialog(window);
  Dialog* d = w->AutomationDialog();
  std::vector<ControlInfo> out;
  for (Hwnd h : d->controls()) {
    Control* c = ControlFromHandle(ui, h);
    // Handles with no Control behind them are left out of the list.
    if (c == nullptr) continue;
    ControlInfo info;
    info.id = c->id();
    info.class_name = ui.ws().GetClassName(h);
    // A combo box reports the text of its selected item instead of its own text.
    if (auto* combo = dynamic_cast<ComboBox*>(c)) {
      info.text = combo->ItemText(combo->selection());
    } else {
      info.text = c->text();
    }
    // States come in a fixed order: enabled or disabled, visible or hidden, whatever the control
    // adds, then clipped for visible controls whose text is cut off.
    info.state.push_back(c->enabled() ? "enabled" : "disabled");
    info.state.push_back(c->visible() ? "visible" : "hidden");
    c->AutomationState(info.state);
    if (c->visible() && c->TextClipped()) info.state.push_back("clipped");
    info.rect = c->ScreenRect();
    out.push_back(std::move(info));
  }
  return out;
}

// Builds one tab-separated line: id, class, quoted text, comma-joined states and rect. Quotes and
// backslashes in the text get a leading backslash and newlines become \n, so text a"b comes out as
// "a\"b" and the line never breaks.
std::string FormatControl(const ControlInfo& info) {
  std::string text;
  for (char ch : info.text) {
    if (ch == '"' || ch == '\\') text += '\\';
    if (ch == '\n') {
      text += "\\n";
      continue;
    }
    text += ch;
  }
  std::string state;
  for (const std::string& s : info.state) state += (state.empty() ? "" : ",") + s;
  char rect[96];
  std::snprintf(rect, sizeof(rect), "rect=(%d,%d)-(%d,%d)", info.rect.left, info.rect.top,
                info.rect.right, info.rect.bottom);
  return std::to_string(info.id) + "\t" + info.class_name + "\t\"" + text + "\"\t" + state + "\t" +
         rect;
}

platform::Status ActOnControl(Ui& ui, Hwnd window, int id, std::string_view verb,
                              std::string_view arg) {
  Window* w = Target(ui, window);
  if (w == nullptr) return NoDialog(window);
  Control* c = w->AutomationDialog()->GetDlgItem(id);
  if (c == nullptr) return platform::Status::NotFound("no control " + std::to_string(id));
  // Unknown verbs fail the same way for every control. Whether a control supports a known verb is
  // up to its Automate.
  static const char* const kVerbs[] = {"text", "choose", "check", "tap", "date", "pos"};
  bool known = false;
  for (const char* v : kVerbs) known = known || verb == v;
  if (!known) return platform::Status::InvalidArgument("unknown action " + std::string(verb));
  if (verb == "tap" && !arg.empty()) return platform::Status::InvalidArgument("tap takes no value");
  return c->Automate(verb, arg);
}

platform::Status ActOnDialog(Ui& ui, Hwnd window, std::string_view verb, std::string_view arg) {
  Window* w = Target(ui, window);
  if (w == nullptr) return NoDialog(window);
  if (verb != "ok" && verb != "cancel" && verb != "page" && verb != "menu")
    return platform::Status::InvalidArgument("unknown action " + std::string(verb));
  return w->AutomationAction(verb, arg);
}

Hwnd FindWindowByHandleOrTitle(platform::WindowSystem& ws, std::string_view handle_or_title) {
  std::string s(handle_or_title);
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-zero octal. A string that parses whole and fits in
  // 32 bits is treated only as a handle, so a numeric string that names no window gives 0 without
  // any title being tried.
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (!s.empty() && *end == '\0' && v <= 0xFFFFFFFFull) {
    Hwnd h = static_cast<Hwnd>(v);
    return ws.IsWindow(h) ? h : 0;
  }
  for (Hwnd top : ws.TopLevelWindows()) {
    if (ws.GetWindowText(top) == handle_or_title) return top;
  }
  return 0;
}

// Words are joined by single NUL separators with no terminator, so DecodeWords restores the list
// exactly.
std::string EncodeWords(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += '\0';
    out += words[i];
  }
  return out;
}

std::vector<std::string> DecodeWords(std::string_view bytes) {
  // Starts with one empty word, so even empty input yields words[0], which ServeAutomationRequest
  // reads unchecked.
  std::vector<std::string> out(1);
  for (char c : bytes) {
    if (c == '\0')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool IsAutomationRequest(LParam lparam) {
  const auto* cds = reinterpret_cast<const platform::CopyDataStruct*>(lparam);
  // The dwData tag sets automation requests apart from other WM_COPYDATA traffic.
  return cds != nullptr && cds->dwData == kAutomationRequestTag;
}

LResult ServeAutomationRequest(Ui& ui, Hwnd window, WParam wparam, LParam lparam) {
  const auto* cds = reinterpret_cast<const platform::CopyDataStruct*>(lparam);
  std::vector<std::string> words =
      DecodeWords(std::string_view(static_cast<const char*>(cds->lpData), cds->cbData));
  Hwnd reply_to = static_cast<Hwnd>(wparam);
  auto reply = [&ui, reply_to, window](bool ok, const std::string& text) {
    std::string bytes = (ok ? "0" : "1") + text;
    platform::CopyDataStruct r{kAutomationReplyTag, static_cast<uint32_t>(bytes.size()),
                               bytes.data()};
    ui.ws().SendNotifyMessage(reply_to, platform::WM_COPYDATA, window,
                              reinterpret_cast<LParam>(&r));
  };
  const std::string& cmd = words[0];
  if (cmd == "controls" && words.size() == 1) {
    auto list = ListControls(ui, window);
    if (!list.ok()) {
      reply(false, list.status().message());
      return 1;
    }
    std::string out;
    for (const ControlInfo& info : list.value()) out += FormatControl(info) + "\n";
    reply(true, out);
    return 1;
  }
  // "control id verb [value]" and "dialog verb [value]" are the only other accepted shapes.
  // Anything else is refused before any action.
  bool is_control = cmd == "control" && (words.size() == 3 || words.size() == 4);
  bool is_dialog = cmd == "dialog" && (words.size() == 2 || words.size() == 3);
  if (!is_control && !is_dialog) {
    reply(false, "malformed request");
    return 1;
  }
  // A user cannot reach a window that a modal dialog or box of its program covers.
  if (Hwnd modal = ui.innermost_modal(); modal != 0 && modal != window && ui.ws().IsWindow(modal)) {
    char text[96];
    std::snprintf(text, sizeof(text), "window 0x%08x is covered by the modal 0x%08x", window,
                  modal);
    reply(false, std::string(text) + " \"" + ui.ws().GetWindowText(modal) +
                     "\"; answer or close that first");
    return 1;
  }
  // The answer goes out before a dialog opened by the action starts its loop, or after the
  // action when it opened none.
  bool answered = false;
  platform::Status status;
  // The hook captures answered and reply by reference, so it is cleared right after the action,
  // before this function returns.
  ui.SetAutomationReply([&] {
    answered = true;
    reply(true, "");
  });
  if (is_control) {
    char* end = nullptr;
    // Base 0 takes decimal or 0x hex. An empty word or trailing characters make the id invalid.
    long id = std::strtol(words[1].c_str(), &end, 0);
    if (words[1].empty() || *end != '\0') {
      status = platform::Status::InvalidArgument("bad control id " + words[1]);
    } else {
      status = ActOnControl(ui, window, static_cast<int>(id), words[2],
                            words.size() == 4 ? words[3] : "");
    }
  } else {
    status = ActOnDialog(ui, window, words[1], words.size() == 3 ? words[2] : "");
  }
  ui.SetAutomationReply(nullptr);
  // Once the hook has answered, the action's final status is not sent.
  if (!answered) reply(status.ok(), status.ok() ? "" : status.message());
  // Every path returns 1, because the outcome travels only in the reply.
  return 1;
}

}  // namespace ui
