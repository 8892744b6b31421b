// What a phone does when it is switched on: load the traffic driver, then start the programs
// whose shortcuts lie in the start-up folder (devicehost does it unless --no-startup); and when it
// is switched off: every program of the device ends, each saving what it counted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/processes.h"

namespace devicehost {

class StartupPrograms {
 public:
  // The driver program, started first when the device has it.
  static constexpr const char* kDriverProgram = "\\Windows\\netlogd.exe";

  explicit StartupPrograms(std::string device_root);
  // Stop.
  ~StartupPrograms();
  StartupPrograms(const StartupPrograms&) = delete;
  StartupPrograms& operator=(const StartupPrograms&) = delete;

  // Starts the driver, waits until it serves its device (at most 5 s) and then starts every
  // start-up shortcut in name order; on a thread of its own, so the shell answers meanwhile.
  // Each start and each failure is one line on stderr.
  void Start();
  // Ends every program of the device, the driver last: SIGTERM (the service saves its counts on
  // it), and a kill for one still running 5 s later. Waits for the start-up to finish first.
  void Stop();

 private:
  void Run();

  std::string root_;
  std::unique_ptr<platform::Processes> processes_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::unique_ptr<platform::Process>> started_;
};

}  // namespace devicehost
