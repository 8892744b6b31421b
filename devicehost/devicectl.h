// devicectl, the command line to a device: the parts every command family shares. A family
// lives in its own devicectl_<family>.cpp and adds itself with a static CtlCommandRegistration;
// devicectl_main.cpp finds it in the table by its first word.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/windows/linux_window_system.h"

namespace devicehost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // something asked for is missing or failed
inline constexpr int kExitUsage = 2;   // the command line is wrong

// What a command gets: the device and the way to report errors.
class CtlContext {
 public:
  explicit CtlContext(std::string device_dir) : device_dir_(std::move(device_dir)) {}

  const std::string& device_dir() const { return device_dir_; }
  // The device, opened (and created on first use) when a command first asks for it.
  platform::Result<platform::linux_backend::DeviceRoot*> Root();

  // Print "devicectl: <message>" on stderr and give the exit code.
  int Fail(const platform::Status& status);
  int Fail(std::string_view message);
  int Usage(std::string_view problem, std::string_view usage);

  // The device's window system, or an error when no devicehost runs there.
  platform::Result<std::unique_ptr<platform::linux_backend::LinuxWindowSystem>> Windows();

 private:
  std::string device_dir_;
  std::unique_ptr<platform::linux_backend::DeviceRoot> root_;
};

struct CtlCommand {
  const char* name;   // the first word: "reg", "clock", ...
  const char* usage;  // one or more lines, each "devicectl NAME ...", for --help
  // args: the words after the name. Returns the process's exit code.
  int (*run)(CtlContext& ctx, const std::vector<std::string>& args);
};

// Adds a command family to the table; make one static instance per family file.
class CtlCommandRegistration {
 public:
  explicit CtlCommandRegistration(const CtlCommand& command);
};

// Every registered family, sorted by name.
std::vector<CtlCommand> CtlCommands();

// Sends a framework automation request (`words`: "controls"; "control", ID, VERB, ARG; "dialog",
// VERB, ARG) to the program that owns WINDOW (a handle or a title), waits up to ten seconds and
// prints its answer. Exit 1 when the window is not a dialog, the action does not apply or no
// answer comes.
int AskDialog(CtlContext& ctx, const std::string& window, const std::vector<std::string>& words);

// Parses a whole decimal number (optionally signed) or 0x-hex; false for anything else.
bool ParseInteger(std::string_view text, long long* value);

}  // namespace devicehost
