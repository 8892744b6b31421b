// devicectl start/ps/kill/started on a test device, as a user runs them.
#include "devicehost/standins/started_log.h"
#include "tests/platform/devicectl_run.h"
#include "tests/processes/device_fixture.h"

#ifdef TB_DEVICECTL_PATH

namespace tb_test {
namespace {

using platform::CtlRun;

class DevicectlTest : public DeviceTest {
 protected:
  // Runs the built devicectl against this test's device root and gives back its exit status and
  // standard output.
  CtlRun Ctl(const std::string& args) {
    return platform::RunDevicectl(TB_DEVICECTL_PATH, root_.string(), args);
  }
};

TEST_F(DevicectlTest, StartPsKillAndStarted) {
  CtlRun started = Ctl(R"(start --wait '\Windows\tmail.exe' one "two three")");
  ASSERT_EQ(started.status, 0);
  EXPECT_NE(started.out.find("exit code 0"), std::string::npos) << started.out;
  CtlRun records = Ctl("started");
  EXPECT_EQ(records.status, 0);
  EXPECT_NE(records.out.find("\\Windows\\tmail.exe one two three"), std::string::npos)
      << records.out;

  // Without --wait, start prints only the new process id, which is read back with stoul.
  CtlRun probe = Ctl(std::string("start '") + kProbe + "' wait");
  ASSERT_EQ(probe.status, 0);
  platform::ProcessId pid = static_cast<platform::ProcessId>(std::stoul(probe.out));
  ASSERT_TRUE(WaitReady(pid));
  CtlRun ps = Ctl("ps");
  EXPECT_NE(ps.out.find(std::to_string(pid) + " "), std::string::npos) << ps.out;
  EXPECT_NE(ps.out.find("Probe.exe"), std::string::npos) << ps.out;
  EXPECT_NE(ps.out.find(kProbe), std::string::npos) << ps.out;

  // The handle is opened before the kill so that the exit code can still be read once the process
  // is gone.
  auto watched = processes_->Open(pid);
  ASSERT_TRUE(watched.ok());
  // kill picks processes by program file name, and --code sets their exit code.
  EXPECT_EQ(Ctl("kill --code 9 Probe.exe").status, 0);
  ASSERT_TRUE((*watched)->Wait(std::chrono::milliseconds(20000)).value_or(false));
  EXPECT_EQ((*watched)->ExitCode().value_or(0), 9u);
  EXPECT_EQ(Ctl("ps").out, "");

  // Status 1 means the command failed at run time; status 2 means a usage error, such as a missing
  // or extra argument.
  EXPECT_EQ(Ctl("kill Probe.exe").status, 1);                   // nothing left to kill
  EXPECT_EQ(Ctl("start '\\Windows\\missing.exe'").status, 1);  // clear error, no crash
  EXPECT_EQ(Ctl("start").status, 2);
  EXPECT_EQ(Ctl("ps extra").status, 2);
}

}  // namespace
}  // namespace tb_test

#endif  // TB_DEVICECTL_PATH
