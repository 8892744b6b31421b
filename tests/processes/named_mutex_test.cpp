// Named mutexes across the processes of a device, and the single-instance rule built on them.
#include <atomic>
#include <thread>

#include "platform/core/named_mutex.h"
#include "platform/linux/processes/lock_file_mutexes.h"
#include "tests/processes/device_fixture.h"

namespace tb_test {
namespace {

using platform::ErrorCode;
using platform::MutexWait;
using platform::linux_backend::LockFileMutexes;
using std::chrono::milliseconds;

constexpr milliseconds kDeadline(20000);

class NamedMutexTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    mutexes_.emplace(root_);
  }
  std::optional<LockFileMutexes> mutexes_;
};

TEST_F(NamedMutexTest, CreateReportsWhetherTheMutexExisted) {
  auto first = mutexes_->Create("sozwyzrtprkkledagoq4", false);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  EXPECT_FALSE((*first)->existed());
  auto second = mutexes_->Create("sozwyzrtprkkledagoq4", true);  // owner flag ignored
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE((*second)->existed());
  EXPECT_EQ((*first)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAcquired);
  EXPECT_TRUE(mutexes_->Open("sozwyzrtprkkledagoq4").ok());
  EXPECT_FALSE(mutexes_->Create("SOZWYZRTPRKKLEDAGOQ4", false).value()->existed());  // case counts

  // The mutex lives as long as a handle does.
  first->reset();
  second->reset();
  EXPECT_EQ(mutexes_->Open("sozwyzrtprkkledagoq4").code(), ErrorCode::kNotFound);
  EXPECT_FALSE(mutexes_->Create("sozwyzrtprkkledagoq4", false).value()->existed());
}

TEST_F(NamedMutexTest, OwnershipIsPerThreadAndRecursive) {
  auto mutex = mutexes_->Create("/Program Files/Tallyband/Tallyband.exe", true);
  ASSERT_TRUE(mutex.ok());
  EXPECT_EQ((*mutex)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAcquired);
  // Another handle (as in another process) cannot take it while we hold it.
  auto other = mutexes_->Open("/Program Files/Tallyband/Tallyband.exe");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ((*other)->Lock(milliseconds(20)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);
  // Another thread sharing our handle cannot either, nor release it for us.
  std::thread([&] {
    EXPECT_EQ((*mutex)->Lock(milliseconds(0)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);
    EXPECT_EQ((*mutex)->Unlock().code(), ErrorCode::kPermissionDenied);
  }).join();
  EXPECT_TRUE((*mutex)->Unlock().ok());  // initial ownership + one lock: two releases
  EXPECT_EQ((*other)->Lock(milliseconds(0)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);
  EXPECT_TRUE((*mutex)->Unlock().ok());
  EXPECT_EQ((*mutex)->Unlock().code(), ErrorCode::kPermissionDenied);
  EXPECT_EQ((*other)->Lock(kDeadline).value_or(MutexWait::kTimeout), MutexWait::kAcquired);

  // A waiter gets the mutex as soon as the owner releases it.
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = (*mutex)->Lock(platform::kWaitForever).value_or(MutexWait::kTimeout) ==
          MutexWait::kAcquired;
    EXPECT_TRUE((*mutex)->Unlock().ok());
  });
  EXPECT_TRUE((*other)->Unlock().ok());
  waiter.join();
  EXPECT_TRUE(got);
}

TEST_F(NamedMutexTest, BadNamesAreRefused) {
  EXPECT_EQ(mutexes_->Create("", false).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(mutexes_->Create(std::string(261, 'm'), false).code(), ErrorCode::kInvalidArgument);
  // Every other name works, however odd for a file name.
  for (std::string name : {std::string(260, 'm'), std::string(".."), std::string("a/../b"),
                           std::string("Grüße \\ % *"), std::string(200, '/')}) {
    auto mutex = mutexes_->Create(name, true);
    ASSERT_TRUE(mutex.ok()) << name << ": " << mutex.status().ToString();
    EXPECT_FALSE((*mutex)->existed()) << name;
    EXPECT_EQ((*mutex)->name(), name);
  }
  EXPECT_NE(platform::linux_backend::LockFileBaseName(std::string(250, 'a') + "1"),
            platform::linux_backend::LockFileBaseName(std::string(250, 'a') + "2"));
}

TEST_F(NamedMutexTest, MutexOfAKilledHolderBecomesFree) {
  auto holder = processes_->Start(kProbe, "hold BatteryStatistics");
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(WaitReady((*holder)->id()));
  auto mutex = mutexes_->Create("BatteryStatistics", false);
  ASSERT_TRUE(mutex.ok());
  EXPECT_TRUE((*mutex)->existed());
  EXPECT_EQ((*mutex)->Lock(milliseconds(0)).value_or(MutexWait::kAcquired), MutexWait::kTimeout);

  // A waiter blocked without a time limit wakes when the holder dies.
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    result = static_cast<int>((*mutex)->Lock(platform::kWaitForever).value_or(MutexWait::kTimeout));
    EXPECT_TRUE((*mutex)->Unlock().ok());
  });
  ASSERT_TRUE((*holder)->Terminate(1).ok());
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(MutexWait::kAbandoned));
  // Released properly this time: the next owner is told nothing.
  EXPECT_EQ((*mutex)->Lock(milliseconds(0)).value_or(MutexWait::kTimeout), MutexWait::kAcquired);
}

TEST_F(NamedMutexTest, SingleInstanceRule) {
  EXPECT_EQ(platform::SingleInstanceMutexName("\\Program Files\\Tallyband\\Tallyband.exe"),
            "/Program Files/Tallyband/Tallyband.exe");
  auto first = processes_->Start(kProbe, "single");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(WaitReady((*first)->id()));
  EXPECT_EQ(ReadyNote((*first)->id()), "/Program Files/Probe/Probe.exe");

  // A second copy finds the mutex and ends with -1.
  auto second = processes_->Start(kProbe, "single");
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE((*second)->Wait(kDeadline).value_or(false));
  EXPECT_EQ((*second)->ExitCode().value_or(0), 0xFFFFFFFFu);

  // Once the first one is gone (killed: no clean exit), a new copy runs.
  ASSERT_TRUE((*first)->Terminate(0).ok());
  auto third = processes_->Start(kProbe, "single");
  ASSERT_TRUE(third.ok());
  ASSERT_TRUE(WaitReady((*third)->id()));
  EXPECT_EQ((*third)->ExitCode().value_or(0), platform::kStillActive);
}

TEST_F(NamedMutexTest, StartedProgramsDoNotInheritLocks) {
  auto mutex = mutexes_->Create("held-here", true);
  ASSERT_TRUE(mutex.ok());
  auto child = processes_->Start(kProbe, "wait");
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(WaitReady((*child)->id()));
  mutex->reset();  // our handle closes; the running child must not keep the mutex alive
  EXPECT_EQ(mutexes_->Open("held-here").code(), ErrorCode::kNotFound);
}

}  // namespace
}  // namespace tb_test
