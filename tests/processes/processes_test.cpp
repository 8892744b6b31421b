// Starting phone programs, the device's process snapshot, exit codes and termination.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "devicehost/standins/started_log.h"
#include "platform/core/processes.h"
#include "tests/processes/device_fixture.h"

namespace tb_test {
namespace {

using platform::ErrorCode;
using platform::ProcessEntry;
using platform::ShowState;
using std::chrono::milliseconds;

// Each wait below for a process to end is bounded by 20000 ms; a Wait that returns false within it
// makes the ASSERT fail instead of hanging the test.
constexpr milliseconds kDeadline(20000);

class ProcessesTest : public DeviceTest {
 protected:
  // Reads the log under root_ on each call; on a read error it records a test failure and returns
  // an empty list, so callers that ASSERT a non-empty list stop there.
  std::vector<standins::StartedRecord> Records() {
    auto records = standins::ReadStartedRecords(root_);
    EXPECT_TRUE(records.ok()) << records.status().ToString();
    return records.ok() ? *records : std::vector<standins::StartedRecord>{};
  }
  // Takes a fresh snapshot on each call and scans it for pid, giving nullopt when the process is
  // no longer listed.
  std::optional<ProcessEntry> Listed(platform::ProcessId pid) {
    auto snapshot = processes_->Snapshot();
    EXPECT_TRUE(snapshot.ok());
    for (const ProcessEntry& e : *snapshot) {
      if (e.pid == pid) return e;
    }
    return std::nullopt;
  }
};

TEST_F(ProcessesTest, StandInRecordsHowItWasStarted) {
  struct Case {
    const char* program;       // as the system names it
    const char* command_line;
    const char* recorded_as;   // the program's phone path in the record
  };
  const Case cases[] = {
      {"\\Windows\\ctlpnl.exe", "cplmain.cpl,3,0", "\\Windows\\ctlpnl.exe"},
      {"PegHelp.exe", "file:tallyband.htm#chart", "\\Windows\\PegHelp.exe"},  // bare name
      {"\\windows\\TMAIL.EXE", "", "\\Windows\\tmail.exe"},  // letter case as on the phone
      {"\\Windows\\DataDisconnect", "a  \"quoted arg\"  b", "\\Windows\\DataDisconnect.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto process = processes_->Start(c.program, c.command_line);
    ASSERT_TRUE(process.ok()) << process.status().ToString();
    ASSERT_EQ((*process)->Wait(kDeadline).value_or(false), true);
    EXPECT_EQ((*process)->ExitCode().value_or(1), 0u);
    auto records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().program, c.recorded_as);
    EXPECT_EQ(records.back().command_line, c.command_line);  // unsplit, blanks kept
    EXPECT_EQ(records.back().pid, (*process)->id());
    EXPECT_EQ(records.back().show, static_cast<int>(ShowState::kShowNormal));
  }
  // One record is appended per start and none is removed, so after the loop the log holds exactly
  // four records.
  EXPECT_EQ(Records().size(), std::size(cases));
}

// A program path is started with no arguments; an address is handed whole, as the command line, to
// the program for its scheme (http to iexplore, mailto to tmail); the show state given is passed
// through into the record.
TEST_F(ProcessesTest, ShellOpenStartsProgramsAndAddresses) {
  struct Case {
    const char* file;
    const char* parameters;
    ShowState show;
    const char* program;
    const char* command_line;
  };
  const Case cases[] = {
      {"\\Windows\\iexplore.exe", "", ShowState::kShow, "\\Windows\\iexplore.exe", ""},
      {"http://example.com/new?v=2", "", ShowState::kShow, "\\Windows\\iexplore.exe",
       "http://example.com/new?v=2"},
      {"mailto:someone@example.com", "", ShowState::kShowMaximized, "\\Windows\\tmail.exe",
       "mailto:someone@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto process = processes_->ShellOpen(c.file, c.parameters, c.show);
    ASSERT_TRUE(process.ok()) << process.status().ToString();
    ASSERT_TRUE((*process)->Wait(kDeadline).value_or(false));
    auto records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().program, c.program);
    EXPECT_EQ(records.back().command_line, c.command_line);
    EXPECT_EQ(records.back().show, static_cast<int>(c.show));
  }
  // A file with no program for its kind yields kNotFound and starts nothing.
  auto nothing = processes_->ShellOpen("\\My Documents\\notes.xyz", "", ShowState::kShow);
  EXPECT_EQ(nothing.code(), ErrorCode::kNotFound);
}

TEST_F(ProcessesTest, BadProgramsGiveClearErrors) {
  // text.exe is an ordinary file given execute permission, so only its content marks it as not a
  // program; folder.exe is a directory with a program's name.
  std::ofstream(root_ / "fs" / "Windows" / "text.exe") << "not a program\n";
  std::filesystem::create_directories(root_ / "fs" / "Windows" / "folder.exe");
  std::filesystem::permissions(root_ / "fs" / "Windows" / "text.exe",
                               std::filesystem::perms::owner_all);
  struct Case {
    const char* program;
    ErrorCode code;
  };
  // A missing file or folder gives kNotFound; an empty name, a path that climbs out of the device
  // file system, a folder and a non-program give kInvalidArgument.
  const Case cases[] = {
      {"\\Windows\\missing.exe", ErrorCode::kNotFound},
      {"\\No Folder\\x.exe", ErrorCode::kNotFound},
      {"", ErrorCode::kInvalidArgument},
      {"\\..\\..\\bin\\sh", ErrorCode::kInvalidArgument},
      {"\\Windows\\folder.exe", ErrorCode::kInvalidArgument},  // a folder
      {"\\Windows\\text.exe", ErrorCode::kInvalidArgument},  // not a program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto process = processes_->Start(c.program, "");
    EXPECT_EQ(process.code(), c.code) << process.status().ToString();
    // Every refusal must also carry a readable message.
    if (!process.ok()) {
      EXPECT_FALSE(process.status().message().empty());
    }
  }
  // No refused start may leave a record or a running process behind.
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(processes_->Snapshot()->empty());
}

TEST_F(ProcessesTest, SnapshotListsDeviceProgramsUnderTheirPhoneNames) {
  auto process = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(process.ok()) << process.status().ToString();
  platform::ProcessId pid = (*process)->id();
  std::optional<ProcessEntry> entry = Listed(pid);
  ASSERT_TRUE(entry.has_value());
  // exe_file is only the last part of the phone path, while phone_path is the full kProbe path.
  EXPECT_EQ(entry->exe_file, "Probe.exe");
  EXPECT_EQ(entry->phone_path, kProbe);
  // Only the device's programs: not this test program, not the host's.
  EXPECT_EQ(processes_->Snapshot()->size(), 1u);
  // CurrentId is this test program's own id, which is not one of the device's programs.
  EXPECT_FALSE(Listed(processes_->CurrentId()).has_value());

  // Another device sees none of them.
  char pattern[] = "/tmp/tb-processes-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern then names a new, empty device root with no
  // programs of its own.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  platform::linux_backend::LinuxProcesses elsewhere(pattern);
  EXPECT_TRUE(elsewhere.Snapshot()->empty());
  std::filesystem::remove_all(pattern);
}

TEST_F(ProcessesTest, TerminateEndsTheProcessWithTheGivenCode) {
  auto process = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(process.ok());
  ASSERT_TRUE(WaitReady((*process)->id()));
  EXPECT_EQ((*process)->ExitCode().value_or(0), platform::kStillActive);
  EXPECT_EQ((*process)->Wait(milliseconds(0)).value_or(true), false);

  // The uninstall path: find it in the snapshot, open it, read its code, end it with that.
  auto opened = processes_->Open((*process)->id());
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  // A running process reports kStillActive, so code holds kStillActive and the process is ended
  // with that very value; the checks below then show its end through Listed and Wait, since the
  // exit code alone cannot.
  uint32_t code = (*opened)->ExitCode().value_or(0);
  ASSERT_TRUE((*opened)->Terminate(code).ok());
  EXPECT_EQ((*opened)->ExitCode().value_or(0), platform::kStillActive);  // the code it was given
  EXPECT_FALSE(Listed((*process)->id()).has_value());
  EXPECT_TRUE((*process)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*process)->ExitCode().value_or(0), platform::kStillActive);

