// The driver's control codes and its delivery: nothing before registration, every scenario report
// in order and on time, held while logging is off, moved to a new window on a new registration.
#include <gtest/gtest.h>

#include <chrono>

#include "drivers/netlog/netlog_driver.h"
#include "platform/linux/windows/linux_event_loop.h"

namespace {

using namespace std::chrono_literals;
using netlog::NetlogDriver;
using netlog::TimedReport;
using platform::IoInput;
using Clock = std::chrono::steady_clock;

// Records each report that a NetlogDriver hands to its sink, with the target window and the time
// it arrived. DriverTest builds the driver on a LinuxEventLoop and a ListSink, sends control codes
// through Code, and moves time forward with Run, RunPending or RunUntil. At builds one scenario
// entry from a millisecond offset, a byte count, a connection name and a repeat count.
struct Delivered {
  uint32_t window;
  common::TrafficReport report;
  Clock::time_point when;
};

class ListSink : public netlog::ReportSink {
 public:
  // A report that fails to decode is still recorded, as a default TrafficReport, so Count keeps
  // pace with every call the driver makes.
  bool Send(uint32_t window, std::span<const unsigned char> bytes) override {
    auto report = common::DecodeTrafficReport(bytes);
    EXPECT_TRUE(report.ok());
    delivered.push_back({window, report.value_or({}), Clock::now()});
    // Refusing only dead_window lets a test make the driver see a failed delivery; the default of
    // 0 accepts every window these tests register.
    return window != dead_window;
  }
  std::vector<Delivered> delivered;
  uint32_t dead_window = 0;
};

TimedReport At(uint32_t ms, uint32_t bytes, std::string conn = "GPRS", uint32_t repeat = 1) {
  TimedReport t;
  t.at_ms = ms;
  t.repeat = repeat;
  t.report.bytes = bytes;
  t.report.name = std::move(conn);
  return t;
}

class DriverTest : public ::testing::Test {
 protected:
  // Every code is given the same output capacity of 256; kCodeStatus returns its text through it.
  platform::linux_backend::IoReply Code(uint32_t code, IoInput input = IoInput::None()) {
    return driver_.Control(code, input, 256);
  }
  // The wait is bounded to 10 s, so a report that never comes fails the test instead of hanging
  // it.
  bool RunUntil(const std::function<bool()>& done) { return loop_.RunUntil(done, 10s); }
  size_t Count() const { return sink_.delivered.size(); }

  platform::linux_backend::LinuxEventLoop loop_;
  ListSink sink_;
  NetlogDriver driver_{loop_, sink_};
};

TEST_F(DriverTest, ScenarioPlaysAfterRegistrationInOrderAndOnTime) {
  // Two reports at 0 ms and one at 60 ms; the second one carries a different connection name,
  // which must reach the sink unchanged.
  driver_.SetScenario({At(0, 1), At(0, 2, "Other"), At(60, 3)}, true);
  EXPECT_TRUE(Code(netlog::kCodeStartLogging).ok);
  loop_.RunPending();
  EXPECT_EQ(Count(), 0u) << "nothing before a window is registered";

  Clock::time_point registered = Clock::now();
  EXPECT_TRUE(Code(netlog::kCodeRegisterWindow, IoInput::Value(0x10002)).ok);
  // With then_exit the loop is quit after the last report, so Run() returns.
  EXPECT_EQ(loop_.Run(), 0);
  ASSERT_EQ(Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink_.delivered[i].window, 0x10002u);
    EXPECT_EQ(sink_.delivered[i].report.bytes, i + 1);
  }
  EXPECT_EQ(sink_.delivered[1].report.name, "Other");
  EXPECT_GE(sink_.delivered[2].when - registered, 60ms) << "at= counts from the registration";
  EXPECT_EQ(driver_.sent(), 3u);
}

TEST_F(DriverTest, WindowHandleMayComeAsFourBytes) {
  driver_.SetScenario({At(0, 5)}, false);
  // Read as little-endian, the bytes 04 03 02 01 give the handle 0x01020304.
  const uint8_t handle[] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_TRUE(Code(netlog::kCodeRegisterWindow, IoInput::Bytes(handle)).ok);
  ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
  EXPECT_EQ(sink_.delivered[0].window, 0x01020304u);
}

TEST_F(DriverTest, BadCodesFailWithoutChangingAnything) {
  const uint8_t three[] = {1, 2, 3};
  struct Case {
    uint32_t code;
    IoInput input;
    // The inputs are no value, three of the four bytes a handle needs, a zero handle, and codes
    // the driver does not know; none of them may register a window.
    uint32_t error;
  } cases[] = {
      {netlog::kCodeRegisterWindow, IoInput::None(), platform::kErrorInvalidParameter},
      {netlog::kCodeRegisterWindow, IoInput::Bytes(three), platform::kErrorInvalidParameter},
      {netlog::kCodeRegisterWindow, IoInput::Value(0), platform::kErrorInvalidParameter},
      {3, IoInput::None(), platform::kErrorNotSupported},
      {0x17004E, IoInput::None(), platform::kErrorNotSupported},
  };
  for (const Case& c : cases) {
    auto reply = Code(c.code, c.input);
    EXPECT_FALSE(reply.ok) << c.code;
    EXPECT_EQ(reply.error, c.error) << c.code;
  }
  loop_.RunPending();
  EXPECT_FALSE(driver_.deliverable());
}

