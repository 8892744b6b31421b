// Tallyvigil given what it should not get: blocks that are not reports, names without an end,
// programs that resolve to nothing, garbage in the registry, a history folder it cannot write,
// and a device without its traffic driver. Counted or refused, never a crash, never a lost hour.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "common/settings.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

std::string Profile(int n) { return common::ProfileKeyPath(n); }

TEST_F(ServiceE2eTest, BlocksThatAreNotWholeReportsAreRefusedAndTheRestCounted) {
  // Garbage where numbers and texts belong.
  SetText(common::kProductKeyPath, "activeprofileid", "garbage");
  SetText(common::kProductKeyPath, "lastTime", "yesterday");
  SetDword(Profile(1), "paymentday", 99);
  SetText(Profile(1), "currenttariff", "not a tariff");
  SetDword(Profile(1), "connectionentry", 7);
  StartNetlog("");
  StartService();

  SendBlock("");
  SendBlock(std::string(100, 'x'));
  SendBlock(std::string(common::kTrafficReportSize - 1, '\0'));
  // A name that fills its field without a terminator: read whole, counted under itself.
  auto block = common::EncodeTrafficReport(Report("GPRS", 4000));
  for (size_t i = 20; i < 530; i += 2) {
    block[i] = 'Z';
    block[i + 1] = 0;
  }
  SendBlock(std::string(reinterpret_cast<const char*>(block.data()), block.size()));
  // A program handle that names no program counts as the system's.
  common::TrafficReport stray = Report("GPRS", 50);
  stray.program = 0x4D00FFFF;
  SendReport(stray);
  SendReport(Report("GPRS", 700));

  ASSERT_TRUE(WaitProductDword("received", 750)) << Log("tallyvigil");
  auto day = RequestData(0);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->traffic, 750u);
  StopService(SIGTERM);
  EXPECT_NE(Log("tallyvigil").find("3 refused"), std::string::npos) << Log("tallyvigil");
  EXPECT_NE(Log("tallyvigil").find("3 reports counted"), std::string::npos) << Log("tallyvigil");
}

TEST_F(ServiceE2eTest, UnwritableHistoryFolderKeepsTheHourAsItsOwnRecordUntilItCanBeWritten) {
  SetText(Profile(1), "filename", "\\blocker\\h.dat");
  std::string blocker = HostPath("\\blocker");
  std::ofstream(blocker) << "a file where the folder should be";
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", 1000));
  ASSERT_TRUE(WaitProductDword("received", 1000));
  uint32_t hour = ProductDword("lastTime").value_or(0);

  AdvanceClock(3601);
  ASSERT_TRUE(
      WaitFor([&] { return Log("tallyvigil").find("cannot be written") != std::string::npos; }));
  // The hour is closed all the same: it waits as a record of its own, its bytes in the pair.
  EXPECT_EQ(ProductDword("received"), 1000u);
  EXPECT_TRUE(WaitProductDword("lastTime", hour + 3600));
  SendReport(Report("GPRS", 24));  // still counting, in the next hour
  ASSERT_TRUE(WaitProductDword("received", 1024));

  std::filesystem::remove(blocker);
  ASSERT_TRUE(WaitFor([&] { return History("\\blocker\\h.dat").size() == 1; }))
      << Log("tallyvigil");
  EXPECT_EQ(History("\\blocker\\h.dat")[0], (common::HistoryRecord{hour, 1000, 0}));
  EXPECT_TRUE(WaitProductDword("received", 24));
}

TEST_F(ServiceE2eTest, MissingDriverAsksForASoftResetOnceAndYesRestarts) {
  // No netlogd: "NLG0:" cannot be opened.
  StartService();
  std::string list;
  ASSERT_TRUE(WaitFor([&] {
    list = Ctl({"bubbles"});
    return list.find("box\tQuorlane Tallyband\tSoft reset is requred") != std::string::npos;
  })) << list;
  EXPECT_EQ(ProductDword("res"), 1u);
  int code = -1;
  Ctl({"answer", "yes"}, &code);
  ASSERT_EQ(code, 0);
  auto calls = [&] {
    std::ifstream in(HostPath("\\") + "/../run/calls.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(WaitFor([&] { return calls().find("ExitWindowsEx(2, 0)") != std::string::npos; }));
  // The service goes on without its driver, and does not ask again.
  ASSERT_TRUE(RequestData(0));
  StopService(SIGTERM);
  StartService();
  ASSERT_TRUE(WaitFor([&] {
    return Log("tallyvigil").find("running on") != Log("tallyvigil").rfind("running on");
  }));
  EXPECT_EQ(Ctl({"bubbles"}).find("box"), std::string::npos);
  Ctl({"answer", "no"}, &code);
  EXPECT_EQ(code, 1);  // nothing to answer
}

TEST_F(ServiceE2eTest, TheDeviceStoppingEndsAServiceWhoseSoftResetQuestionWaitsAndItsBox) {
  StartService();
  ASSERT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("box\t") != std::string::npos; }));
  // Unanswered, the question keeps the service in its start; SIGTERM still ends it, cleanly.
  service_->Signal(SIGTERM);
  EXPECT_EQ(service_->Wait(std::chrono::seconds(10)), 0) << Log("tallyvigil");
  service_.reset();
  // Its box goes with it.
  EXPECT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("box\t") == std::string::npos; }));
}

}  // namespace
}  // namespace service_e2e
