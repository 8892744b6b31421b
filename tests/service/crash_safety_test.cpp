// What the counters must survive: a kill at any point of an hour flush, a history file that
// cannot be written for hours, values of the wrong type, records out of order or in the future,
// a restart on a later day or inside a session, and an hour of more than 4 GiB.
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/service/service_fixture.h"

namespace service::testing {
namespace {

using Records = std::vector<common::HistoryRecord>;
constexpr uint32_t kHour = 3600;
constexpr uint32_t kStartHour = ServiceTest::kStart - ServiceTest::kStart % kHour;  // 10:00 UTC

// Received and sent bytes of a profile: its records plus its pending pair.
struct Counted {
  uint64_t received = 0;
  uint64_t sent = 0;
};

class CrashSafetyTest : public ServiceTest {
 protected:
  Counted CountedOf(int profile) {
    Counted c;
    for (const auto& r : History(profile)) {
      c.received += r.received;
      c.sent += r.sent;
    }
    common::PendingPairNames names = common::PendingPairNamesOf(profile);
    c.received += ProductDword(names.received).value_or(0);
    c.sent += ProductDword(names.sent).value_or(0);
    return c;
  }
  void Reset() {
    StopService();
    faults_.Heal();
    (void)registry_.DeleteKey(platform::RegRoot::kLocalMachine, common::kProductKeyPath);
    std::filesystem::remove_all(root_ / "fs");
    clock_.Set(kStart);
    SetNoRounding();
  }
  // Sessions are not rounded, so that a restart adds nothing of its own.
  void SetNoRounding() { SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 0|plain"); }
  // The history file cannot be written; 1000 bytes of the 10:00 hour are counted, and the hour
  // closes at 11:00 and waits.
  void FirstHourWaitsForTheDisk() {
    SetProfileText(1, "filename", "\\blocked\\h.dat");
    BlockHistoryFolder(true);
    StartService();
    Send("GPRS", 1000);
    clock_.Set(kStartHour + kHour + 10);
    Ticks(5);
  }
  void BlockHistoryFolder(bool blocked) {
    std::filesystem::create_directories(root_ / "fs");
    if (blocked) {
      std::ofstream(root_ / "fs" / "blocked") << "x";
    } else {
      std::filesystem::remove(root_ / "fs" / "blocked");
    }
  }
};

TEST_F(CrashSafetyTest, AKillAtAnyStepOfTheFlushCountsEveryByteOnce) {
  // Each step of the flush writes one registry value (marker, "lastTime", the pair, the
  // marker's removal); the append lies between the first and the second. A kill after `allowed`
  // writes leaves exactly what a killed service leaves.
  for (int allowed = 0; allowed <= 6; ++allowed) {
    SCOPED_TRACE(allowed);
    Reset();
    StartService();
    Send("GPRS", 3000);
    Send("GPRS", 700, 1);
    Ticks(5);           // saved
    Send("GPRS", 100);  // not saved yet
    clock_.Set(kStartHour + kHour + 10);
    faults_.AllowWrites(allowed);
    acc_->FlushHour();
    StopService();  // killed: nothing more is written
    faults_.Heal();
    StartService();
    Ticks(5);
    Counted c = CountedOf(1);
    // Without the marker nothing was appended, and the 100 unsaved bytes went with the kill.
    EXPECT_EQ(c.received, allowed == 0 ? 3000u : 3100u);
    EXPECT_EQ(c.sent, 700u);
    Records records = History(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, kStartHour);
    EXPECT_FALSE(
        registry_.GetValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath, "flushing")
            .ok());
  }
}

TEST_F(CrashSafetyTest, AFailedOrMalformedMarkerLosesNothing) {
  // The append failed and the service was killed before it cleared the marker: the marker's
  // record (newer than the last save) is the pending hour.
  SetNoRounding();
  SetProfileText(1, "filename", "\\blocked\\h.dat");
  BlockHistoryFolder(true);
  StartService();
  Send("GPRS", 3000);
  Ticks(5);
  Send("GPRS", 100);
  clock_.Set(kStartHour + kHour + 10);
  faults_.AllowWrites(1);  // the marker, then the kill
  acc_->FlushHour();
  StopService();
  faults_.Heal();
  EXPECT_EQ(ProductDword("received"), 3000u);
  BlockHistoryFolder(false);
  StartService();
  EXPECT_EQ(History(1), (Records{{kStartHour, 3100, 0}}));
  EXPECT_EQ(ProductDword("received"), 0u);

  // A marker that says nothing sensible is dropped and the pair is kept.
  StopService();
  SetText(common::kProductKeyPath, "flushing", "1 2 three");
  SetDword(common::kProductKeyPath, "received", 55);
  StartService();
  EXPECT_EQ(Totals("internet.apn", "!all!").received_bytes, 55u);
  EXPECT_FALSE(
      registry_.GetValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath, "flushing")
          .ok());
}

TEST_F(CrashSafetyTest, RegistryWritesFailingForAWhileLoseAndRepeatNothing) {
  struct Case {
    const char* what;
    int allowed;  // writes that go through once the registry fails
  };
  const Case kCases[] = {{"no write at all: nothing is appended", 0},
                         {"the marker only: appended, the rest waits", 1},
                         {"up to the pair: the marker stays", 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    StartService();
    Send("GPRS", 1000);
    Ticks(5);
    Send("GPRS", 500);
    clock_.Set(kStartHour + kHour + 10);
    faults_.AllowWrites(c.allowed);
    Ticks(5);  // the hour's flush
    Send("GPRS", 20);
    Ticks(5);  // still failing
    faults_.Heal();
    Ticks(5);  // caught up
    EXPECT_EQ(History(1), (Records{{kStartHour, 1500, 0}}));
    EXPECT_EQ(ProductDword("received"), 20u);
    EXPECT_EQ(ProductDword("lastTime"), kStartHour + kHour);
    EXPECT_FALSE(
        registry_.GetValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath, "flushing")
            .ok());
    StopService();
    StartService();
    EXPECT_EQ(CountedOf(1).received, 1520u);
    EXPECT_EQ(History(1).size(), 1u);
  }
}

TEST_F(CrashSafetyTest, WhileTheHistoryCannotBeWrittenEachHourKeepsItsOwnRecord) {
  FirstHourWaitsForTheDisk();
  EXPECT_GE(host_.quit_requests, 1);
  Send("GPRS", 2000);
  clock_.Set(kStartHour + 2 * kHour + 10);
  Ticks(5);
  ASSERT_EQ(acc_->unwritten().size(), 2u);
  // Both hours are in the pending pair, so a reset in the meantime loses nothing.
  EXPECT_EQ(ProductDword("received"), 3000u);
  EXPECT_EQ(ProductDword("lastTime"), kStartHour + 2 * kHour);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 3000u);
  Send("GPRS", 4);
  BlockHistoryFolder(false);
  clock_.Set(kStartHour + 3 * kHour + 10);
  Ticks(5);
  EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0},
                                 {kStartHour + kHour, 2000, 0},
                                 {kStartHour + 2 * kHour, 4, 0}}));
  EXPECT_TRUE(acc_->unwritten().empty());
  EXPECT_EQ(ProductDword("received"), 0u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 3004u);
}

