// The named-mutex contract, held by the lock-file backend and the fake alike, and the fakes of
// processes and libraries that other modules' tests use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "platform/linux/processes/lock_file_mutexes.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_named_mutexes.h"
#include "platform/testing/fake_processes.h"
#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// The name labels the test instantiation; make builds a fresh NamedMutexes for a directory, which
// the fake ignores.
struct MutexBackend {
  const char* name;
  std::function<std::unique_ptr<NamedMutexes>(const std::string& dir)> make;
};

// dir_ is declared before mutexes_, so the temporary directory is built before make receives its
// path.
class MutexContractTest : public ::testing::TestWithParam<MutexBackend> {
 protected:
  TempDir dir_;
  std::unique_ptr<NamedMutexes> mutexes_ = GetParam().make(dir_.path());
};

// a creates and owns "m"; b opens the same name, sees it existed and can neither take nor release
// it. Ownership is recursive, so a can lock again and then needs two unlocks. b then takes it and
// is closed while still owning it, which a sees as abandonment. Once every handle is closed the
// name is gone.
TEST_P(MutexContractTest, ExistenceOwnershipAndAbandonment) {
  auto a = mutexes_->Create("m", /*initially_owned=*/true);
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE((*a)->existed());
  auto b = mutexes_->Create("m", true);
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE((*b)->existed());
  // value_or supplies the result the check must not see, so a failed Lock fails the expectation
  // instead of passing it.
  EXPECT_EQ((*b)->Lock(milliseconds(0)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);
  EXPECT_EQ((*b)->Unlock().code(), ErrorCode::kPermissionDenied);
  EXPECT_EQ((*a)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAcquired);
  EXPECT_TRUE((*a)->Unlock().ok());
  EXPECT_TRUE((*a)->Unlock().ok());
  EXPECT_EQ((*b)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAcquired);
  b->reset();  // closed while owned: the next owner hears of it
  EXPECT_EQ((*a)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAbandoned);
  a->reset();
  EXPECT_EQ(mutexes_->Open("m").code(), ErrorCode::kNotFound);
  EXPECT_EQ(mutexes_->Create("", false).code(), ErrorCode::kInvalidArgument);
}

// Each backend runs the same contract, and the name function gives the instances the labels
// LockFiles and Fake.
INSTANTIATE_TEST_SUITE_P(
    Backends, MutexContractTest,
    ::testing::Values(
        MutexBackend{"LockFiles",
                     [](const std::string& dir) -> std::unique_ptr<NamedMutexes> {
                       return std::make_unique<linux_backend::LockFileMutexes>(dir);
                     }},
        MutexBackend{"Fake",
                     [](const std::string&) -> std::unique_ptr<NamedMutexes> {
                       return std::make_unique<testing::FakeNamedMutexes>();
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// HoldElsewhere stands for another process owning the mutex; EndElsewhere ends that process
// without releasing it, so the waiting handle gets kAbandoned rather than kAcquired.
TEST(FakeNamedMutexesTest, AnotherProcessHoldsAndEnds) {
  testing::FakeNamedMutexes mutexes;
  mutexes.HoldElsewhere("/Program Files/Tallyband/Tallyband.exe", /*owned=*/true);
  auto mine = mutexes.Create("/Program Files/Tallyband/Tallyband.exe", false);
  ASSERT_TRUE(mine.ok());
  EXPECT_TRUE((*mine)->existed());
  EXPECT_EQ((*mine)->Lock(milliseconds(0)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);
  mutexes.EndElsewhere("/Program Files/Tallyband/Tallyband.exe");
  EXPECT_EQ((*mine)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAbandoned);
}

// The snapshot lists processes in the order they were added, and exe_file keeps only the part
// after the last backslash. Terminate records the exit code and removes only that process, so it
// can no longer be opened; DenyOpen makes opening a running process fail with kPermissionDenied.
TEST(FakeProcessesTest, SnapshotTerminationAndStarts) {
  testing::FakeProcesses processes;
  ProcessId service = processes.AddRunning("\\Program Files\\Tallyband\\Tallyvigil.exe");
  ProcessId other = processes.AddRunning("\\Windows\\tallyvigil.exe");
  auto snapshot = processes.Snapshot();
  ASSERT_EQ(snapshot->size(), 2u);
  EXPECT_EQ((*snapshot)[0].exe_file, "Tallyvigil.exe");

  auto opened = processes.Open(service);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ((*opened)->ExitCode().value_or(0), kStillActive);
  EXPECT_TRUE((*opened)->Terminate(kStillActive).ok());
  EXPECT_FALSE(processes.IsRunning(service));
  EXPECT_TRUE(processes.IsRunning(other));
  ASSERT_EQ(processes.terminations().size(), 1u);
  EXPECT_EQ(processes.terminations()[0].exit_code, kStillActive);
  EXPECT_EQ(processes.Open(service).code(), ErrorCode::kNotFound);
  processes.DenyOpen(other);
  EXPECT_EQ(processes.Open(other).code(), ErrorCode::kPermissionDenied);

  // Starts are recorded even when they fail: after FailStarts the shell open returns the injected
  // error and is logged with shell set and pid 0, while the earlier successful start got a nonzero
  // pid.
  EXPECT_TRUE(processes.Start("PegHelp.exe", "file:tallyband.htm#chart").ok());
  processes.FailStarts(Status::NotFound("no such program"));
  EXPECT_EQ(processes.ShellOpen("\\Windows\\iexplore.exe", "", ShowState::kShow).code(),
            ErrorCode::kNotFound);
  auto starts = processes.starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].command_line, "file:tallyband.htm#chart");
  EXPECT_NE(starts[0].pid, 0u);
  EXPECT_TRUE(starts[1].shell);
  EXPECT_EQ(starts[1].pid, 0u);
}

// A real function, so the pointer the fake library hands back can be called.
int Twice(int a) { return 2 * a; }

// Load matches on the file name alone, ignoring directory and case. loaded counts live handles and
// drops to 0 when the handle leaves the block, while loads counts every load; symbols are found by
// name or by ordinal, and unknown ones give nullptr.
TEST(FakeLibrariesTest, LoadsByNameAndCountsFrees) {
  testing::FakeLibraries libraries;
  libraries.Add("iPAQUtil.dll", {{{"Twice", reinterpret_cast<void*>(&Twice)}},
                                 {{7, reinterpret_cast<void*>(&Twice)}}});
  {
    auto library = libraries.Load("\\Windows\\IPAQUTIL.DLL");
    ASSERT_TRUE(library.ok());
    EXPECT_EQ((*library)->FindAs<int(int)>("Twice")(4), 8);
    EXPECT_NE((*library)->FindOrdinal(7), nullptr);
    EXPECT_EQ((*library)->Find("Thrice"), nullptr);
    EXPECT_EQ(libraries.loaded("iPAQUtil.dll"), 1);
  }
  EXPECT_EQ(libraries.loaded("iPAQUtil.dll"), 0);
  EXPECT_EQ(libraries.loads("iPAQUtil.dll"), 1);
  EXPECT_EQ(libraries.Load("\\Tools\\CeSetup.dll").code(), ErrorCode::kNotFound);
}

}  // namespace
}  // namespace platform
