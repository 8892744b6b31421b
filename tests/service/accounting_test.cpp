// Start-up, report attribution, the timer's five-second check and the automatic profile switch.
#include <filesystem>

#include "platform/linux/registry/sqlite_registry.h"
#include "tests/service/service_fixture.h"

namespace service::testing {
namespace {

constexpr uint32_t kHour = 3600;

TEST_F(ServiceTest, FirstStartCreatesTheDefaults) {
  StartService();
  struct Case {
    std::string path;
    const char* name;
    uint32_t want;
  };
  const std::string product(common::kProductKeyPath);
  const std::string p1 = common::ProfileKeyPath(1);
  const Case kCases[] = {
      {product, "activeprofileid", 1},
      {product, "autoprofile", 0},
      {p1, "countingenabled", 1},
      {p1, "paymentday", 1},
      {product, "lastTime", kStart - kStart % kHour},
      {product, "received", 0},
      {product, "sent", 0},
      {product, "received2", 0},
      {product, "sent5", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dword(c.path, c.name), c.want);
  }
  auto entry = registry_.GetValue(platform::RegRoot::kLocalMachine, p1, "connectionentry");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->text, "GPRS");
  EXPECT_EQ(acc_->current_key(), "internet.apn");
  EXPECT_FALSE(std::filesystem::exists(HostPath(history_->HistoryFilePath(1))));
}

TEST_F(ServiceTest, ReportsAreCountedUnderTheAccessPointOfTheirConnection) {
  host_.programs[7] = "\\Windows\\iexplore.exe";
  StartService();
  acc_->OnTrafficReport(Report("GPRS", 100, 0, 7));
  acc_->OnTrafficReport(Report("gprs", 40, 1, 0));
  common::TrafficReport two = Report("GPRS", 10, 2, 7);  // direction 2: received
  two.second_name = "Other";
  two.second_bytes = 5;  // always sent, though the first part was received
  acc_->OnTrafficReport(two);
  common::TrafficReport adapter = Report("USB Modem", 1);
  adapter.adapter_announcement = 1;
  acc_->OnTrafficReport(adapter);
  acc_->OnTrafficReport(Report("", 1000));  // no name, no key: not counted

  EXPECT_EQ(Totals("internet.apn", "\\WINDOWS\\IEXPLORE.EXE"), (TrafficTotals{110, 0, 2, 0}));
  EXPECT_EQ(Totals("internet.apn", "!system!"), (TrafficTotals{0, 40, 0, 1}));
  EXPECT_EQ(Totals("internet.apn", "!all!"), (TrafficTotals{110, 40, 2, 1}));
  EXPECT_EQ(Totals("Other", "!all!"), (TrafficTotals{0, 5, 0, 1}));
  EXPECT_EQ(Totals("GPRS", "!all!"), TrafficTotals{});
  EXPECT_EQ(acc_->known_adapters(), std::vector<std::string>{"USB Modem"});
  EXPECT_TRUE(acc_->IsDirty("internet.apn"));
  EXPECT_TRUE(acc_->IsDirty("other"));
  EXPECT_EQ(acc_->cache().Keys().size(), 3u);  // internet.apn, Other, USB Modem
}

TEST_F(ServiceTest, PacketModeOfTheRadioCountsUnderTheReportedName) {
  struct Case {
    std::optional<uint32_t> contexts, packet;
    bool want;
  };
  const Case kCases[] = {
      {1, 1, true}, {3, 1, true}, {0, 1, false}, {1, 2, false}, {std::nullopt, 1, false},
  };
  for (const Case& c : kCases) {
    (void)registry_.DeleteKey(platform::RegRoot::kLocalMachine, "Comm\\Cellular\\Ril");
    if (c.contexts) SetDword("Comm\\Cellular\\Ril", "Contexts", *c.contexts);
    if (c.packet) SetDword("Comm\\Cellular\\Ril", "Packet", *c.packet);
    StartService();
    Send("GPRS", 10);
    EXPECT_EQ(acc_->ril_packet_mode(), c.want);
    EXPECT_EQ(Totals(c.want ? "GPRS" : "internet.apn", "!all!").received_bytes, 10u);
  }
}

TEST_F(ServiceTest, FiveSecondCheckSavesThePendingHourAndNoticesQuiet) {
  StartService();
  Ticks(4);
  EXPECT_EQ(host_.quiet_notices, 0);  // the first check comes on the fifth tick
  Ticks(1);
  EXPECT_EQ(host_.quiet_notices, 1);
  Send("GPRS", 3000);
  Send("GPRS", 700, 1);
  Ticks(5);
  EXPECT_EQ(host_.quiet_notices, 1);
  EXPECT_EQ(ProductDword("received"), 3000u);
  EXPECT_EQ(ProductDword("sent"), 700u);
  EXPECT_EQ(ProductDword("session"), 3700u);
  EXPECT_FALSE(acc_->IsDirty("internet.apn"));
  EXPECT_TRUE(acc_->data_flowing());
  Ticks(5);
  EXPECT_EQ(host_.quiet_notices, 2);
  EXPECT_FALSE(acc_->data_flowing());
}

// What a save costs the flash disk: the pair and the session go in one write, with no flush of
// their own (a commit survives a killed process); it wrote each value apart and flushed after.
TEST_F(ServiceTest, AFiveSecondSaveIsOneWriteWithoutAFlush) {
  StartService();
  Ticks(5);
  Send("GPRS", 3000);
  Send("GPRS", 700, 1);
  faults_.AllowWrites(1);
  faults_.FailFlushes(platform::ErrorCode::kIoError);
  Ticks(5);
  EXPECT_EQ(faults_.injected_failures(), 0) << "one write, no flush";
  EXPECT_EQ(ProductDword("received"), 3000u);
  EXPECT_EQ(ProductDword("sent"), 700u);
  EXPECT_EQ(ProductDword("session"), 3700u);
  // The end makes them durable.
  faults_.Heal();
  faults_.FailFlushes(platform::ErrorCode::kIoError);
  Send("GPRS", 1);
  acc_->SaveCounters(true);
  EXPECT_EQ(faults_.injected_failures(), 1) << "flushed at the end";
}

// And on the device's registry, that write is one page: the pair and "session" live side by
// side from the first start on, though other programs make values of the product key before the
// first traffic ("session" was made by the first save, on a page of its own: two pages a save).
TEST_F(ServiceTest, AFiveSecondSaveRewritesOnePageOfTheRegistry) {
  const std::string file = (root_ / "registry.db").string();
  auto registry = platform::linux_backend::SqliteRegistry::Open(file);
  ASSERT_TRUE(registry.ok()) << registry.status().ToString();
  acc_ = std::make_unique<Accounting>(AccountingDeps{clock_, *zone_, locale_, **registry, network_,
                                                     *history_, texts_, notifier_, host_});
  acc_->Start();
  common::SettingsKey product = common::ProductKey(**registry);
  for (int i = 0; i < 40; ++i) product.WriteText("setting" + std::to_string(i), "a setting's text");
  auto log_size = [&] { return std::filesystem::file_size(file + "-wal"); };
  Send("GPRS", 3000);
  Ticks(5);
  for (int save = 0; save < 3; ++save) {
    const auto before = log_size();
    Send("GPRS", 1000 + save);
    Ticks(5);
    EXPECT_EQ(log_size() - before, 24u + 1024u) << "save " << save << ": one log frame";
  }
}

TEST_F(ServiceTest, AutomaticSwitchTakesTheFirstCountingProfileOfTheConnection) {
  network_.SetAccessPoint("Work", "work.apn");
  SetDword(common::kProductKeyPath, "autoprofile", 1);
  for (int n = 1; n <= 3; ++n) {
    SetProfileText(n, "filename", "\\Data\\p" + std::to_string(n) + ".dat");
  }
  SetProfileText(2, "connectionentry", "Work");
  SetProfileDword(2, "countingenabled", 0);  // never chosen
  SetProfileText(3, "connectionentry", "work");
  StartService();
  Send("GPRS", 1000);
  Send("Nowhere", 10);  // no profile uses it: nothing changes
  EXPECT_EQ(ProductDword("activeprofileid"), 1u);
  Send("WORK", 500);

  const uint32_t hour = kStart - kStart % kHour;
  EXPECT_EQ(ProductDword("activeprofileid"), 3u);
  EXPECT_EQ(acc_->current_key(), "work.apn");
  EXPECT_EQ(History(1), (std::vector<common::HistoryRecord>{{hour, 1000, 0}}));
  EXPECT_EQ(History(3), (std::vector<common::HistoryRecord>{{hour, 500, 0}}));
  EXPECT_EQ(History(2), History(3));  // same connection: the hour goes to both profiles
  EXPECT_TRUE(acc_->cache().Keys().empty());
  Send("Work", 20);
  EXPECT_EQ(Totals("work.apn", "!all!").received_bytes, 20u);
}

TEST_F(ServiceTest, WithoutTheSwitchOtherConnectionsGoToTheirOwnProfiles) {
  network_.SetAccessPoint("Work", "work.apn");
  SetProfileText(2, "connectionentry", "Work");
  SetProfileText(2, "filename", "\\Data\\p2.dat");
  StartService();
  Send("Work", 500);
  Ticks(5);
  EXPECT_EQ(ProductDword("activeprofileid"), 1u);
  EXPECT_EQ(ProductDword("received2"), 500u);
  clock_.Advance(kHour);
  Ticks(5);
  ASSERT_EQ(History(2).size(), 1u);
  EXPECT_EQ(History(2)[0].received, 500u);
  EXPECT_EQ(ProductDword("received2"), 0u);
}

}  // namespace
}  // namespace service::testing