TEST_F(CrashSafetyTest, HoursHeldBackByAFullDiskKeepTheirRecordsThroughAKill) {
  // Hours 10:00 and 11:00 cannot be written, the service is killed in the 12:00 hour and started
  // again: each hour still gets its own record with its own time once the disk takes them.
  SetNoRounding();
  FirstHourWaitsForTheDisk();
  Send("GPRS", 2000);
  clock_.Set(kStartHour + 2 * kHour + 10);
  Ticks(5);
  Send("GPRS", 30);
  Ticks(5);
  StopService();
  StartService();
  EXPECT_EQ(acc_->unwritten().size(), 2u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 3030u);
  BlockHistoryFolder(false);
  Ticks(5);
  EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0}, {kStartHour + kHour, 2000, 0}}));
  EXPECT_EQ(ProductDword("received"), 30u);
  clock_.Set(kStartHour + 3 * kHour + 10);
  Ticks(5);
  EXPECT_EQ(History(1).back(), (common::HistoryRecord{kStartHour + 2 * kHour, 30, 0}));
  EXPECT_FALSE(
      registry_.GetValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath, "unwritten")
          .ok());
}

TEST_F(CrashSafetyTest, AKillAtAnyStepOfAFlushOnAFullDiskKeepsEachHourApart) {
  // The 10:00 hour waits; at 12:00 its retry and the close of the 11:00 hour are cut off after
  // `allowed` registry writes, and the service is killed there.
  for (int allowed = 0; allowed <= 9; ++allowed) {
    SCOPED_TRACE(allowed);
    Reset();
    FirstHourWaitsForTheDisk();
    Send("GPRS", 2000, 1);
    Ticks(5);
    clock_.Set(kStartHour + 2 * kHour + 10);
    faults_.AllowWrites(allowed);
    acc_->FlushHour();
    StopService();
    faults_.Heal();
    BlockHistoryFolder(false);
    StartService();
    EXPECT_EQ(History(1), (Records{{kStartHour, 1000, 0}, {kStartHour + kHour, 0, 2000}}));
    EXPECT_EQ(ProductDword("received"), 0u);
    EXPECT_EQ(ProductDword("sent"), 0u);
    EXPECT_EQ(ProductDword("lastTime"), kStartHour + 2 * kHour);
  }
}

