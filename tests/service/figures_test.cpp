// The period figures from the history file and the live totals, and the warnings on them.
#include <filesystem>

#include "tests/service/service_fixture.h"

namespace service::testing {
namespace {

class FiguresTest : public ServiceTest {
 protected:
  // Today is Wednesday 15 May 2024 (local); the records lie around the billing month's start.
  void WriteHistory() {
    const common::HistoryRecord kRecords[] = {
        {Local(2024, 4, 30, 23), 7000, 0}, {Local(2024, 5, 2, 10), 1000, 0},
        {Local(2024, 5, 2, 11), 0, 500},   {Local(2024, 5, 5, 9), 2000, 0},
        {Local(2024, 5, 14, 20), 3000, 0}, {Local(2024, 5, 15, 8), 4000, 0},
        {Local(2024, 5, 15, 9), 0, 100},
    };
    for (const auto& r : kRecords) ASSERT_TRUE(history_->AppendRecord(1, r).ok());
  }
  static std::string TariffText(int mode) {
    return "0 1.9 20 39.95 0.5 " + std::to_string(mode) + " 0 2|online";
  }
};

TEST_F(FiguresTest, BucketsFollowTheBillingMonth) {
  WriteHistory();
  struct Case {
    uint32_t payment_day;
    uint32_t month_traffic;
    int first_bucket;
    uint32_t extra_days;
  };
  const Case kCases[] = {
      {1, 3500 + 3000 + 4150, 0, 1},          // bucket 0: 1 to 8 May, two days with records
      {20, 7000 + 3500 + 3000 + 4150, 0, 2},  // the month began on 20 April
      {10, 3000 + 4150, 2, 0},                // began five days ago: buckets 2..7
      {0, 3500 + 3000 + 4150, 0, 1},          // out of range: the 1st
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.payment_day);
    SetProfileDword(1, "paymentday", c.payment_day);
    StartService();
    Send("GPRS", 50);
    Figures f = acc_->ComputeFigures();
    EXPECT_EQ(f.month_traffic, c.month_traffic);
    EXPECT_EQ(f.first_month_bucket, c.first_bucket);
    EXPECT_EQ(f.today_traffic, 4150u);
    EXPECT_EQ(acc_->stats().extra_days(), c.extra_days);
    EXPECT_EQ(acc_->stats().bucket(6).Bytes(), 3000u);
    EXPECT_EQ(acc_->stats().record_count(7), 2u);
  }
}

TEST_F(FiguresTest, PeriodTrafficAndCostWithOnlineCharges) {
  WriteHistory();
  SetCellular("GPRS");
  const double p = 0.5;
  const uint32_t month = 3500 + 3000 + 4150;
  struct Case {
    int mode;
    uint32_t period;
    uint32_t traffic;
    uint32_t month_total;  // the b of the data cost
    double charge;
  };
  const Case kCases[] = {
      {2, kPeriodDay, 4150, month, p},
      {2, kPeriodWeek, 3000 + 4150, month, 2 * p},
      {2, kPeriodMonth, month, month, 3 * p + 1 * p},  // three buckets, one extra day
      {2, kPeriodSession, 50, month, 0},
      {1, kPeriodDay, 4150, month, 2 * p},  // two records today
      {1, kPeriodWeek, 3000 + 4150, month, 3 * p},
      {1, kPeriodMonth, month, month, 6 * p},
      {1, kPeriodSession, 50, month, 3 * p},  // two and a half hours online: three begun
      {1, 77, 50, month, 3 * p},              // any other number is the session
      {0, kPeriodMonth, month, month, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.period));
    clock_.Set(kStart);
    SetProfileText(1, "currenttariff", TariffText(c.mode));
    StartService();
    Send("GPRS", 50);
    clock_.Advance(9000);
    PeriodFigure got = acc_->ComputePeriod(c.period);
    EXPECT_EQ(got.traffic, c.traffic);
    common::Tariff tariff = acc_->tariff();
    EXPECT_DOUBLE_EQ(got.cost, common::DataCost(tariff, c.traffic, c.month_total) + c.charge);
  }
  common::DataReply reply = acc_->DataRequestFigures(kPeriodWeek);
  EXPECT_EQ(reply.period, kPeriodWeek);
  EXPECT_EQ(reply.traffic, 3000u + 4150u);
  EXPECT_EQ(reply.connected, 1);
  EXPECT_EQ(reply.flag, 1);
  // Outside a session no online hours are charged.
  SetCellular("");
  acc_->RefreshConnections();
  EXPECT_EQ(acc_->SessionHours(), 0u);
}