namespace service::testing {
namespace {

TEST_F(ServiceTest, GarbageSettingsActAsTheirDefaults) {
  SetDword(common::kProductKeyPath, "activeprofileid", 77);
  SetText(common::kProductKeyPath, "lastTime", "yesterday");
  SetText(common::kProductKeyPath, "autoprofile", "yes");
  SetDword(common::ProfileKeyPath(1), "connectionentry", 5);
  SetText(common::ProfileKeyPath(1), "paymentday", "the first");
  SetDword(common::ProfileKeyPath(1), "countingenabled", 0xFFFFFFFF);
  SetText(common::ProfileKeyPath(1), "currenttariff", "cheap|");
  SetText(common::ProfileKeyPath(1), "warning0", "1 x");
  SetText(platform::kCellularStateKey, platform::kStateDescriptions, "");
  SetDword(platform::kModemStateKey, platform::kStateDescriptions, 3);
  StartService();
  EXPECT_EQ(acc_->entry_name(), "GPRS");
  EXPECT_EQ(acc_->payment_day(), 1);
  EXPECT_EQ(acc_->tariff().block_index, 3);  // the fallback of an unreadable tariff
  EXPECT_EQ(acc_->warnings()[0].enabled, 0);
  EXPECT_EQ(ProductDword("lastTime"), kStart - kStart % 3600);
  Send("GPRS", 10);
  Ticks(5);
  EXPECT_EQ(ProductDword("received"), 10u);
}

}  // namespace
}  // namespace service::testing
