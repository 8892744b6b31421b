/*
 * Boots and shuts down a device's own programs. Start runs Run on a thread of its own, which
 * starts the traffic driver when its file exists, polls its socket until it answers, then starts
 * each .lnk shortcut in the start-up folder. Every process it starts is kept in started_ under
 * mu_. Stop sets stopping_ and joins that thread, then ends every process in the device's process
 * table, with the driver after the rest.
 */
#include "devicehost/startup_programs.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/shortcut.h"
#include "platform/core/text.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/processes/linux_processes.h"

namespace devicehost {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether a driver answers on its socket (a file left by one that died does not count).
bool Answers(const fs::path& socket_file) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socket_file.string();
  // sun_path needs room for the terminating NUL, which the zeroed address supplies. A longer path
  // cannot be addressed and counts as not answering.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  path.copy(addr.sun_path, path.size());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket file whose driver died refuses the connection, so only a listening driver makes this
  // succeed.
  bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return answers;
}

}  // namespace

StartupPrograms::StartupPrograms(std::string device_root)
    : root_(std::move(device_root)),
      processes_(std::make_unique<platform::linux_backend::LinuxProcesses>(root_)) {}

StartupPrograms::~StartupPrograms() { Stop(); }

void StartupPrograms::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void StartupPrograms::Run() {
  std::string fs_dir = root_ + "/fs";
  auto started = [&](std::string_view program, std::string_view args) -> platform::Process* {
    auto p = processes_->Start(program, args);
    if (!p.ok()) {
      std::fprintf(stderr, "devicehost: cannot start %.*s: %s\n", static_cast<int>(program.size()),
                   program.data(), p.status().ToString().c_str());
      return nullptr;
    }
    std::fprintf(stderr, "devicehost: started %.*s (process %u)\n",
                 static_cast<int>(program.size()), program.data(), p.value()->id());
    // This runs under mu_ because Stop swaps started_ out from another thread.
    std::lock_guard<std::mutex> lock(mu_);
    started_.push_back(std::move(p).value());
    return started_.back().get();
  };

  // The driver first: the programs started next find its device at once.
  std::error_code ec;
  auto driver_file = platform::linux_backend::HostPathIn(fs_dir, kDriverProgram);
  if (driver_file.ok() && fs::exists(driver_file.value(), ec)) {
    if (platform::Process* driver = started(kDriverProgram, "")) {
      fs::path socket = fs::path(root_) / "run" / platform::linux_backend::kNetlogSocketFile;
      for (auto deadline = std::chrono::steady_clock::now() + 5s;
           !stopping_ && std::chrono::steady_clock::now() < deadline;) {
        if (Answers(socket)) break;
        // Waiting on the driver for 50 ms both paces the polling and notices a driver that has
        // ended, which would otherwise hold the loop for the full 5 s.
        auto ended = driver->Wait(50ms);
        if (ended.ok() && ended.value()) {
          std::fprintf(stderr, "devicehost: the traffic driver ended at its start (see run/log)\n");
          break;
        }
      }
    }
  }

  auto folder = platform::linux_backend::HostPathIn(fs_dir, platform::kStartUpFolder);
  if (!folder.ok() || !fs::is_directory(folder.value(), ec)) return;
  std::vector<fs::path> shortcuts;
  for (const auto& entry : fs::directory_iterator(folder.value(), ec)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file(ec) && ext == ".lnk") shortcuts.push_back(entry.path());
  }
  // Sorting the full paths gives name order, since all of them are in one folder.
  std::sort(shortcuts.begin(), shortcuts.end());
  for (const fs::path& file : shortcuts) {
    if (stopping_) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto target = platform::ParseShortcut(text.str());
    if (!target.ok()) {
      std::fprintf(stderr, "devicehost: start-up entry %s: %s\n", file.filename().c_str(),
                   target.status().ToString().c_str());
      continue;
    }
    // A failed start is logged by the lambda, and the next shortcut still runs.
    started(target.value().program, target.value().arguments);
  }
}

void StartupPrograms::Stop() {
  // This is set before the join so that Run leaves its driver wait or shortcut loop early instead
  // of finishing the start-up.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  std::vector<std::unique_ptr<platform::Process>> started;
  {
    std::lock_guard<std::mutex> lock(mu_);
    started.swap(started_);
  }
  // Every program of the device ends, whoever started it (the service may have been started by
  // the setup hook); the driver last, so that nothing it reports goes to a window already gone.
  std::vector<std::unique_ptr<platform::Process>> programs, drivers;
  // The process table, not started_, decides what ends, so programs started elsewhere end too. A
  // process that cannot be opened is skipped.
  if (auto running = processes_->Snapshot(); running.ok()) {
    for (const platform::ProcessEntry& e : running.value()) {
      auto p = processes_->Open(e.pid);
      if (!p.ok()) continue;
      bool driver = platform::EqualsIgnoreCase(e.phone_path, kDriverProgram);
      (driver ? drivers : programs).push_back(std::move(p).value());
    }
  }
  for (auto* group : {&programs, &drivers}) {
    // SIGTERM goes to the whole group before any waiting, so the programs end side by side. Each
    // is then given 5 s and killed with Terminate if it is still running or the wait fails.
    for (auto& p : *group) ::kill(static_cast<pid_t>(p->id()), SIGTERM);
    for (auto& p : *group) {
      auto ended = p->Wait(5s);
      if (!ended.ok() || !ended.value()) (void)p->Terminate(0);
    }
  }
}

}  // namespace devicehost
