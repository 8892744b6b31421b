#include "devicehost/today_supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace devicehost {

namespace {

int PidFdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

TodaySupervisor::TodaySupervisor(platform::linux_backend::LinuxEventLoop& loop,
                                 std::string device_dir, std::string program)
    : loop_(loop),
      run_dir_(device_dir + "/run"),
      device_dir_(std::move(device_dir)),
      program_(std::move(program)) {}

TodaySupervisor::~TodaySupervisor() {
  stopping_ = true;
  if (check_timer_ != 0) loop_.CancelTimer(check_timer_);
  if (pidfd_ >= 0) {
    loop_.UnwatchFd(pidfd_);
    close(pidfd_);
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {  // up to 2 s, then it is killed
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void TodaySupervisor::Start() {
  std::remove((run_dir_ + "/" + kTodayQuarantineFile).c_str());
  check_timer_ = loop_.StartTimer(2000, true, [this] { Check(); });
  Spawn();
}

TodayHostState TodaySupervisor::ReadState() {
  TodayHostState state;
  int fd = open((run_dir_ + "/" + kTodayHostStateFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state;
  if (pread(fd, &state, sizeof(state), 0) != static_cast<ssize_t>(sizeof(state))) state = {};
  close(fd);
  state.busy[sizeof(state.busy) - 1] = 0;
  return state;
}

void TodaySupervisor::Spawn() {
  if (stopping_) return;
  // A fresh state: no beat yet, no item being called.
  std::remove((run_dir_ + "/" + kTodayHostStateFile).c_str());
  std::string log_dir = run_dir_ + "/log";
  (void)mkdir(log_dir.c_str(), 0700);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = log_dir + "/todayhost.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);  // devicehost blocks its ending signals
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string device_flag = "--device";
  char* argv[] = {program_.data(), device_flag.data(), device_dir_.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program_.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "devicehost: cannot start %s: %s\n", program_.c_str(), strerror(rc));
    return;
  }
  pid_ = pid;
  pidfd_ = PidFdOpen(pid);
  started_ = last_change_ = std::chrono::steady_clock::now();
  last_beat_ = 0;
  if (pidfd_ >= 0) loop_.WatchFd(pidfd_, [this] { OnExit(); });
}

void TodaySupervisor::OnExit() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  loop_.UnwatchFd(pidfd_);
  close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  if (stopping_) return;
  TodayHostState state = ReadState();
  // The item being called is to blame when the process died of a fault or hung in it; an end
  // asked for from outside (SIGTERM) blames nobody.
  bool fault = hang_killed_ || (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM &&
                                WTERMSIG(status) != SIGINT && WTERMSIG(status) != SIGKILL);
  hang_killed_ = false;
  if (fault && state.busy[0] != 0) {
    std::ofstream(run_dir_ + "/" + kTodayQuarantineFile, std::ios::app) << state.busy << "\n";
    std::fprintf(stderr, "devicehost: the Today item %s failed in an entry; it is left out\n",
                 state.busy);
  } else {
    std::fprintf(stderr, "devicehost: the Today screen ended (status %d); starting it again\n",
                 status);
  }
  // One that ends soon after its start without an item to blame waits longer each time.
  bool quick = std::chrono::steady_clock::now() - started_ < std::chrono::seconds(10);
  quick_failures_ = quick && !fault ? std::min(quick_failures_ + 1, 5) : 0;
  ++restarts_;
  uint32_t delay = 200u << quick_failures_ * 2;  // 0.2 s, then up to about 3 min
  loop_.StartTimer(delay, false, [this] { Spawn(); });
}

void TodaySupervisor::Check() {
  if (pid_ <= 0) return;
  auto now = std::chrono::steady_clock::now();
  TodayHostState state = ReadState();
  if (state.beat != last_beat_) {
    last_beat_ = state.beat;
    last_change_ = now;
    return;
  }
  if (now - last_change_ >= kHangAfter) {
    std::fprintf(stderr, "devicehost: the Today screen does not answer%s%s; ending it\n",
                 state.busy[0] ? " in item " : "", state.busy);
    kill(pid_, SIGKILL);  // the exit is seen through the process descriptor
    hang_killed_ = true;
    last_change_ = now;
  }
}

std::unique_ptr<TodaySupervisor> StartTodayScreen(platform::linux_backend::LinuxEventLoop& loop,
                                                  const std::string& device_dir) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path program = self.parent_path() / "todayhost";
  if (ec || !std::filesystem::exists(program, ec)) {
    std::fprintf(stderr, "devicehost: no todayhost next to devicehost; no Today items\n");
    return nullptr;
  }
  std::filesystem::path dir = std::filesystem::absolute(device_dir, ec);
  auto supervisor = std::make_unique<TodaySupervisor>(loop, dir.string(), program.string());
  supervisor->Start();
  return supervisor;
}

}  // namespace devicehost
