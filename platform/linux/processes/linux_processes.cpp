/*
 * Starts and tracks the programs of a device on Linux and hands out process handles for them.
 * Spawn resolves a phone path to a file under the device's fs directory, starts it with
 * posix_spawn, and adds a row to the process table; only a program that made it into the table is
 * returned. Each LinuxProcess is identified by pid plus start time, so a reused pid is never taken
 * for the same process. Exit codes come from waitid for our own children, and otherwise from codes
 * left in the table (by Terminate, by Ended or by a detached reaper thread). Waits use a pidfd
 * where the kernel offers one and poll /proc otherwise.
 */
#include "platform/linux/processes/linux_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/text.h"
#include "platform/linux/device/device_root.h"

// Read by ChildEnvironment to copy the starter's environment into each child.
extern char** environ;

namespace platform::linux_backend {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// A terminated process has its kill delivered at once; this only bounds a process stuck in
// the kernel.
constexpr milliseconds kTerminateWait{5000};

// Both pidfd calls go through syscall with the raw numbers; they return -1 on failure like the
// underlying calls.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Linux keeps 8 bits of an exit status: 255 is the platform's -1, so the byte is sign-extended.
uint32_t CodeFromSiginfo(const siginfo_t& info) {
  // For a normal exit the status byte is sign-extended, e.g. 255 becomes int8 -1 and so
  // 0xFFFFFFFF.
  if (info.si_code == CLD_EXITED) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(info.si_status)));
  }
  // Any other si_code is taken as a signal death: the signal number is ORed into
  // kSignalExitCodeBase, e.g. SIGKILL gives kSignalExitCodeBase | 9.
  return kSignalExitCodeBase | static_cast<uint32_t>(info.si_status);
}

// One handle to a process. mu_ serialises the public calls, since Ended and WaitLocked update
// reaped_, code_, child_ and pidfd_ without a lock of their own.
class LinuxProcess : public Process {
 public:
  LinuxProcess(ProcessTable table, pid_t pid, uint64_t start_time, bool child)
      : table_(std::move(table)), pid_(pid), start_time_(start_time), child_(child) {}
  ~LinuxProcess() override;

  ProcessId id() const override { return static_cast<ProcessId>(pid_); }
  Result<uint32_t> ExitCode() override;
  Status Terminate(uint32_t exit_code) override;
  Result<bool> Wait(milliseconds timeout) override;

 private:
  bool Ended();
  bool WaitLocked(milliseconds timeout);

  std::mutex mu_;
  ProcessTable table_;
  const pid_t pid_;
  const uint64_t start_time_;
  // True while this process is the parent, the only case in which waitid can see and reap it;
  // cleared once waitid fails.
  bool child_;
  bool reaped_ = false;
  std::optional<uint32_t> code_;
  // Opened lazily by Terminate or WaitLocked, -1 until then or when pidfd_open fails.
  int pidfd_ = -1;
};

