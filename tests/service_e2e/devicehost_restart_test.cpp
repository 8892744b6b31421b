// devicehost ends and starts again while Tallyvigil counts: the service moves its window under the
// new taskbar and hands it to the driver again, stays the only copy, and counts every report of
// the driver once, also those sent while no window server ran. Ending through WM_DESTROY saves the
// hour first.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

constexpr const char* kServicePath = "\\Program Files\\Tallyband\\Tallyvigil.exe";

std::string HexHandle(platform::Hwnd h) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", h);
  return text;
}

TEST_F(ServiceE2eTest, DevicehostRestartLeavesOneServiceThatCountsEveryReportOnce) {
  // A report every 50 ms for eight seconds: the restart falls in the middle of the stream.
  constexpr int kReports = 160;
  constexpr uint32_t kBytes = 1000;
  std::string scenario;
  for (int i = 0; i < kReports; ++i) {
    char line[96];
    std::snprintf(line, sizeof(line), "at=%.2f dir=recv bytes=%u conn=GPRS\n", i * 0.05, kBytes);
    scenario += line;
  }
  StartNetlog(scenario);
  StartService();
  platform::Hwnd before = ServiceWindow();
  ASSERT_TRUE(WaitFor([&] {
    auto day = RequestData(0);
    return day && day->traffic > 0;
  })) << Log("tallyvigil");

  KillHost();
  // While no window server runs, a second copy still finds the first one and ends.
  Child second({root_ + "/fs/Program Files/Tallyband/Tallyvigil.exe", "--device", root_},
               test_process::LogFile{root_ + "/second.log"});
  EXPECT_EQ(second.Wait(), 0) << Log("second");
  StartHost();

  platform::Hwnd after = platform::kNoWindow;
  ASSERT_TRUE(WaitFor([&] {
    after = ServiceWindow();
    return after != platform::kNoWindow;
  })) << "no service window under the new taskbar: "
      << Log("tallyvigil");
  EXPECT_NE(after, before);
  EXPECT_EQ(ServiceWindowCount(), 1);
  EXPECT_TRUE(WaitFor([&] { return NetlogStatus().find("window=" + HexHandle(after)) == 0; }))
      << NetlogStatus();

  // A start by the user after the restart leaves the running service alone.
  int code = -1;
  std::string started = Ctl({"start", kServicePath}, &code);
  ASSERT_EQ(code, 0) << started;
  EXPECT_TRUE(WaitFor([&] {
    return Log("run/log/Tallyvigil.exe").find("already running") != std::string::npos;
  })) << Log("run/log/Tallyvigil.exe");
  EXPECT_EQ(ServiceWindowCount(), 1);

  // Every report counted once: before the restart, while no server ran, and after.
  EXPECT_TRUE(WaitFor([&] { return NetlogStatus().find(" pending=0 ") != std::string::npos; }));
  EXPECT_NE(NetlogStatus().find(" undelivered=0 "), std::string::npos) << NetlogStatus();
  constexpr uint32_t kTotal = kReports * kBytes;
  uint32_t counted = 0;
  EXPECT_TRUE(WaitFor([&] {
    auto day = RequestData(0);
    counted = day ? day->traffic : 0;
    return counted == kTotal;
  })) << counted
      << " counted of " << kTotal;
  StopService(SIGTERM);
  EXPECT_EQ(ProductDword("received"), kTotal);
  // A copy that did not end (the fault this test is about) is not left running.
  if (long pid = std::atol(started.c_str()); pid > 0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (!ec && exe.string().starts_with(root_)) kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

TEST_F(ServiceE2eTest, EndingThroughDestroySavesTheHourFirst) {
  StartNetlog("");
  StartService();
  // The pending pair is written every five seconds; the end comes right after the report.
  SendReport(Report("GPRS", 1234));
  ws_->SendMessage(ServiceWindow(), platform::WM_DESTROY, 0, 0);
  EXPECT_EQ(service_->Wait(), 0);
  service_.reset();
  EXPECT_EQ(ProductDword("received"), 1234u);
}

}  // namespace
}  // namespace service_e2e
