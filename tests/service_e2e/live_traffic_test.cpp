// Real traffic: with loopback mapped to "GPRS", bytes moved over a TCP connection on this machine
// reach the service through the live driver and are counted, also after the driver was killed
// and started again; and a scenario driver put in the live one's place reports to the running
// service at once.
#include <signal.h>

#include "tests/loopback_traffic.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

class LiveTrafficTest : public ServiceE2eTest {
 protected:
  // The live driver with loopback as "GPRS", and the service once it shows the link as up (it
  // counts from its registration on).
  void StartCounting() {
    ASSERT_TRUE(test_traffic::MapLoopback(root_, "GPRS"));
    StartNetlogWith({"--interval", "50"});
    StartService();
    ASSERT_TRUE(WaitFor([&] {
      auto r = RequestData(0);
      return r && r->connected == 1;
    })) << Log("tallyvigil");
  }
  // Moves 2 MB over loopback, which carries each byte out and in again: the day's traffic must
  // grow by at least twice that.
  void ExpectLoopbackBytesCounted() {
    auto before = RequestData(0);
    ASSERT_TRUE(before);
    constexpr size_t kBytes = 2 * 1024 * 1024;
    ASSERT_EQ(test_traffic::MoveOverLoopback(kBytes), kBytes);
    uint32_t traffic = 0;
    EXPECT_TRUE(WaitFor([&] {
      auto r = RequestData(0);
      traffic = r ? r->traffic : 0;
      return traffic >= before->traffic + 2 * kBytes;
    })) << "counted "
        << traffic << " of at least " << before->traffic + 2 * kBytes << "\n"
        << Log("netlogd");
  }
};

TEST_F(LiveTrafficTest, BytesMovedOverAMappedInterfaceAreCounted) {
  StartCounting();
  ExpectLoopbackBytesCounted();
}

TEST_F(LiveTrafficTest, ADriverStartedAgainGoesOnReportingToTheRunningService) {
  StartCounting();
  netlog_->Signal(SIGKILL);
  netlog_->Wait();
  StartNetlogWith({"--interval", "50"});
  ExpectLoopbackBytesCounted();
}

TEST_F(LiveTrafficTest, AScenarioDriverInTheLiveOnesPlaceReportsToTheRunningService) {
  StartCounting();
  const uint32_t before = RequestData(0)->traffic;
  netlog_->Signal(SIGTERM);
  netlog_->Wait();
  // The service registered once, at its start; the scenario plays from the driver's start.
  StartNetlog("at=0 dir=recv bytes=4321 conn=GPRS\n");
  uint32_t traffic = 0;
  EXPECT_TRUE(WaitFor([&] {
    auto r = RequestData(0);
    traffic = r ? r->traffic : 0;
    return traffic >= before + 4321;
  })) << "counted "
      << traffic - before << " of 4321\n"
      << NetlogStatus();
}

}  // namespace
}  // namespace service_e2e
