// A program for the process tests, run on a test device. Its command line says what to do:
//   wait              note that it is ready, then wait until killed
//   exit N            end with exit code N
//   hold NAME         own the named mutex NAME, note that it is ready, wait until killed
//   single            the single-instance rule: end with -1 when another copy runs, else
//                     note that it is ready and wait
//   start PROGRAM.exe ARGS  start PROGRAM on the device, note its id, end with 0
// "Ready" is a file run/ready/<pid> holding the id of what it started (or nothing).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/named_mutex.h"
#include "platform/core/processes.h"
#include "platform/linux/processes/linux_processes.h"
#include "platform/linux/processes/lock_file_mutexes.h"

namespace fs = std::filesystem;

namespace {

fs::path Root() {
  const char* root = std::getenv("DEVICE_ROOT");
  return root != nullptr ? root : "device";
}

void Ready(const std::string& text) {
  fs::path dir = Root() / "run" / "ready";
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path tmp = dir / (std::to_string(::getpid()) + ".tmp");
  std::ofstream(tmp) << text;
  fs::rename(tmp, dir / std::to_string(::getpid()), ec);
}

[[noreturn]] void WaitForever() {
  while (true) ::pause();
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "probe: %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::istringstream words(platform::CommandLineFromArgs(argc, argv));
  std::string mode, arg;
  words >> mode >> arg;
  platform::linux_backend::LinuxProcesses processes(Root());
  platform::linux_backend::LockFileMutexes mutexes(Root());
  if (mode == "wait") {
    Ready("");
    WaitForever();
  }
  if (mode == "exit") return std::atoi(arg.c_str());
  if (mode == "hold" || mode == "single") {
    std::string name = mode == "hold"
                           ? arg
                           : platform::SingleInstanceMutexName(processes.CurrentProgramPath());
    auto mutex = mutexes.Create(name, /*initially_owned=*/false);
    if (!mutex.ok()) return Fail(mutex.status().ToString());
    if (mode == "single" && (*mutex)->existed()) return -1;
    if (mode == "hold") {
      auto taken = (*mutex)->Lock(platform::kWaitForever);
      if (!taken.ok()) return Fail(taken.status().ToString());
    }
    Ready(name);
    WaitForever();
  }
  if (mode == "start") {
    // The program's path may hold blanks: it runs up to ".exe".
    std::string line = platform::CommandLineFromArgs(argc, argv).substr(6);
    size_t end = line.find(".exe");
    if (end == std::string::npos) return Fail("no program in \"" + line + "\"");
    std::string program = line.substr(0, end + 4);
    std::string rest = line.substr(std::min(line.size(), end + 5));
    auto started = processes.Start(program, rest);
    if (!started.ok()) return Fail(started.status().ToString());
    Ready(std::to_string((*started)->id()));
    return 0;
  }
  return Fail("unknown mode \"" + mode + "\"");
}