TEST_F(DriverTest, StoppedLoggingHoldsTheScenarioAndLosesNothing) {
  // At(20, 1, "a", 3) expands to three reports, so 1 + 3 + 1 = 5 deliveries are expected in total,
  // with "a" at index 3 and the last report at index 4.
  driver_.SetScenario({At(0, 9), At(20, 1, "a", 3), At(20, 2)}, true);
  Clock::time_point registered = Clock::now();
  Code(netlog::kCodeRegisterWindow, IoInput::Value(7));
  Code(netlog::kCodeStopLogging);
  ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
  EXPECT_FALSE(driver_.deliverable());
  EXPECT_TRUE(Code(netlog::kCodeQuietPeriod).ok);
  // Past the time of the rest: it is held, not sent and not dropped.
  loop_.StartTimer(45, false, [] {});  // an event to wake the loop after that time
  RunUntil([&] { return Clock::now() - registered > 40ms; });
  EXPECT_EQ(Count(), 1u) << "held while logging is off";
  Code(netlog::kCodeStartLogging);
  EXPECT_EQ(loop_.Run(), 0);
  ASSERT_EQ(Count(), 5u);
  EXPECT_EQ(sink_.delivered[3].report.name, "a");
  EXPECT_EQ(sink_.delivered[4].report.bytes, 2u);
  std::string status = Code(netlog::kCodeStatus).output;
  EXPECT_NE(status.find("sent=5 "), std::string::npos) << status;
  EXPECT_NE(status.find("pending=0 "), std::string::npos) << status;
  EXPECT_NE(status.find("quiet=1"), std::string::npos) << status;
}

TEST_F(DriverTest, NewRegistrationTakesOverTheRestOfTheScenario) {
  // The second report is 100000 ms away, so it is still pending when the window changes.
  driver_.SetScenario({At(0, 1), At(100000, 2)}, true);
  Code(netlog::kCodeRegisterWindow, IoInput::Value(0x111));
  ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
  std::string status = Code(netlog::kCodeStatus).output;
  EXPECT_NE(status.find("window=0x00000111 logging=1 registrations=1 sent=1 undelivered=0 "
                        "pending=1"),
            std::string::npos)
      << status;
  Code(netlog::kCodeRegisterWindow, IoInput::Value(0x222));
  loop_.RunPending();
  // Re-registering does not restart the scenario from 0 ms, so the first report is not played
  // again.
  EXPECT_EQ(Count(), 1u) << "the clock runs from the first registration";
  EXPECT_NE(Code(netlog::kCodeStatus).output.find("window=0x00000222"), std::string::npos);
}

TEST_F(DriverTest, ManyReportsAtOnceAllArriveInOrder) {
  constexpr uint32_t kCount = 20000;
  // 20000 repeats and then one more report, all at 0 ms; "last" arriving last shows that the order
  // holds through the whole burst.
  driver_.SetScenario({At(0, 0, "bulk", kCount), At(0, 1, "last")}, true);
  Code(netlog::kCodeRegisterWindow, IoInput::Value(9));
  EXPECT_EQ(loop_.Run(), 0);
  ASSERT_EQ(Count(), kCount + 1);
  EXPECT_EQ(sink_.delivered.back().report.name, "last");
}

TEST_F(DriverTest, UndeliveredReportsAreCountedNotRetried) {
  // Both reports go to window 5, which the sink refuses, so the driver counts each as undelivered,
  // none as sent, and it does not try again.
  sink_.dead_window = 5;
  driver_.SetScenario({At(0, 1), At(0, 2)}, true);
  Code(netlog::kCodeRegisterWindow, IoInput::Value(5));
  EXPECT_EQ(loop_.Run(), 0);
  EXPECT_EQ(driver_.undelivered(), 2u);
  EXPECT_EQ(driver_.sent(), 0u);
}

TEST_F(DriverTest, LiveReportsGoOnlyToARegisteredWindow) {
  common::TrafficReport report;
  report.name = "GPRS";
  report.bytes = 10;
  driver_.Offer(report);
  EXPECT_EQ(Count(), 0u) << "nobody counts yet: dropped";
  Code(netlog::kCodeRegisterWindow, IoInput::Value(3));
  loop_.RunPending();
  driver_.Offer(report);
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(sink_.delivered[0].report.program, 0u) << "no program: the service counts it as system";
  // Once logging is stopped, a live report offered to the driver does not reach the sink.
  Code(netlog::kCodeStopLogging);
  loop_.RunPending();
  driver_.Offer(report);
  EXPECT_EQ(Count(), 1u);
}

}  // namespace