TEST_F(CrashSafetyTest, ValuesOfTheWrongTypeKeepTheirBytes) {
  struct Case {
    const char* what;
    bool last_time_text;
    const char* last_time;  // as text, when last_time_text
    const char* received;   // as text; nullptr: a DWORD 100000
    uint32_t want_received;
    uint32_t want_last_time;
  };
  const Case kCases[] = {
      {"lastTime is garbage text", true, "yesterday", nullptr, 100000, kStartHour},
      {"lastTime is a number as text", true, "1715760000", nullptr, 100000, 1715760000},
      {"received is a number as text", false, nullptr, " 1234 ", 1234, kStartHour - kHour},
      {"received as text ends in a line break", false, nullptr, "600000\n", 600000,
       kStartHour - kHour},
      {"received as text in tabs and CR LF", false, nullptr, "\t600000\r\n", 600000,
       kStartHour - kHour},
      {"received is garbage text", false, nullptr, "lots", 0, kStartHour - kHour},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    if (c.last_time_text) {
      SetText(common::kProductKeyPath, "lastTime", c.last_time);
    } else {
      SetDword(common::kProductKeyPath, "lastTime", kStartHour - kHour);
    }
    if (c.received) {
      SetText(common::kProductKeyPath, "received", c.received);
    } else {
      SetDword(common::kProductKeyPath, "received", 100000);
    }
    SetDword(common::kProductKeyPath, "sent", 7);
    SetDword(common::kProductKeyPath, "received2", 5);
    clock_.Set(kStart);
    StartService();
    EXPECT_EQ(CountedOf(1).received, c.want_received);
    EXPECT_EQ(CountedOf(1).sent, 7u);
    EXPECT_EQ(ProductDword("received2"), 5u);  // not a first start: the others stay
    // The values are DWORDs again, as the other programs read them.
    EXPECT_TRUE(ProductDword("lastTime").has_value());
    EXPECT_TRUE(ProductDword("received").has_value());
    if (History(1).empty()) {
      EXPECT_EQ(ProductDword("lastTime"), c.want_last_time);
    }
  }
}

