// The pending hour in the registry and the hourly records: flushes by the hour, by the day and
// after the clock moved back, a reset in the middle of an hour, shared connections.
#include <filesystem>
#include <fstream>

#include "tests/service/service_fixture.h"

namespace service::testing {
namespace {

using Records = std::vector<common::HistoryRecord>;
constexpr uint32_t kHour = 3600;
constexpr uint32_t kStartHour = ServiceTest::kStart - ServiceTest::kStart % kHour;  // 10:00 UTC

TEST_F(ServiceTest, HourFlushAppendsTheHourAndKeepsTheSession) {
  StartService();
  Send("GPRS", 3000);
  Send("GPRS", 700, 1);
  Ticks(5);
  EXPECT_TRUE(History(1).empty());
  clock_.Advance(40 * 60);  // 11:00:05 UTC: more than an hour since "lastTime"
  Ticks(5);
  EXPECT_EQ(History(1), (Records{{kStartHour, 3000, 700}}));
  EXPECT_EQ(ProductDword("lastTime"), kStartHour + kHour);
  EXPECT_EQ(ProductDword("received"), 0u);
  EXPECT_EQ(ProductDword("sent"), 0u);
  EXPECT_EQ(Totals("internet.apn", "!all!"), TrafficTotals{});
  EXPECT_EQ(Totals("internet.apn", "!current_session!").Bytes(), 3700u);
  // No traffic for three hours: nothing is written, "lastTime" stays.
  clock_.Advance(3 * kHour);
  Ticks(5);
  EXPECT_EQ(History(1).size(), 1u);
  Send("GPRS", 5);
  Ticks(5);
  EXPECT_EQ(History(1).back(), (common::HistoryRecord{kStartHour + kHour, 5, 0}));
  EXPECT_EQ(ProductDword("lastTime"), kStartHour + 4 * kHour);
}

TEST_F(ServiceTest, ClockSetBackFlushesUntilTheActiveProfileHadTraffic) {
  StartService();
  clock_.Set(kStart - 3 * kHour);  // 07:20 UTC, before "lastTime"
  Ticks(5);
  EXPECT_EQ(ProductDword("lastTime"), kStartHour);  // no traffic: nothing moves
  Send("GPRS", 1000);
  Ticks(5);
  EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0}}));
  EXPECT_EQ(ProductDword("lastTime"), kStartHour - 3 * kHour);
  Send("GPRS", 1);
  Ticks(5);  // within the new hour: no further flush
  EXPECT_EQ(History(1).size(), 1u);
}

TEST_F(ServiceTest, RestartInTheMiddleOfAnHourContinuesTheHour) {
  struct Case {
    const char* tariff;
    uint32_t rounded;  // the session of the run that ended, rounded at the restart
  };
  const Case kCases[] = {
      {"0 1.9 20 39.95 0 0 0 0|no rounding", 0},
      {"0 1.9 20 39.95 0 0 0 2|10 KB", 10240 - 1500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tariff);
    (void)registry_.DeleteKey(platform::RegRoot::kLocalMachine, common::kProductKeyPath);
    std::filesystem::remove_all(root_ / "fs");
    clock_.Set(kStart);
    SetProfileText(1, "currenttariff", c.tariff);
    StartService();
    Send("GPRS", 1000);
    Send("GPRS", 500, 1);
    Ticks(5);
    Send("GPRS", 999);  // after the last save: lost with the reset
    StopService();
    clock_.Advance(60);
    StartService();
    EXPECT_EQ(Totals("internet.apn", "!all!").received_bytes, 1000u);
    EXPECT_EQ(Totals("internet.apn", "!all!").sent_bytes, 500u + c.rounded);
    EXPECT_EQ(Totals("internet.apn", "!rounded!").sent_bytes, c.rounded);
    EXPECT_EQ(Totals("internet.apn", "!current_session!"), TrafficTotals{});
    EXPECT_EQ(ProductDword("session"), c.rounded == 0 ? 1500u : 0u);
    Send("GPRS", 100);
    clock_.Set(kStartHour + kHour + 1);
    Ticks(5);
    EXPECT_EQ(History(1), (Records{{kStartHour, 1100, 500 + c.rounded}}));
  }
}

TEST_F(ServiceTest, TwoProfilesOnOneConnectionBothGetTheHour) {
  SetProfileText(1, "filename", "\\Data\\p1.dat");
  SetProfileText(2, "filename", "\\Data\\p2.dat");
  SetProfileText(2, "connectionentry", "GPRS");
  StartService();
  Send("GPRS", 1000);
  Ticks(5);
  EXPECT_EQ(ProductDword("received"), 1000u);
  EXPECT_EQ(ProductDword("received2"), 0u);  // the lower-numbered profile holds the pair
  clock_.Advance(kHour);
  Ticks(5);
  // Both records carry the hour in which the bytes moved, although the active profile's append
  // moved "lastTime" on before the other profile's was written.
  EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0}}));
  EXPECT_EQ(History(2), (Records{{kStartHour, 1000, 0}}));
}

TEST_F(ServiceTest, DayChangeWritesTheRunningHourBeforeTheBucketsAreRebuilt) {
  StartService();
  Send("GPRS", 1000);
  clock_.Set(Local(2024, 5, 15, 23, 50));
  Ticks(5);  // more than an hour: the 1000 bytes go to the 10:00 UTC record
  Send("GPRS", 5000);
  clock_.Set(Local(2024, 5, 16, 0, 0, 1));
  acc_->SecondTick();
  EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0}, {Local(2024, 5, 15, 23), 5000, 0}}));
  EXPECT_EQ(acc_->stats().bucket(6).Bytes(), 6000u);
  EXPECT_EQ(acc_->stats().bucket(7).Bytes(), 0u);
  Send("GPRS", 200);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 200u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodWeek).traffic, 6200u);
}

}  // namespace
}  // namespace service::testing
