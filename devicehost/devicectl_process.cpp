// devicectl start/open/ps/kill/started: run phone programs on a device, list and end them, and
// show what the stand-ins of the platform's own programs were started with.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devicehost/devicectl.h"
#include "devicehost/standins/install.h"
#include "devicehost/standins/started_log.h"
#include "platform/core/text.h"
#include "platform/linux/processes/linux_processes.h"

namespace devicehost {

namespace {

using platform::ProcessEntry;
using platform::linux_backend::LinuxProcesses;

constexpr const char* kStartUsage =
    "devicectl start [--wait] PHONEPATH [ARGS...]   (start a phone program; ARGS joined by blanks "
    "are its command line; --wait waits for it and prints its exit code)";
constexpr const char* kOpenUsage =
    "devicectl open FILE [PARAMETERS...]   (the shell's \"open\": a program, an http: or mailto: "
    "address)";
constexpr const char* kPsUsage = "devicectl ps   (the device's processes: id, name, phone path)";
constexpr const char* kKillUsage =
    "devicectl kill [--code N] NAME|PID   (terminate by id, or every process of that file name)";
constexpr const char* kStandinsUsage =
    "devicectl standins [--setup-library]   (put the stand-in programs into \\Windows\\; with "
    "--setup-library also the chained setup library \\Program Files\\Tools\\CeSetup.dll)";
constexpr const char* kStartedUsage =
    "devicectl started   (what the stand-in programs were started with: time, id, show state, "
    "program, command line)";

std::string Join(std::vector<std::string>::const_iterator begin,
                 std::vector<std::string>::const_iterator end) {
  std::string line;
  for (auto it = begin; it != end; ++it) {
    if (!line.empty()) line += ' ';
    line += *it;
  }
  return line;
}

// The device's processes backend, with the stand-ins in place (a new device gets them here; a
// device that has them up to date is left alone).
platform::Result<std::unique_ptr<LinuxProcesses>> Processes(CtlContext& ctx) {
  auto root = ctx.Root();
  if (!root.ok()) return root.status();
  std::string dir = (*root)->dir();
  if (platform::Status s = standins::InstallStandins(dir); !s.ok()) {
    // A devicectl away from its build still works on a device that has them.
    for (const std::string& name : standins::StandinNames()) {
      std::error_code ec;
      // An error while checking counts as the file being missing.
      if (!std::filesystem::exists(std::filesystem::path(dir) / "fs" / "Windows" / name, ec)) {
        return s;
      }
    }
  }
  // Each command gets its own backend on the device directory.
  return std::make_unique<LinuxProcesses>(dir);
}

int Report(CtlContext& ctx, platform::Result<std::unique_ptr<platform::Process>> started,
           bool wait) {
  if (!started.ok()) return ctx.Fail(started.status());
  // The id is printed as soon as the start succeeds, before any wait.
  std::printf("%u\n", (*started)->id());
  if (!wait) return kExitOk;
  // This waits with no time limit. The code is then printed in decimal and hex; for example, 259
  // prints "exit code 259 (0x00000103)".
  auto ended = (*started)->Wait(platform::kWaitForever);
  if (!ended.ok()) return ctx.Fail(ended.status());
  auto code = (*started)->ExitCode();
  if (!code.ok()) return ctx.Fail(code.status());
  std::printf("exit code %u (0x%08X)\n", *code, *code);
  return kExitOk;
}

int RunStart(CtlContext& ctx, const std::vector<std::string>& args) {
  // "--wait" counts only as the first argument. Anywhere else it is taken as the program path or
  // part of its command line.
  bool wait = !args.empty() && args[0] == "--wait";
  size_t first = wait ? 1 : 0;
  if (args.size() <= first) return ctx.Usage("start: which program?", kStartUsage);
  auto processes = Processes(ctx);
  if (!processes.ok()) return ctx.Fail(processes.status());
  // Everything after the phone path becomes the program's command line.
  return Report(ctx, (*processes)->Start(args[first], Join(args.begin() + first + 1, args.end())),
                wait);
}

int RunOpen(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return ctx.Usage("open: which file?", kOpenUsage);
  auto processes = Processes(ctx);
  if (!processes.ok()) return ctx.Fail(processes.status());
  // open never waits, and it always asks for the shown state.
  return Report(ctx,
                (*processes)->ShellOpen(args[0], Join(args.begin() + 1, args.end()),
                                        platform::ShowState::kShow),
                false);
}

int RunPs(CtlContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return ctx.Usage("ps takes no arguments", kPsUsage);
  auto processes = Processes(ctx);
  if (!processes.ok()) return ctx.Fail(processes.status());
  auto snapshot = (*processes)->Snapshot();
  if (!snapshot.ok()) return ctx.Fail(snapshot.status());
  for (const ProcessEntry& e : *snapshot) {
    // The columns are the id, the file name padded to 20, then the phone path.
    std::printf("%-8u %-20s %s\n", e.pid, e.exe_file.c_str(), e.phone_path.c_str());
  }
  return kExitOk;
}

int RunKill(CtlContext& ctx, const std::vector<std::string>& args) {
  long long code = 0;
  size_t first = 0;
  if (!args.empty() && args[0] == "--code") {
    // Both signed and unsigned 32-bit forms are allowed. A negative code wraps in the cast below;
    // for example, -1 becomes 0xFFFFFFFF.
    if (args.size() < 2 || !ParseInteger(args[1], &code) || code < INT32_MIN ||
        code > UINT32_MAX) {
      return ctx.Usage("kill: --code takes a 32-bit number", kKillUsage);
    }
    first = 2;
  }
  // Exactly one target must follow the optional "--code N".
  if (args.size() != first + 1) return ctx.Usage("kill: which process?", kKillUsage);
  const std::string& target = args[first];
  auto processes = Processes(ctx);
  if (!processes.ok()) return ctx.Fail(processes.status());
  auto snapshot = (*processes)->Snapshot();
  if (!snapshot.ok()) return ctx.Fail(snapshot.status());
  long long pid = 0;
  // A target is an id only if it parses as a number above 0, and hex counts: "0x10" means id 16.
  // "0", "-5" or a name are matched against the file name or phone path, ignoring case.
  bool by_id = ParseInteger(target, &pid) && pid > 0;
  int killed = 0;
  // One snapshot is walked, and each match is terminated in turn. The first failure returns at
  // once, but processes ended before it stay ended and were already printed.
  for (const ProcessEntry& e : *snapshot) {
    bool match = by_id ? e.pid == static_cast<platform::ProcessId>(pid)
                       : platform::EqualsIgnoreCase(e.exe_file, target) ||
                             platform::EqualsIgnoreCase(e.phone_path, target);
    if (!match) continue;
    auto process = (*processes)->Open(e.pid);
    platform::Status s = process.ok() ? (*process)->Terminate(static_cast<uint32_t>(code))
                                      : process.status();
    if (!s.ok()) return ctx.Fail(s);
    std::printf("%-8u %s\n", e.pid, e.exe_file.c_str());
    ++killed;
  }
  // A name or id that matches nothing exits as a failure, not a usage error.
  if (killed == 0) return ctx.Fail("no process " + target + " runs on the device");
  return kExitOk;
}

int RunStarted(CtlContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return ctx.Usage("started takes no arguments", kStartedUsage);
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  auto records = standins::ReadStartedRecords((*root)->dir());
  if (!records.ok()) return ctx.Fail(records.status());
  for (const standins::StartedRecord& r : *records) {
    // The columns are the time, id, show state, program, then its command line.
    std::printf("%s %-8u %d %s %s\n", r.time.c_str(), r.pid, r.show, r.program.c_str(),
                r.command_line.c_str());
  }
  return kExitOk;
}

int RunStandins(CtlContext& ctx, const std::vector<std::string>& args) {
  // Only the single argument "--setup-library" is accepted. Two arguments, even if both are the
  // flag, are a usage error.
  bool setup = args.size() == 1 && args[0] == "--setup-library";
  if (!args.empty() && !setup) return ctx.Usage("standins: unknown argument", kStandinsUsage);
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  if (platform::Status s = standins::InstallStandins((*root)->dir()); !s.ok()) return ctx.Fail(s);
  if (setup) {
    if (platform::Status s = standins::InstallSetupLibraryStandin((*root)->dir()); !s.ok()) {
      return ctx.Fail(s);
    }
  }
  return kExitOk;
}

// The order of these registrations does not matter, because CtlCommands sorts by name.
const CtlCommandRegistration kStandins({"standins", kStandinsUsage, &RunStandins});
const CtlCommandRegistration kStart({"start", kStartUsage, &RunStart});
const CtlCommandRegistration kOpen({"open", kOpenUsage, &RunOpen});
const CtlCommandRegistration kPs({"ps", kPsUsage, &RunPs});
const CtlCommandRegistration kKill({"kill", kKillUsage, &RunKill});
const CtlCommandRegistration kStarted({"started", kStartedUsage, &RunStarted});

}  // namespace

}  // namespace devicehost
