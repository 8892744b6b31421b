// devicectl conn up/down/list on a test device, as a user runs them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/network.h"
#include "platform/linux/device/device_clock.h"
#include "platform/linux/network/connection_state.h"
#include "platform/linux/registry/registry_notifier.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "tests/platform/devicectl_run.h"
#include "tests/platform/temp_dir.h"

namespace tb_test {
namespace {

using platform::CtlRun;

class DevicectlConnTest : public ::testing::Test {
 protected:
  // Runs the devicectl program at TB_DEVICECTL_PATH on device_. args is one string with
  // shell-style quotes, as the quoted names below show.
  CtlRun Ctl(const std::string& args) {
    return platform::RunDevicectl(TB_DEVICECTL_PATH, device_, args);
  }
  // reg get prints the value followed by a line break.
  std::string Reg(const std::string& key, const std::string& name) {
    return Ctl("reg get 'HKLM\\" + key + "' " + name).out;
  }

  platform::TempDir dir_;
  // Declared after dir_, so dir_ is built first and its path exists here.
  std::string device_ = dir_.path() + "/device";
};

// Exit status 0 means done, 1 that the named connection was not up, and 2 a usage error. list
// prints one line per connection: kind, name and adapter, separated by TABs.
TEST_F(DevicectlConnTest, UpDownList) {
  ASSERT_EQ(Ctl("conn list").status, 0);
  EXPECT_EQ(Ctl("conn list").out, "");
  EXPECT_FALSE(std::filesystem::exists(device_ + "/registry.db"));  // looking creates nothing
  EXPECT_EQ(Ctl("conn up GPRS").status, 0);
  EXPECT_EQ(Ctl("conn up 'Work;Home'").status, 0);
  EXPECT_EQ(Ctl("conn up Office --modem --adapter ppp0").status, 0);
  EXPECT_EQ(Ctl("conn list").out,
            "cellular\tGPRS\tGPRS\ncellular\tWork;Home\tWork;Home\nmodem\tOffice\tppp0\n");
  std::string cellular(platform::kCellularStateKey);
  EXPECT_EQ(Reg(cellular, "descriptions"), "GPRS;Work\\;Home\n");
  EXPECT_EQ(Reg(std::string(platform::kModemStateKey), "adapters"), "ppp0\n");

  // Names match without regard to case.
  EXPECT_EQ(Ctl("conn down gprs").status, 0);
  EXPECT_EQ(Reg(cellular, "descriptions"), "Work\\;Home\n");
  EXPECT_EQ(Ctl("conn down gprs").status, 1);  // not up: said, nothing changed

  // Each of these gives status 2: missing or extra arguments, a lone --adapter, an unknown option,
  // a name ending in a backslash, and an unknown subcommand.
  for (const char* bad :
       {"conn", "conn up", "conn up A B", "conn up A --adapter", "conn up A --bogus",
        "conn up 'ends\\'", "conn down", "conn list x", "conn sideways"}) {
    EXPECT_EQ(Ctl(bad).status, 2) << bad;
  }
}

TEST_F(DevicectlConnTest, ListCompletesRequestsThatCameDue) {
  // Exits 1 because nothing is up, but the device and its registry exist afterwards.
  ASSERT_EQ(Ctl("conn down x").status, 1);  // makes the device and its registry
  auto root = platform::linux_backend::DeviceRoot::Open(device_);
  ASSERT_TRUE(root.ok());
  auto reg = platform::linux_backend::SqliteRegistry::Open((*root)->RegistryPath());
  ASSERT_TRUE(reg.ok());
  auto clock = platform::linux_backend::DeviceClock::Open(**root);
  ASSERT_TRUE(clock.ok());
  platform::linux_backend::ConnectionState state(**reg, (*root)->RunDir());
  // A requester that ended before its connection came up.
  ASSERT_TRUE(state.AddPending("GPRS", (*clock)->TickCount()).ok());
  // GPRS is due at the current tick, so the list completes it. Later is due 3,600,000 ms on, an
  // hour, so it stays pending and is listed with an empty adapter.
  ASSERT_TRUE(state.AddPending("Later", (*clock)->TickCount() + 3'600'000).ok());
  EXPECT_EQ(Ctl("conn list").out, "cellular\tGPRS\tGPRS\npending\tLater\t\n");
  // Down succeeds on a name that is only pending.
  EXPECT_EQ(Ctl("conn down Later").status, 0);  // withdraws the request
  EXPECT_EQ(Ctl("conn list").out, "cellular\tGPRS\tGPRS\n");
}

TEST_F(DevicectlConnTest, AWatcherIsToldOfEachChangeOnce) {
  ASSERT_EQ(Ctl("conn down x").status, 1);  // makes the device and its registry
  auto root = platform::linux_backend::DeviceRoot::Open(device_);
  ASSERT_TRUE(root.ok());
  auto reg = platform::linux_backend::SqliteRegistry::Open((*root)->RegistryPath());
  ASSERT_TRUE(reg.ok());
  platform::linux_backend::LinuxEventLoop loop;
  int told = 0;
  // Each notification increments told.
  platform::linux_backend::RegistryNotifier notifier(
      **reg, loop, [&](auto...) { return ++told; }, 20);
  ASSERT_TRUE(notifier
                  .Register(platform::RegRoot::kLocalMachine, platform::kCellularStateKey,
                            "descriptions", 7, platform::WM_USER + 14)
                  .ok());
  ASSERT_EQ(Ctl("conn up GPRS").status, 0);
  EXPECT_TRUE(loop.RunUntil([&] { return told == 1; }, std::chrono::seconds(20)));
  // An Up that changes nothing must not notify, so the following Down brings told to exactly 2.
  ASSERT_EQ(Ctl("conn up GPRS").status, 0);  // no change
  ASSERT_EQ(Ctl("conn down GPRS").status, 0);
  EXPECT_TRUE(loop.RunUntil([&] { return told == 2; }, std::chrono::seconds(20)));
  // A final Poll gives any late notification a chance to arrive before the count is checked.
  notifier.Poll();
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace tb_test