TEST_F(CrashSafetyTest, RecordsCountInTheirOwnDayWhateverStandsBeforeThem) {
  // 40 days ahead (the clock was set forward and back), bytes that are no records, and a record
  // older than the one before it.
  const uint32_t kFuture = Local(2024, 6, 24, 10);
  std::filesystem::create_directories(root_ / "fs" / "Program Files" / "Tallyband");
  {
    std::ofstream garbage(HostPath("\\Program Files\\Tallyband\\Tallyband.dat"), std::ios::binary);
    std::mt19937 random(7);
    for (int i = 0; i < 120; ++i) garbage.put(static_cast<char>(random()));
  }
  const Records kRecords = {{Local(2024, 5, 14, 20), 3000, 0},
                            {kFuture, 999999, 0},
                            {Local(2024, 5, 15, 8), 4000, 0},
                            {Local(2024, 5, 13, 9), 500, 0},
                            {Local(2024, 5, 15, 9), 0, 100}};
  for (const auto& r : kRecords) ASSERT_TRUE(history_->AppendRecord(1, r).ok());
  StartService();
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 4100u);
  EXPECT_EQ(acc_->stats().bucket(6).Bytes(), 3000u);
  EXPECT_EQ(acc_->stats().bucket(5).Bytes(), 500u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodMonth).traffic, 7600u);
  EXPECT_EQ(acc_->stats().record_count(7), 2u);
}

TEST_F(CrashSafetyTest, YesterdaysPendingHourIsNotCountedAsToday) {
  SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 2|10 KB");
  clock_.Set(Local(2024, 5, 15, 20, 10));
  StartService();
  Send("GPRS", 50000);
  Ticks(5);
  StopService();
  clock_.Set(Local(2024, 5, 16, 8, 0));  // the phone was off overnight
  StartService();
  const uint32_t kRounded = 51200;  // the session it closes, rounded to 10 KB blocks
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 0u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodWeek).traffic, kRounded);
  EXPECT_EQ(acc_->stats().bucket(6).Bytes(), kRounded);
  EXPECT_EQ(History(1), (Records{{Local(2024, 5, 15, 20), 50000, kRounded - 50000}}));
  Ticks(5);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 0u);
  Send("GPRS", 10);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodDay).traffic, 10u);
}

TEST_F(CrashSafetyTest, ARestartInsideASessionWhoseConnectionIsUpContinuesIt) {
  SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 2|10 KB");
  SetCellular("GPRS");
  StartService();
  Send("GPRS", 1500);
  Ticks(5);
  StopService();  // killed; the connection stays up
  clock_.Advance(60);
  StartService();
  EXPECT_EQ(Totals("internet.apn", "!rounded!"), TrafficTotals{});
  EXPECT_EQ(Totals("internet.apn", "!all!").received_bytes, 1500u);
  EXPECT_EQ(acc_->ComputePeriod(kPeriodSession).traffic, 1500u);
  EXPECT_EQ(ProductDword("session"), 1500u);
  // The session really ends later: then it is rounded, once.
  Send("GPRS", 100);
  SetCellular("");
  acc_->RefreshConnections();
  EXPECT_EQ(Totals("internet.apn", "!rounded!").sent_bytes, 10240u - 1600u);
}

TEST_F(CrashSafetyTest, AnHourOfMoreThan4GiBBecomesTwoRecords) {
  StartService();
  for (int i = 0; i < 5; ++i) Send("GPRS", 1000000000);
  Send("GPRS", 300000000, 1);
  clock_.Set(kStartHour + kHour + 10);
  Ticks(5);
  Records records = History(1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(uint64_t{records[0].received} + records[1].received, 5000000000u);
  EXPECT_EQ(uint64_t{records[0].sent} + records[1].sent, 300000000u);
  EXPECT_EQ(records[0].time, kStartHour);
  EXPECT_EQ(records[1].time, kStartHour);
}

}  // namespace
}  // namespace service::testing
