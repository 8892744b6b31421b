// Processes of a device on Linux: programs under the device's fs/ started with posix_spawn, the
// process table in run/proc/, exit codes from waitid and the table, pidfd waits.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/processes.h"
#include "platform/linux/processes/process_paths.h"
#include "platform/linux/processes/process_table.h"

namespace platform::linux_backend {

class LinuxProcesses : public Processes {
 public:
  explicit LinuxProcesses(const std::filesystem::path& device_root);

  Result<std::unique_ptr<Process>> Start(std::string_view program,
                                         std::string_view command_line) override;
  Result<std::unique_ptr<Process>> ShellOpen(std::string_view file, std::string_view parameters,
                                             ShowState show) override;
  Result<std::vector<ProcessEntry>> Snapshot() override;
  Result<std::unique_ptr<Process>> Open(ProcessId pid) override;
  ProcessId CurrentId() override;
  std::string CurrentProgramPath() override;

  const ProcessDirs& dirs() const { return dirs_; }

 private:
  Result<std::unique_ptr<Process>> Spawn(std::string_view program, std::string_view command_line,
                                         ShowState show);

  ProcessDirs dirs_;
  ProcessTable table_;
};

}  // namespace platform::linux_backend
