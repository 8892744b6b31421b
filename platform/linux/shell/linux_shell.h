// The shell's services for a program of the device on Linux: bubbles and message boxes go to
// devicehost's shell window, "open" goes to the device's processes. The platform's restart call
// ("ExitWindowsEx" in "aygshell.dll") is a stand-in that records that it was asked for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/core/processes.h"
#include "platform/core/shell.h"
#include "platform/core/window_system.h"
#include "platform/linux/processes/dl_libraries.h"

namespace platform::linux_backend {

class LinuxShell : public Shell {
 public:
  // ws and processes must outlive the shell; calls on ws's thread.
  LinuxShell(WindowSystem& ws, Processes& processes) : ws_(ws), processes_(processes) {}
  ~LinuxShell() override;

  Status AddNotification(const BubbleNotification& bubble) override;
  Status RemoveNotification(std::string_view class_id, uint32_t id) override;
  // Waits on ws's loop for devicehost's answer (devicectl answer, or a tap on the box); 0 when
  // devicehost does not run or goes away while the box is up.
  int MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                 uint32_t type) override;
  Status Execute(std::string_view file, std::string_view parameters, int show_command) override;

 private:
  Hwnd ReplyWindow();

  WindowSystem& ws_;
  Processes& processes_;
  Hwnd reply_window_ = kNoWindow;
  uint32_t next_token_ = 1;
  std::map<uint32_t, int> answers_;  // token -> answer, as they arrive
};

// "aygshell.dll" of this device: "ExitWindowsEx" records "ExitWindowsEx(FLAGS, RESERVED)" in
// `calls_log` (the device's run/calls.log) and returns success.
void AddAygshellTable(DlLibraries& libraries, const std::string& calls_log);

}  // namespace platform::linux_backend
