/*
 * Gives a program the shell's services by turning bubbles and message boxes into WM_COPYDATA
 * requests to the shell window that shell_protocol finds, and "open" into a Processes call. A
 * message box first creates a hidden reply window on demand. That window's procedure stores each
 * kAnswerReply in answers_ under its token. MessageBox meanwhile runs the window system's loop
 * until its own token shows up, or until the loop quits or the shell window is gone.
 * AddAygshellTable keeps a log path in a mutex-guarded global that the library's ExitWindowsEx
 * appends to.
 */
#include "platform/linux/shell/linux_shell.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/linux/shell/shell_protocol.h"

namespace platform::linux_backend {
namespace {

constexpr std::string_view kReplyClass = "TbShellReply";

// Global because ExitWindowsEx is reached through a bare function pointer with no object; null
// until AddAygshellTable runs, and ExitWindowsEx writes nothing while it is null or empty.
std::mutex g_log_mutex;
std::string* g_calls_log = nullptr;

// Opens, appends and closes on each call, writing one line such as "1234 ExitWindowsEx(2, 0)" with
// the caller's pid first; returns 1 whether or not the line was written.
int32_t ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_calls_log != nullptr && !g_calls_log->empty()) {
    if (FILE* f = std::fopen(g_calls_log->c_str(), "a")) {
      std::fprintf(f, "%d ExitWindowsEx(%u, %u)\n", static_cast<int>(::getpid()), flags,
                   reserved);
      std::fclose(f);
    }
  }
  return 1;
}

}  // namespace

LinuxShell::~LinuxShell() {
  if (reply_window_ != kNoWindow) ws_.DestroyWindow(reply_window_);
}

Status LinuxShell::AddNotification(const BubbleNotification& bubble) {
  // SendShellRequest yields 0 when no shell window exists, so any answer but 1 is reported as no
  // shell.
  if (SendShellRequest(ws_, ShellOp::kAddBubble, EncodeBubble(bubble)) != 1) {
    return Status::Unavailable("no shell on the device");
  }
  return Status::Ok();
}

Status LinuxShell::RemoveNotification(std::string_view class_id, uint32_t id) {
  BubbleRef ref{id, std::string(class_id), 0};
  // The shell answers 1 only when the bubble was there, so a missing bubble and a missing shell
  // both end up here.
  if (SendShellRequest(ws_, ShellOp::kRemoveBubble, EncodeBubbleRef(ref)) != 1) {
    return Status::NotFound("no such bubble");
  }
  return Status::Ok();
}

Hwnd LinuxShell::ReplyWindow() {
  // A failed CreateWindow leaves reply_window_ at kNoWindow, so the next box tries again.
  if (reply_window_ != kNoWindow) return reply_window_;
  WindowClass wc;
  wc.name = std::string(kReplyClass);
  wc.proc = [this](Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) -> LResult {
    if (msg == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
      if (data->dwData == static_cast<uint64_t>(ShellOp::kAnswerReply)) {
        auto answer = DecodeBoxAnswer(
            {static_cast<const uint8_t*>(data->lpData), data->cbData});
        // An undecodable block is dropped yet still acknowledged with 1; a repeated token
        // overwrites the earlier answer.
        if (answer) answers_[answer->token] = answer->answer;
        return 1;
      }
      return 0;
    }
    return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  };
  (void)ws_.RegisterClass(wc);  // a second shell object in this process registered it already
  reply_window_ = ws_.CreateWindow({.class_name = wc.name, .title = "", .style = WS_POPUP});
  return reply_window_;
}

int LinuxShell::MessageBox(Hwnd /*owner*/, std::string_view text, std::string_view caption,
                           uint32_t type) {
  Hwnd reply = ReplyWindow();
  if (reply == kNoWindow) return 0;
  // Each box gets a fresh token, so a box opened while another waits is told apart by its own
  // entry in answers_.
  MessageBoxRequest box{reply, next_token_++, type, std::string(caption), std::string(text)};
  if (SendShellRequest(ws_, ShellOp::kMessageBox, EncodeMessageBox(box)) != 1) return 0;
  // Modal: the loop goes on handling this thread's messages until the answer arrives. The shell
  // is looked at once a minute so that a box whose shell died does not wait forever.
  for (;;) {
    bool answered = ws_.RunUntil([&] { return answers_.contains(box.token); },
                                 std::chrono::minutes(1));
    if (answered) break;
    // The program is ending (a signal): the box is left unanswered.
    if (ws_.quitting() || FindShellWindow(ws_) == kNoWindow) return 0;
  }
  // Erased once read, so answers_ holds only answers not yet collected.
  int answer = answers_[box.token];
  answers_.erase(box.token);
  return answer;
}

Status LinuxShell::Execute(std::string_view file, std::string_view parameters,
                           int show_command) {
  auto p = processes_.ShellOpen(file, parameters, static_cast<ShowState>(show_command));
  return p.ok() ? Status::Ok() : p.status();
}

// The old path is freed under the same lock ExitWindowsEx takes, so a concurrent call never reads
// a freed string.
void AddAygshellTable(DlLibraries& libraries, const std::string& calls_log) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    delete g_calls_log;
    g_calls_log = new std::string(calls_log);
  }
  libraries.SetBuiltin("aygshell.dll",
                       BuiltinTable{{"ExitWindowsEx", 0, reinterpret_cast<void*>(&ExitWindowsEx)}});
}

}  // namespace platform::linux_backend
