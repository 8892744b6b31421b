// Processes for tests of code that starts, lists and ends programs: nothing runs; starts are
// recorded, the snapshot is what the test put there, and terminations are recorded.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/processes.h"

namespace platform::testing {

class FakeProcesses : public Processes {
 public:
  struct StartCall {
    std::string program;       // as the caller gave it
    std::string command_line;  // command line, or the shell's parameters
    ShowState show = ShowState::kShowNormal;
    bool shell = false;        // through ShellOpen
    ProcessId pid = 0;         // the fake process it made (0 when the start failed)
  };
  struct Termination {
    ProcessId pid = 0;
    std::string exe_file;
    uint32_t exit_code = 0;
  };

  FakeProcesses();
  ~FakeProcesses() override;

  Result<std::unique_ptr<Process>> Start(std::string_view program,
                                         std::string_view command_line) override;
  Result<std::unique_ptr<Process>> ShellOpen(std::string_view file, std::string_view parameters,
                                             ShowState show) override;
  Result<std::vector<ProcessEntry>> Snapshot() override;
  Result<std::unique_ptr<Process>> Open(ProcessId pid) override;
  ProcessId CurrentId() override { return 1; }
  std::string CurrentProgramPath() override;

  // A running program, listed by Snapshot under the file name of `phone_path`; its id.
  ProcessId AddRunning(std::string_view phone_path);
  // Ends a program by itself with `exit_code`.
  void End(ProcessId pid, uint32_t exit_code);
  // Starts (and shell opens) fail with this status from now on; Ok lets them succeed again.
  void FailStarts(Status status);
  // Open fails with PermissionDenied for this process (a program the caller may not touch).
  void DenyOpen(ProcessId pid);
  void SetCurrentProgramPath(std::string phone_path);

  std::vector<StartCall> starts() const;
  std::vector<Termination> terminations() const;
  bool IsRunning(ProcessId pid) const;

  struct State;  // shared with the fake processes it hands out

 private:
  Result<std::unique_ptr<Process>> Record(StartCall call);
  std::shared_ptr<State> state_;
};

}  // namespace platform::testing