LinuxProcess::~LinuxProcess() {
  // Only a child still running needs this: an ended child has already been reaped by Ended, and a
  // non-child is not ours to reap.
  if (child_ && !Ended()) {
    // Nobody waits for it any more: reap it when it ends (no zombie stays behind) and leave
    // its exit code in the table for others who ask.
    std::thread([table = table_, pid = pid_, start = start_time_]() mutable {
      siginfo_t info{};
      // WNOWAIT reads the status but leaves the zombie, so RecordExit runs before the pid can be
      // reused; waitpid then reaps it.
      if (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) == 0) {
        table.RecordExit(pid, start, CodeFromSiginfo(info));
        ::waitpid(pid, nullptr, 0);
      }
    }).detach();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

// True when the process has ended; learns its exit code where it can.
bool LinuxProcess::Ended() {
  // A code or reap learned once is kept, so later calls never touch waitid or /proc again.
  if (reaped_ || code_) return true;
  if (child_) {
    siginfo_t info{};
    // WNOHANG | WNOWAIT peeks at the child without blocking and without reaping it.
    if (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      // With WNOHANG, si_pid stays 0 while the child is still running.
      if (info.si_pid == 0) return false;
      // Read the terminator's note before reaping (a zombie's entry is never pruned), and
      // leave the code there for other handles to the process.
      std::optional<TableEntry> entry = table_.Read(pid_, start_time_);
      // A code already in the table wins over the kernel's, so a process killed by Terminate
      // reports the code it was given rather than the SIGKILL code.
      code_ = entry && entry->exit_code ? *entry->exit_code : CodeFromSiginfo(info);
      if (!entry || !entry->exit_code) table_.RecordExit(pid_, start_time_, *code_);
      ::waitpid(pid_, nullptr, 0);
      reaped_ = true;
      return true;
    }
    // waitid failed (e.g. ECHILD); from here on only /proc and the table are consulted.
    child_ = false;  // reaped elsewhere; fall back to what the table knows
  }
  std::optional<ProcStat> stat = ReadProcStat(pid_);
  // Still running only if /proc shows the same start time and a state other than zombie ('Z') or
  // dead ('X'); a different start time means the pid was reused, so ours has ended.
  if (stat && stat->start_time == start_time_ && stat->state != 'Z' && stat->state != 'X') {
    return false;
  }
  std::optional<TableEntry> entry = table_.Read(pid_, start_time_);
  // code_ may stay empty here, which ExitCode turns into Unavailable.
  if (entry && entry->exit_code) code_ = entry->exit_code;
  return true;
}

Result<uint32_t> LinuxProcess::ExitCode() {
  std::lock_guard lock(mu_);
  // kStillActive is returned as a value, not an error, while the process runs.
  if (!Ended()) return kStillActive;
  if (code_) return *code_;
  return Status::Unavailable("process " + std::to_string(pid_) +
                             " has ended and its exit code is not known here");
}

Status LinuxProcess::Terminate(uint32_t exit_code) {
  std::lock_guard lock(mu_);
  // An ended process is left as it is; the exit_code given is then not recorded.
  if (Ended()) return Status::Ok();
  // Recorded before the kill so that Ended, and other handles, read this code back instead of the
  // signal code.
  table_.RecordExit(pid_, start_time_, exit_code);
  // A pidfd signals exactly this process even if its pid gets reused; kill is the fallback when no
  // pidfd can be opened.
  if (pidfd_ < 0) pidfd_ = PidfdOpen(pid_);
  int rc = pidfd_ >= 0 ? PidfdSendSignal(pidfd_, SIGKILL) : ::kill(pid_, SIGKILL);
  // ESRCH means the process is already gone, so it still goes on to the wait.
  if (rc != 0 && errno != ESRCH) {
    return Status::FromErrno(errno, "terminate process " + std::to_string(pid_));
  }
  if (!WaitLocked(kTerminateWait)) {
    return Status::Unavailable("process " + std::to_string(pid_) + " did not end when killed");
  }
  // Only set if Ended did not already learn a code.
  if (!code_) code_ = exit_code;
  return Status::Ok();
}

bool LinuxProcess::WaitLocked(milliseconds timeout) {
  if (Ended()) return true;
  if (pidfd_ < 0) {
    pidfd_ = PidfdOpen(pid_);
    // The id may have been reused between the check above and the open.
    std::optional<ProcStat> stat = ReadProcStat(pid_);
    // When /proc no longer shows our start time the pidfd may belong to a newer process with the
    // same pid, so the wait ends with what Ended reports.
    if (pidfd_ >= 0 && (!stat || stat->start_time != start_time_)) return Ended();
  }
  steady_clock::time_point deadline = IsWaitForever(timeout)
                                          ? steady_clock::time_point::max()
                                          : steady_clock::now() + ClampWait(timeout);
  milliseconds backoff{1};
  while (true) {
    // For an endless wait each poll is capped at INT_MAX ms and the loop simply polls again.
    milliseconds left = deadline == steady_clock::time_point::max()
                            ? milliseconds(INT_MAX)
                            : std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() < 0) left = milliseconds(0);
    if (pidfd_ >= 0) {
      pollfd pfd{pidfd_, POLLIN, 0};
      // A pidfd turns readable when its process exits; a timeout or EINTR just falls through to
      // the Ended check.
      int n = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
      if (n < 0 && errno != EINTR) return Ended();
    } else {
      // Without pidfds (old kernels) look at /proc now and then.
      std::this_thread::sleep_for(std::min(backoff, left));
      // The sleep doubles from 1 ms up to a cap of 50 ms: 1, 2, 4, ..., 32, 50, 50.
      backoff = std::min(backoff * 2, milliseconds(50));
    }
    if (Ended()) return true;
    // Checked after Ended, so a process that ends right at the deadline still counts as ended.
    if (steady_clock::now() >= deadline) return false;
  }
}