TEST_F(FiguresTest, EachRequestShowsWhatMovedSinceTheLastOne) {
  // The figures are kept between requests; each of these changes must still show in the next.
  WriteHistory();
  SetCellular("GPRS");
  SetProfileText(1, "currenttariff", TariffText(1));  // an online charge for every hour begun
  StartService();
  const double p = 0.5;
  Send("GPRS", 50);
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodDay).traffic, 4150u);
  const common::Tariff tariff = acc_->tariff();
  const uint32_t month = 3500 + 3000 + 4150;
  EXPECT_DOUBLE_EQ(acc_->DataRequestFigures(kPeriodSession).cost,
                   common::DataCost(tariff, 50, month) + p);

  Send("GPRS", 25);  // a count
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodDay).traffic, 4175u);
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodMonth).traffic, month + 25);

  clock_.Advance(3600);  // a new hour of the session, and the hour's record written
  EXPECT_DOUBLE_EQ(acc_->DataRequestFigures(kPeriodSession).cost,
                   common::DataCost(tariff, 75, month + 25) + 2 * p);
  acc_->FiveSecondCheck();
  ASSERT_EQ(History(1).size(), 8u);
  EXPECT_EQ(Totals("GPRS", kAllApps).Bytes(), 0u);
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodDay).traffic, 4175u);

  SetProfileDword(1, "paymentday", 10);  // the settings: the month began five days ago
  acc_->ReloadSettings();
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodMonth).traffic, 3000u + 4175u);

  clock_.Set(Local(2024, 5, 16, 0, 30));  // a new day
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodDay).traffic, 0u);
  EXPECT_EQ(acc_->DataRequestFigures(kPeriodWeek).traffic, 3000u + 4175u);
}

TEST_F(FiguresTest, DerivedFigures) {
  Figures f;
  f.inclusive = 20 * 1048576;
  f.day_inclusive = 699050;
  f.month_traffic = 20 * 1048576 - 1;
  EXPECT_EQ(InclusiveLeftOf(f).state, InclusiveState::kLeft);
  EXPECT_EQ(InclusiveLeftOf(f).bytes, 1);
  f.month_traffic += 1;
  EXPECT_EQ(InclusiveLeftOf(f).state, InclusiveState::kDepleted);
  f.inclusive = 0;
  EXPECT_EQ(InclusiveLeftOf(f).state, InclusiveState::kNone);

  struct Case {
    uint32_t today, day_inclusive;
    Percent want;
  };
  const Case kCases[] = {
      {349524, 699050, {Percent::kValue, 49}},
      {349525, 699050, {Percent::kValue, 50}},
      {699049, 699050, {Percent::kValue, 99}},
      {699050, 699050, {Percent::kDepleted, 0}},
      {5, 0, {Percent::kNone, 0}},
  };
  for (const Case& c : kCases) {
    f.today_traffic = c.today;
    f.day_inclusive = c.day_inclusive;
    EXPECT_EQ(DayInclusivePercent(f), c.want) << c.today;
  }
  common::Tariff tariff = common::DefaultTariff();  // 10 KB blocks
  EXPECT_EQ(BlockUsagePercent(tariff, 10240 + 5120), (Percent{Percent::kValue, 50}));
  tariff.block_index = 0;
  EXPECT_EQ(BlockUsagePercent(tariff, 5120).kind, Percent::kNone);
}

