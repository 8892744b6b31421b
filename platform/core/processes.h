// Processes of the device: start a phone program by its phone path (directly or through the
// shell's "open"), list the device's running programs, open one by id, read its exit code,
// terminate it and wait for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/wait.h"

namespace platform {

using ProcessId = uint32_t;

// The exit code of a process that has not ended yet.
inline constexpr uint32_t kStillActive = 259;
// A process that died of a signal it did not handle (a crash, or a kill from outside the device)
// reports this base plus the signal number, in the style of the platform's exception codes.
inline constexpr uint32_t kSignalExitCodeBase = 0xC0000000u;

// How a started program should show its main window (the platform's SW_ numbers).
enum class ShowState : int {
  kHide = 0,
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShowNoActivate = 4,
  kShow = 5,
  kMinimize = 6,
};

// One line of a process snapshot.
struct ProcessEntry {
  ProcessId pid = 0;
  // The executable's file name as the system compares it, e.g. "Tallyvigil.exe".
  std::string exe_file;
  // Its full phone path, e.g. "\Program Files\Tallyband\Tallyvigil.exe".
  std::string phone_path;
};

// An open process (the platform's process handle). Closing it (destroying the object) neither
// ends nor waits for the process. Any thread, one at a time.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  virtual ~Process() = default;

  virtual ProcessId id() const = 0;
  // kStillActive while the process runs, else the code it ended with. Unavailable when it ended
  // and nobody could learn its code (it was neither our child nor ended through Terminate).
  virtual Result<uint32_t> ExitCode() = 0;
  // Ends the process at once; afterwards every process of the device that asks reads
  // `exit_code` as its exit code. Terminating a process that already ended succeeds and
  // changes nothing.
  virtual Status Terminate(uint32_t exit_code) = 0;
  // Waits until the process has ended or `timeout` (kWaitForever: no limit) passed: true when
  // it ended.
  virtual Result<bool> Wait(std::chrono::milliseconds timeout) = 0;
};

// The device's process facility. Thread-safe.
class Processes {
 public:
  Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;
  virtual ~Processes() = default;

  // Starts a program as a new process and returns at once (the platform's CreateProcess).
  // `program` is a phone path ("\Windows\ctlpnl.exe") or a bare file name ("PegHelp.exe"),
  // which is looked for in "\Windows\". `command_line` reaches the program unsplit.
  // NotFound when the file does not exist; InvalidArgument for an empty name or a file that
  // cannot be run.
  virtual Result<std::unique_ptr<Process>> Start(std::string_view program,
                                                 std::string_view command_line) = 0;
  // The shell's "open" verb: a program file is started with `parameters`; an "http:" or
  // "https:" address opens in "\Windows\iexplore.exe", a "mailto:" address in
  // "\Windows\tmail.exe". NotFound when nothing can open `file`.
  virtual Result<std::unique_ptr<Process>> ShellOpen(std::string_view file,
                                                     std::string_view parameters,
                                                     ShowState show) = 0;
  // The device's running programs (not the whole host's), in no particular order.
  virtual Result<std::vector<ProcessEntry>> Snapshot() = 0;
  // Opens a running process of the device by id. NotFound when no such process runs.
  virtual Result<std::unique_ptr<Process>> Open(ProcessId pid) = 0;
  // The calling process's id and the phone path of its executable ("" when it does not run
  // from the device's file system).
  virtual ProcessId CurrentId() = 0;
  virtual std::string CurrentProgramPath() = 0;
};

// The command line a program was started with: its arguments joined by blanks (a program the
// device starts gets the whole command line as one argument).
std::string CommandLineFromArgs(int argc, const char* const* argv);
// The show state the starter asked for (kShowNormal when none was given).
ShowState StartShowState();
// Name of the environment variable that carries the show state to a started program.
inline constexpr const char* kShowStateVariable = "TB_SHOW_STATE";

}  // namespace platform
