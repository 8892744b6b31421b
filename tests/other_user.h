// Runs part of a test as another user, to try the device's sockets from outside: a forked child
// drops to user and group 65534 ("nobody") and runs the body. Only root can do this, so callers
// skip their test otherwise (CanRunAsOtherUser). The body runs in a child of a process that may
// have threads: it should make system calls only (no allocation, no locks).
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace test_process {

inline constexpr unsigned kOtherUser = 65534;

inline bool CanRunAsOtherUser() { return geteuid() == 0; }

// The body's exit code; 125 when the child could not become the other user, -1 when it did
// not end within `deadline` (it is killed).
template <typename Body>
int RunAsOtherUser(Body body, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) {
      _exit(125);
    }
    _exit(body());
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd p{pidfd, POLLIN, 0};
  bool ended = pidfd >= 0 && poll(&p, 1, static_cast<int>(deadline.count())) > 0;
  if (pidfd >= 0) close(pidfd);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_process