Result<bool> LinuxProcess::Wait(milliseconds timeout) {
  std::lock_guard lock(mu_);
  return WaitLocked(timeout);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The starter's environment with the device root (absolute) and the show state set.
std::vector<std::string> ChildEnvironment(const std::string& root, ShowState show) {
  // Entries for the two variables are dropped from the copy and appended once at the end, so the
  // child never sees a stale or duplicate value.
  std::string root_prefix = std::string(kDeviceRootVariable) + "=";
  std::string show_prefix = std::string(kShowStateVariable) + "=";
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (!entry.starts_with(root_prefix) && !entry.starts_with(show_prefix)) env.emplace_back(entry);
  }
  env.push_back(root_prefix + root);
  // The show state goes in as its integer value.
  env.push_back(show_prefix + std::to_string(static_cast<int>(show)));
  return env;
}

// Starts `path` with the command line as its one argument. The program gets no terminal input,
// writes its output to `log` (a starter reading our output is not held up by a program that
// runs on), inherits no other file, and has its own process group (a Ctrl-C meant for the
// starter does not reach it). InvalidArgument when the file is no program.
Result<pid_t> SpawnChild(std::string path, std::string command_line, std::vector<std::string> env,
                         const std::string& log) {
  // argv holds the path and, if not empty, the whole command line as one argument, never split
  // into words.
  std::vector<char*> argv{path.data()};
  if (!command_line.empty()) argv.push_back(command_line.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers refer into `env`, which lives until this function returns, after posix_spawn.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order in the child: stdin from /dev/null, stdout appended to the log,
  // stderr a copy of stdout, then every descriptor from 3 up closed.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  // Group 0 puts the child in a new group whose id is its own pid.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t signals;
  sigemptyset(&signals);
  // The child starts with no signals blocked, whatever the starter blocks.
  posix_spawnattr_setsigmask(&attr, &signals);
  // The same set is refilled after the mask was handed to attr; these signals start at their
  // default action in the child even if the starter ignores or handles them.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&signals, sig);
  posix_spawnattr_setsigdefault(&attr, &signals);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // ENOEXEC is reported apart so that Spawn can describe the file as not runnable.
  if (rc == ENOEXEC) return Status::InvalidArgument("not a program");
  if (rc != 0) return Status::FromErrno(rc, "posix_spawn");
  return pid;
}

}  // namespace

// table_ is built from dirs_, which is declared before it and so is already set up.
LinuxProcesses::LinuxProcesses(const fs::path& device_root)
    : dirs_(device_root), table_(dirs_) {}

Result<std::unique_ptr<Process>> LinuxProcesses::Start(std::string_view program,
                                                       std::string_view command_line) {
  return Spawn(program, command_line, ShowState::kShowNormal);
}

Result<std::unique_ptr<Process>> LinuxProcesses::ShellOpen(std::string_view file,
                                                           std::string_view parameters,
                                                           ShowState show) {
  // Web and mail addresses are passed on as one argument: the file with the parameters appended
  // after a space.
  std::string address(file);
  if (!parameters.empty()) address += " " + std::string(parameters);
  if (StartsWithIgnoreCase(file, "http:") || StartsWithIgnoreCase(file, "https:")) {
    return Spawn("\\Windows\\iexplore.exe", address, show);
  }
  if (StartsWithIgnoreCase(file, "mailto:")) return Spawn("\\Windows\\tmail.exe", address, show);
  std::string name = PhoneFileName(file);
  size_t dot = name.rfind('.');
  // The extension starts at the last dot of the file name, e.g. "a.b.HTML" gives ".HTML".
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  // A name with no extension, or an .exe, is run itself with the parameters.
  if (extension.empty() || EqualsIgnoreCase(extension, ".exe")) {
    return Spawn(file, parameters, show);
  }
  if (EqualsIgnoreCase(extension, ".htm") || EqualsIgnoreCase(extension, ".html")) {
    // The page must exist on the device; its normalized phone path is then passed alone, without
    // the parameters.
    Result<std::string> phone = NormalizePhonePath(file, "");
    if (!phone.ok()) return phone.status();
    Result<fs::path> host = ResolvePhoneFile(dirs_, *phone);
    if (!host.ok()) return host.status();
    return Spawn("\\Windows\\iexplore.exe", *phone, show);
  }
  return Status::NotFound("no program on the device opens \"" + std::string(file) + "\"");
}

