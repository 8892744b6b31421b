// Programs that a test starts: each one is killed and reaped when it goes out of scope; its
// output is read through a pipe or kept in a log file. Waits end at a deadline, never by sleeping.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace test_process {

using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a passing test never waits for it.
inline constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(40);

// Where a program's standard output and error go instead of a pipe: appended to this file.
struct LogFile {
  std::string path;
};

class ChildProcess {
 public:
  // Standard output, with `merge_stderr` also standard error, goes to one pipe.
  explicit ChildProcess(std::vector<std::string> args, bool merge_stderr = false) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (merge_stderr) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    Spawn(args, &actions);
    close(out[1]);
    out_ = out[0];
  }
  // Standard output and error both go to the log file.
  ChildProcess(std::vector<std::string> args, const LogFile& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Spawn(args, &actions);
  }
  ~ChildProcess() {
    Signal(SIGKILL);
    Wait();
    if (out_ >= 0) close(out_);
    if (pidfd_ >= 0) close(pidfd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool exited() const { return exited_; }
  void Signal(int sig) {
    if (pid_ > 0 && !exited_) kill(pid_, sig);
  }
  // The exit code; -1 when the deadline passed first or it died of a signal.
  int Wait(std::chrono::milliseconds deadline = kDeadline) {
    if (pid_ <= 0) return -1;
    if (!exited_) {
      pollfd p{pidfd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(deadline.count())) <= 0) return -1;
      int status = 0;
      waitpid(pid_, &status, 0);
      exited_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return code_;
  }
  // One line of output (pipe only); empty when none came before the deadline.
  std::string ReadLine() {
    std::string line;
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Everything up to the end of the output (blocks until the program closes it).
  std::string ReadAll() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(out_, buf, sizeof(buf))) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }

 private:
  void Spawn(std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(actions);
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// Checks `done` every 10 ms until it holds (true) or the deadline passes (false).
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = kDeadline) {
  auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

}  // namespace test_process