TEST_F(FiguresTest, WarningsRaiseOneBubbleWhenTheirThresholdIsPassed) {
  SetProfileText(1, "warning0", "1 10.000000 1");  // day: 10 MB
  SetProfileText(1, "warning3", "1 50.000000 0");  // month: half of the 20 MB
  SetProfileText(1, "warning4", "0 1.000000 1");   // disabled
  StartService();
  Send("GPRS", 9 * 1048576);
  Ticks(5);
  EXPECT_TRUE(notifier_.added.empty());
  Send("GPRS", 2 * 1048576);
  Ticks(5);
  ASSERT_EQ(notifier_.added.size(), 2u);
  EXPECT_EQ(notifier_.added[0].id, 20000u);  // day rules first
  EXPECT_EQ(notifier_.added[0].title, "Traffic warning");
  EXPECT_NE(notifier_.added[0].html.find("<p>Today's traffic exceeds 10MB.</p>"),
            std::string::npos);
  EXPECT_EQ(notifier_.added[1].id, 20003u);
  EXPECT_NE(notifier_.added[1].html.find("This month's traffic exceeds 50.00 % of inclusive data."),
            std::string::npos);
  EXPECT_NE(notifier_.added[1].html.find("name='cmd:10'"), std::string::npos);
  acc_->OnBubbleOk(20003);
  acc_->OnBubbleOk(20006);  // not a warning bubble: ignored
  acc_->OnBubbleOk(19999);
  EXPECT_EQ(notifier_.removed, std::vector<uint32_t>{20003});
  Send("GPRS", 1048576);
  Ticks(5);
  EXPECT_EQ(notifier_.added.size(), 2u);

  // A threshold lowered in the options fires silently at the reload.
  SetProfileText(1, "warning1", "1 1.000000 1");
  acc_->ReloadSettings();
  EXPECT_TRUE(acc_->warnings()[1].fired);
  Send("GPRS", 1);
  Ticks(5);
  EXPECT_EQ(notifier_.added.size(), 2u);
}

TEST_F(FiguresTest, ThresholdsPassedBeforeTheStartRaiseNoBubble) {
  SetProfileText(1, "warning0", "1 1.000000 2");  // 1 KB
  WriteHistory();
  StartService();
  EXPECT_TRUE(acc_->warnings()[0].fired);
  Send("GPRS", 10);
  Ticks(5);
  EXPECT_TRUE(notifier_.added.empty());
}

}  // namespace
}  // namespace service::testing

namespace service::testing {
namespace {

TEST_F(ServiceTest, DayBucketsAreLocalDaysAcrossDaylightSavingChanges) {
  // 27 October 2024 has 25 hours in Berlin; 31 March 2024 has 23.
  struct Case {
    platform::UtcSeconds record;
    platform::UtcSeconds now;
    int bucket;
  };
  const Case kCases[] = {
      {Local(2024, 10, 27, 0, 30), Local(2024, 10, 28, 12), 6},
      {Local(2024, 10, 26, 23, 30), Local(2024, 10, 28, 12), 5},
      {Local(2024, 10, 27, 23, 30), Local(2024, 10, 28, 12), 6},
      {Local(2024, 10, 28, 0, 0), Local(2024, 10, 28, 12), 7},
      {Local(2024, 3, 31, 0, 30), Local(2024, 4, 1, 12), 6},
      {Local(2024, 3, 30, 23, 30), Local(2024, 4, 1, 12), 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record);
    std::filesystem::remove_all(root_ / "fs");
    ASSERT_TRUE(history_->AppendRecord(1, {c.record, 1, 0}).ok());
    clock_.Set(c.now);
    StartService();
    acc_->ComputeFigures();
    EXPECT_EQ(acc_->stats().record_count(c.bucket), 1u);
  }
}

}  // namespace
}  // namespace service::testing
