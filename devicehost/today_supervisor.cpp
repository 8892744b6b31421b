/*
 * Runs each Today item's todayhost process and decides, when one ends, whether to start it again
 * or put its item aside. Start records a Host per slot and spawns it; Spawn gives the child a
 * shared heartbeat block and watches a process descriptor that wakes OnExit. A repeating Check
 * reads each heartbeat, kills a host that stopped moving it, and force-kills one that ignores
 * StopAll's SIGTERM. OnExit reaps the child and sorts the end into no blame, blame (recorded in
 * put_aside_ and the quarantine file, keyed by Fingerprint), or a delayed restart. All of this
 * runs on the loop's thread.
 */
#include "devicehost/today_supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

// Handed to posix_spawn so each host inherits devicehost's environment.
extern char** environ;

namespace devicehost {

namespace {

// Interval of the repeating Check timer, which both hang detection and the forced end of stopping
// hosts depend on.
constexpr uint32_t kCheckMs = 5000;

// Returns -1 on failure; on success the descriptor turns readable when the process ends, which is
// what WatchFd reacts to.
int PidFdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// One running (or waiting-to-restart) host; it keeps its heartbeat mapping across restarts and
// loses it only in End.
struct TodaySupervisor::Host {
  std::string name;
  std::string dll;
  uint32_t slot = 0;
  platform::Hwnd screen = platform::kNoWindow;
  pid_t pid = -1;
  int pidfd = -1;
  int beat_fd = -1;
  TodayHostBeat* beat = nullptr;
  // The heartbeat value seen at the last Check; a change moves last_change forward.
  uint64_t last_beat = 0;
  std::chrono::steady_clock::time_point last_change;
  std::chrono::steady_clock::time_point started;
  // How many ends in a row came within 10 s of a start, capped at 5; it picks the restart delay.
  int quick_ends = 0;
  uint32_t restart_timer = 0;
  bool stopping = false;    // asked to end: nobody is blamed
  std::chrono::steady_clock::time_point stop_asked;
  bool hang_killed = false;  // killed for not answering
};

TodaySupervisor::TodaySupervisor(platform::linux_backend::LinuxEventLoop& loop,
                                 std::string device_dir, std::string program, HostPath host_path)
    : loop_(loop),
      run_dir_(device_dir + "/run"),
      device_dir_(std::move(device_dir)),
      program_(std::move(program)),
      host_path_(std::move(host_path)) {
  // The file lists only items put aside by this run, matching the empty put_aside_.
  std::remove((run_dir_ + "/" + kTodayQuarantineFile).c_str());
}

TodaySupervisor::~TodaySupervisor() {
  if (check_timer_ != 0) loop_.CancelTimer(check_timer_);
  for (auto& [slot, host] : hosts_) {
    if (host->pid > 0) kill(host->pid, SIGTERM);
  }
  for (auto& [slot, host] : hosts_) {
    if (host->pid > 0) {
      // 200 polls of 10 ms give every host the 2 s that follow one shared round of SIGTERM.
      for (int i = 0; i < 200; ++i) {  // up to 2 s, then it is killed
        if (waitpid(host->pid, nullptr, WNOHANG) == host->pid) {
          host->pid = -1;
          break;
        }
        usleep(10000);
      }
      if (host->pid > 0) {
        kill(host->pid, SIGKILL);
        waitpid(host->pid, nullptr, 0);
      }
    }
    if (host->restart_timer != 0) loop_.CancelTimer(host->restart_timer);
    if (host->pidfd >= 0) {
      loop_.UnwatchFd(host->pidfd);
      close(host->pidfd);
    }
    if (host->beat != nullptr) munmap(host->beat, sizeof(TodayHostBeat));
    if (host->beat_fd >= 0) close(host->beat_fd);
  }
}

// With the host file present the result reads like "dll|inode|size|sec.nsec", so a reinstall
// changes it; without a host path or a file to stat it is only the phone path.
std::string TodaySupervisor::Fingerprint(const std::string& dll) {
  struct stat st {};
  std::string file = host_path_ ? host_path_(dll) : std::string();
  if (file.empty() || stat(file.c_str(), &st) != 0) return dll;
  return dll + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool TodaySupervisor::Start(const std::string& name, const std::string& dll, uint32_t slot,
                            platform::Hwnd screen) {
  if (auto it = put_aside_.find(name); it != put_aside_.end()) {
    // An unchanged fingerprint means the same library that failed, so it stays out.
    if (it->second == Fingerprint(dll)) {
      std::fprintf(stderr, "devicehost: the Today item %s is not started: it failed before\n",
                   name.c_str());
      return false;
    }
    put_aside_.erase(it);  // installed anew: it gets another chance
  }
  auto host = std::make_unique<Host>();
  host->name = name;
  host->dll = dll;
  host->slot = slot;
  host->screen = screen;
  // The reference stays valid after the move because the Host lives on the heap.
  Host& h = *host;
  hosts_[slot] = std::move(host);
  Spawn(h);
  // Restarts the check timer that Check cancels once no hosts remain.
  if (check_timer_ == 0) check_timer_ = loop_.StartTimer(kCheckMs, true, [this] { Check(); });
  return true;
}

void TodaySupervisor::StopAll() {
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    Host& h = *it->second;
    h.stopping = true;
    h.stop_asked = std::chrono::steady_clock::now();
    if (h.restart_timer != 0) loop_.CancelTimer(h.restart_timer);
    h.restart_timer = 0;
    // A live host stays in the map until OnExit reaps it; a host with no process (waiting for a
    // restart) has nothing to wait for and is freed now.
    if (h.pid > 0) {
      kill(h.pid, SIGTERM);  // its end is seen through the process descriptor
      ++it;
    } else {
      End(h);
      it = hosts_.erase(it);
    }
  }
}

pid_t TodaySupervisor::pid(uint32_t slot) const {
  auto it = hosts_.find(slot);
  return it == hosts_.end() ? -1 : it->second->pid;
}

void TodaySupervisor::Spawn(Host& h) {
  h.restart_timer = 0;
  // The heartbeat block is made once per Host and kept across restarts.
  if (h.beat == nullptr) {
    h.beat_fd = memfd_create("todayhost-beat", MFD_CLOEXEC);
    if (h.beat_fd < 0 || ftruncate(h.beat_fd, sizeof(TodayHostBeat)) != 0) {
      std::fprintf(stderr, "devicehost: no heartbeat for the Today item %s: %s\n", h.name.c_str(),
                   strerror(errno));
      return;
    }
    void* p = mmap(nullptr, sizeof(TodayHostBeat), PROT_READ | PROT_WRITE, MAP_SHARED, h.beat_fd, 0);
    if (p == MAP_FAILED) return;
    h.beat = new (p) TodayHostBeat;
  }
  // Reset before each start, so a state left by the previous process is not read as this one's.
  h.beat->beat = 0;
  h.beat->state = 0;
  std::string log_dir = run_dir_ + "/log";
  (void)mkdir(log_dir.c_str(), 0700);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = log_dir + "/todayhost.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Stderr goes to the same log as stdout.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // dup2 leaves the copy without close-on-exec, so the memfd survives exec as descriptor 3
  // although it was made with MFD_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, h.beat_fd, kTodayHostBeatFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);  // devicehost blocks its ending signals
  // SETPGROUP with the default group 0 puts the host in a process group of its own.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string screen = std::to_string(h.screen), slot = std::to_string(h.slot);
  std::vector<std::string> args = {program_, "--device", device_dir_, "--item",
                                   h.name,   "--screen", screen,      "--slot", slot};
  std::vector<char*> argv;
  // The pointers point into `args`, which must live until posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "devicehost: cannot start %s: %s\n", program_.c_str(), strerror(rc));
    return;
  }
  ++starts_;
  h.pid = pid;
  h.pidfd = PidFdOpen(pid);
  // Both clocks start at the spawn: `started` for the quick-end test, `last_change` so a fresh
  // host gets the full kHangAfter before its first beat.
  h.started = h.last_change = std::chrono::steady_clock::now();
  h.last_beat = 0;
  h.hang_killed = false;
  const uint32_t slot_id = h.slot;
  if (h.pidfd >= 0) loop_.WatchFd(h.pidfd, [this, slot_id] { OnExit(slot_id); });
}

void TodaySupervisor::End(Host& h) {
  if (h.beat != nullptr) munmap(h.beat, sizeof(TodayHostBeat));
  h.beat = nullptr;
  if (h.beat_fd >= 0) close(h.beat_fd);
  h.beat_fd = -1;
}

void TodaySupervisor::OnExit(uint32_t slot) {
  auto it = hosts_.find(slot);
  if (it == hosts_.end()) return;
  Host& h = *it->second;
  int status = 0;
  // Reaps only this host's child; if it is not reaped yet, the descriptor stays watched and a
  // later wake retries.
  if (waitpid(h.pid, &status, WNOHANG) != h.pid) return;
  loop_.UnwatchFd(h.pidfd);
  close(h.pidfd);
  h.pidfd = -1;
  h.pid = -1;
  // StopAll asked for this end, so there is no blame and no restart.
  if (h.stopping) {
    End(h);
    hosts_.erase(it);
    return;
  }
  // Read before End unmaps the block.
  const bool nothing = h.beat != nullptr && h.beat->state == kTodayHostNothingToShow;
  // A SIGKILL sent by Check for a hang counts as the plug-in's fault, not as an end from outside.
  const bool from_outside = !h.hang_killed && WIFSIGNALED(status) &&
                            (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT ||
                             WTERMSIG(status) == SIGKILL);
  if (nothing || !from_outside) {
    if (nothing) {
      std::fprintf(stderr, "devicehost: the Today item %s has nothing to show\n", h.name.c_str());
    } else {
      // Any other end is the plug-in's doing: it is the only foreign code in its process.
      std::string how = h.hang_killed          ? "stopped answering"
                        : WIFSIGNALED(status) ? std::string("died of signal ") +
                                                    std::to_string(WTERMSIG(status))
                                              : "ended its process (status " +
                                                    std::to_string(WEXITSTATUS(status)) + ")";
      std::fprintf(stderr, "devicehost: the Today item %s %s; it is put aside\n", h.name.c_str(),
                   how.c_str());
      put_aside_[h.name] = Fingerprint(h.dll);
      // Appended so the file keeps every item put aside since devicehost started.
      std::ofstream(run_dir_ + "/" + kTodayQuarantineFile, std::ios::app) << h.name << "\n";
    }
    End(h);
    hosts_.erase(it);
    if (ended_) ended_(slot, true);
    return;
  }
  // Ended from outside: started again, later each time it ends soon after its start.
  bool quick = std::chrono::steady_clock::now() - h.started < std::chrono::seconds(10);
  h.quick_ends = quick ? std::min(h.quick_ends + 1, 5) : 0;
  // The shift binds after the multiplication: 0 quick ends give 200 ms, then 800, 3200, 12800,
  // 51200, and at the cap of 5, 204800 ms.
  uint32_t delay = 200u << h.quick_ends * 2;  // 0.2 s, then up to about 3 min
  std::fprintf(stderr, "devicehost: the Today item %s was ended; starting it again in %u ms\n",
               h.name.c_str(), delay);
  h.restart_timer = loop_.StartTimer(delay, false, [this, slot] {
    // The slot is looked up again because StopAll or another Start may have changed it before the
    // timer fires.
    auto again = hosts_.find(slot);
    if (again != hosts_.end()) Spawn(*again->second);
  });
  if (ended_) ended_(slot, false);
}

void TodaySupervisor::Check() {
  auto now = std::chrono::steady_clock::now();
  for (auto& [slot, host] : hosts_) {
    Host& h = *host;
    if (h.pid <= 0 || h.beat == nullptr) continue;
    // Checks run every 5 s, so the SIGKILL arrives between 2 and about 7 s after StopAll.
    if (h.stopping) {  // one that does not end when asked (a plug-in may block the signal)
      if (now - h.stop_asked >= std::chrono::seconds(2)) kill(h.pid, SIGKILL);
      continue;
    }
    uint64_t beat = h.beat->beat;
    // Only a change matters; with 5 s checks a host is judged hung after 10 to 15 s without a new
    // beat.
    if (beat != h.last_beat) {
      h.last_beat = beat;
      h.last_change = now;
    } else if (now - h.last_change >= kHangAfter) {
      std::fprintf(stderr, "devicehost: the Today item %s does not answer; ending it\n",
                   h.name.c_str());
      kill(h.pid, SIGKILL);  // the end is seen through the process descriptor
      h.hang_killed = true;
      // Prevents a second SIGKILL on the next check while the exit is still pending.
      h.last_change = now;
    }
  }
  // Stopping the timer while no hosts remain keeps the loop from waking for nothing; Start starts
  // it again.
  if (hosts_.empty()) {
    loop_.CancelTimer(check_timer_);
    check_timer_ = 0;
  }
}

std::string TodayHostProgram() {
  std::error_code ec;
  // The executable's own path, so todayhost is looked for in devicehost's directory.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path program = self.parent_path() / "todayhost";
  if (ec || !std::filesystem::exists(program, ec)) {
    std::fprintf(stderr, "devicehost: no todayhost next to devicehost; no Today plug-ins\n");
    return {};
  }
  return program.string();
}

}  // namespace devicehost
