// Runs devicectl on a test device the way a user types it, and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace platform {

struct CtlRun {
  int status = -1;  // the exit code; -1 when it did not run or died of a signal
  std::string out;  // standard output (standard error is dropped)
};

// `devicectl` --device `device` `args`, with `args` as written on a shell's command line.
inline CtlRun RunDevicectl(const std::string& devicectl, const std::string& device,
                           const std::string& args) {
  std::string command =
      "'" + devicectl + "' --device '" + device + "' " + args + " 2>/dev/null";
  CtlRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) run.out += buffer;
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace platform