  auto second = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(second.ok());
  // Terminated without waiting for its ready note, so the end may come while the probe is still
  // starting.
  ASSERT_TRUE((*second)->Terminate(0x1234).ok());
  EXPECT_EQ((*second)->ExitCode().value_or(0), 0x1234u);
  // Terminating a process that has already ended succeeds and keeps the first code.
  EXPECT_TRUE((*second)->Terminate(5).ok());  // already ended: nothing changes
  EXPECT_EQ((*second)->ExitCode().value_or(0), 0x1234u);
  // Once a process has ended, opening it by its id fails with kNotFound.
  EXPECT_EQ(processes_->Open((*second)->id()).code(), ErrorCode::kNotFound);
}

TEST_F(ProcessesTest, ExitCodesOfProgramsThatEndByThemselves) {
  struct Case {
    const char* command_line;
    uint32_t code;
  };
  // "exit -1" passes -1 through atoi and is expected back as 0xFFFFFFFF; "nonsense" is an unknown
  // mode, for which the probe returns 2.
  const Case cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit -1", 0xFFFFFFFFu}, {"nonsense", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    auto process = processes_->Start(kProbe, c.command_line);
    ASSERT_TRUE(process.ok());
    ASSERT_TRUE((*process)->Wait(kDeadline).value_or(false));
    EXPECT_EQ((*process)->ExitCode().value_or(12345), c.code);
  }
  // A death by signal (a kill from outside the device, or a crash) shows as the signal's code.
  auto process = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(process.ok());
  ASSERT_TRUE(WaitReady((*process)->id()));
  // SIGTERM is sent directly, bypassing Terminate, so no code is given; the code expected is
  // kSignalExitCodeBase combined with the signal number.
  ASSERT_EQ(::kill(static_cast<pid_t>((*process)->id()), SIGTERM), 0);
  ASSERT_TRUE((*process)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*process)->ExitCode().value_or(0), platform::kSignalExitCodeBase | SIGTERM);
}