Result<std::unique_ptr<Process>> LinuxProcesses::Spawn(std::string_view program,
                                                       std::string_view command_line,
                                                       ShowState show) {
  // A bare name gets \Windows in front and ".exe" when it has no dot, e.g. "calc" becomes
  // \Windows\calc.exe.
  Result<std::string> phone = NormalizePhonePath(program, ".exe");
  if (!phone.ok()) return phone.status();
  Result<fs::path> host = ResolvePhoneFile(dirs_, *phone);
  if (!host.ok()) return host.status();
  std::error_code ec;
  // Refused unless it is a regular file with execute permission for us.
  if (!fs::is_regular_file(*host, ec) || ::access(host->c_str(), X_OK) != 0) {
    return Status::InvalidArgument(*phone + " is not a program that can run (" + host->string() +
                                   ")");
  }
  // Errors are ignored here.
  fs::create_directories(dirs_.logs, ec);
  fs::create_directories(dirs_.proc, ec);
  std::string exe_file = host->filename().string();
  std::string log = (dirs_.logs / (exe_file + ".log")).string();
  Result<pid_t> pid = SpawnChild(host->string(), std::string(command_line),
                                 ChildEnvironment(dirs_.root.string(), show), log);
  // ENOEXEC from SpawnChild gets the same message as the check above.
  if (pid.code() == ErrorCode::kInvalidArgument) {
    return Status::InvalidArgument(*phone + " is not a program that can run (" + host->string() +
                                   ")");
  }
  if (!pid.ok()) return Status(pid.code(), "start " + *phone + ": " + pid.status().message());

  // The start time is read right after the spawn; it and the pid together identify the process
  // from now on.
  std::optional<ProcStat> stat = ReadProcStat(*pid);
  TableEntry entry;
  entry.pid = *pid;
  entry.start_time = stat ? stat->start_time : 0;
  entry.host_path = host->string();
  entry.phone_path = HostToPhonePath(dirs_, *host);
  // When the host file lies outside fs, the requested phone path stands in.
  if (entry.phone_path.empty()) entry.phone_path = *phone;
  entry.exe_file = exe_file;
  // The child is killed and reaped before the table error is returned.
  if (Status added = table_.Add(entry); !added.ok()) {
    // A program the snapshot cannot see could never be stopped by the system: undo the start.
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    return added;
  }
  return std::unique_ptr<Process>(
      std::make_unique<LinuxProcess>(table_, *pid, entry.start_time, /*child=*/true));
}

Result<std::vector<ProcessEntry>> LinuxProcesses::Snapshot() {
  std::vector<ProcessEntry> entries;
  // Only rows the table reports as live appear; each one's strings are moved out of the temporary
  // row.
  for (TableEntry& e : table_.Live()) {
    entries.push_back({static_cast<ProcessId>(e.pid), std::move(e.exe_file),
                       std::move(e.phone_path)});
  }
  return entries;
}

Result<std::unique_ptr<Process>> LinuxProcesses::Open(ProcessId pid) {
  pid_t id = static_cast<pid_t>(pid);
  // Ids of 0 or below are not looked up, and neither is a pid with no table row.
  std::optional<TableEntry> entry = id > 0 ? table_.ReadAny(id) : std::nullopt;
  std::optional<ProcStat> stat = entry ? ReadProcStat(id) : std::nullopt;
  // The process must still run under the table's start time, so a reused pid or a zombie is
  // NotFound.
  if (!stat || stat->start_time != entry->start_time || stat->state == 'Z' ||
      stat->state == 'X') {
    return Status::NotFound("no process " + std::to_string(pid) + " runs on the device");
  }
  // Only a process we started directly can be waited on and reaped through waitid.
  bool child = stat->parent == ::getpid();
  return std::unique_ptr<Process>(
      std::make_unique<LinuxProcess>(table_, id, entry->start_time, child));
}

ProcessId LinuxProcesses::CurrentId() { return static_cast<ProcessId>(::getpid()); }

std::string LinuxProcesses::CurrentProgramPath() {
  std::error_code ec;
  // An unreadable link yields "", as does a program outside fs.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return HostToPhonePath(dirs_, self);
}

}  // namespace platform::linux_backend