TEST_F(ProcessesTest, ProcessStartedByAnotherProgramCanBeOpenedAndTerminated) {
  // The probe starts a second probe and ends: the second is no child of this test.
  auto starter = processes_->Start(kProbe, std::string("start ") + kProbe + " wait");
  ASSERT_TRUE(starter.ok());
  ASSERT_TRUE((*starter)->Wait(kDeadline).value_or(false));
  ASSERT_EQ((*starter)->ExitCode().value_or(1), 0u);
  // The starter wrote the new probe's id as decimal text in its ready note, which stoul turns back
  // into a ProcessId.
  std::optional<std::string> note = ReadyNote((*starter)->id());
  ASSERT_TRUE(note.has_value());
  platform::ProcessId pid = static_cast<platform::ProcessId>(std::stoul(*note));
  ASSERT_TRUE(WaitReady(pid));
  ASSERT_TRUE(Listed(pid).has_value());

  auto process = processes_->Open(pid);
  ASSERT_TRUE(process.ok());
  EXPECT_EQ((*process)->ExitCode().value_or(0), platform::kStillActive);
  // A second look from a separate handle learns the terminator's code from the table.
  auto watcher = processes_->Open(pid);
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE((*process)->Terminate(77).ok());
  EXPECT_EQ((*process)->ExitCode().value_or(0), 77u);
  ASSERT_TRUE((*watcher)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*watcher)->ExitCode().value_or(0), 77u);
  EXPECT_FALSE(Listed(pid).has_value());
}

TEST_F(ProcessesTest, ExitCodeSurvivesTheStarterDroppingItsHandle) {
  auto process = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(process.ok());
  platform::ProcessId pid = (*process)->id();
  ASSERT_TRUE(WaitReady(pid));
  auto watcher = processes_->Open(pid);
  ASSERT_TRUE(watcher.ok());
  // After the reset only the watcher refers to the process, and it is not the one that started it.
  process->reset();  // nobody waits on the first handle now; the process must still be reaped
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  ASSERT_TRUE((*watcher)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*watcher)->ExitCode().value_or(0), platform::kSignalExitCodeBase | SIGTERM);
  // No zombie is left behind.
  EXPECT_TRUE(WaitFor([&] {
    std::optional<platform::linux_backend::ProcStat> stat =
        platform::linux_backend::ReadProcStat(static_cast<pid_t>(pid));
    return !stat || stat->state != 'Z';
  }));
}

TEST_F(ProcessesTest, DeviceRootReachesStartedPrograms) {
  // The stand-in finds run/ only through the device root it was given.
  setenv("DEVICE_ROOT", "/nonexistent-device", 1);
  auto process = processes_->Start("\\Windows\\ctlpnl.exe", "x");
  unsetenv("DEVICE_ROOT");
  ASSERT_TRUE(process.ok());
  ASSERT_TRUE((*process)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*process)->ExitCode().value_or(1), 0u);
  EXPECT_EQ(Records().size(), 1u);
}

TEST(CommandLineTest, JoinsArgumentsAndReadsTheShowState) {
  const char* one[] = {"prog", "a b  c"};
  const char* many[] = {"prog", "a", "b"};
  const char* none[] = {"prog"};
  // Arguments after the program's name are joined with single blanks, while blanks inside one
  // argument are kept; with no arguments the line is empty.
  EXPECT_EQ(platform::CommandLineFromArgs(2, one), "a b  c");
  EXPECT_EQ(platform::CommandLineFromArgs(3, many), "a b");
  EXPECT_EQ(platform::CommandLineFromArgs(1, none), "");
  // "5" reads as kShow and "0" as kHide, while a value that is not a number or is out of range
  // falls back to kShowNormal.
  for (auto [text, show] : {std::pair{"5", ShowState::kShow}, {"0", ShowState::kHide},
                            {"x", ShowState::kShowNormal}, {"99", ShowState::kShowNormal}}) {
    setenv(platform::kShowStateVariable, text, 1);
    EXPECT_EQ(platform::StartShowState(), show) << text;
  }
  unsetenv(platform::kShowStateVariable);
  // With the variable unset the show state is also kShowNormal.
  EXPECT_EQ(platform::StartShowState(), ShowState::kShowNormal);
}

}  // namespace
}  // namespace tb_test
