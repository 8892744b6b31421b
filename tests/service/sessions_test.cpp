// Connections the platform lists, the sessions they make and their rounding, and connecting and
// disconnecting on request.
#include "tests/service/service_fixture.h"

namespace service::testing {
namespace {

using Names = std::vector<std::string>;

// The cellular list is split at semicolons, but a backslash-escaped semicolon stays part of the
// name. The trailing semicolon yields an empty third entry.
TEST_F(ServiceTest, PlatformListsMakeSessions) {
  StartService();
  SetCellular("GPRS;Work\\;Home;");
  acc_->RefreshConnections();
  EXPECT_EQ(acc_->active_connections(), (Names{"GPRS", "Work\\;Home", ""}));
  EXPECT_TRUE(acc_->connected());

  // A modem connection counts only once the driver announced its adapter.
  SetText(platform::kModemStateKey, platform::kStateDescriptions, "Dial");
  // The modem is listed with an adapter, but its name stays out of the active list until a report
  // announces that adapter.
  SetText(platform::kModemStateKey, platform::kStateAdapters, "USB Modem");
  acc_->RefreshConnections();
  EXPECT_FALSE(ListContains(acc_->active_connections(), "Dial"));
  common::TrafficReport announce = Report("USB Modem", 1);
  // An announcement report is marked by adapter_announcement = 1; its byte count is not what the
  // test checks here.
  announce.adapter_announcement = 1;
  acc_->OnTrafficReport(announce);
  acc_->RefreshConnections();
  EXPECT_TRUE(ListContains(acc_->active_connections(), "Dial"));

  // The same name in another letter case is still the current connection.
  SetCellular("gprs");
  // "gprs" still matches the current "GPRS" connection, so connected() stays true.
  acc_->RefreshConnections();
  EXPECT_TRUE(acc_->connected());
  SetCellular("");
  acc_->RefreshConnections();
  EXPECT_FALSE(acc_->connected());
  // With the cellular list empty, only the announced modem entry is left.
  EXPECT_EQ(acc_->active_connections(), (Names{"Dial"}));
}

TEST_F(ServiceTest, AModemSessionStartsAtItsAnnouncementAndEndsOnceRounded) {
  SetProfileText(1, "connectionentry", "Dial");
  // With 1 KB blocks, the 700 bytes received are rounded up at the end: 1024 - 700 = 324, added as
  // sent bytes.
  SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 1|1 KB blocks");
  StartService();
  struct Case {
    const char* adapter;    // listed with "Dial"
    const char* announced;  // the name the driver announces
  };
  // The driver may announce the connection's name or its adapter's.
  for (const Case& c : {Case{"ppp0", "ppp0"}, Case{"ppp1", "Dial"}}) {
    SCOPED_TRACE(c.announced);
    // Totals are cleared so that each case's rounding is counted from zero.
    acc_->cache().ClearAll();
    SetText(platform::kModemStateKey, platform::kStateAdapters, c.adapter);
    SetText(platform::kModemStateKey, platform::kStateDescriptions, "Dial");
    acc_->RefreshConnections();
    EXPECT_FALSE(acc_->connected()) << "listed, not yet announced";
    common::TrafficReport announce = Report(c.announced, 0);
    announce.adapter_announcement = 1;
    acc_->OnTrafficReport(announce);
    EXPECT_TRUE(acc_->connected()) << "announced after the listing";
    Send("Dial", 700);
    acc_->RefreshConnections();  // a change elsewhere: the session goes on
    EXPECT_EQ(Totals("Dial", "!current_session!").received_bytes, 700u);
    SetText(platform::kModemStateKey, platform::kStateDescriptions, "");
    SetText(platform::kModemStateKey, platform::kStateAdapters, "");
    acc_->RefreshConnections();
    // The second refresh, after the connection is gone, must not round the session a second time,
    // so the 324 below is added only once.
    acc_->RefreshConnections();
    EXPECT_FALSE(acc_->connected());
    EXPECT_EQ(Totals("Dial", "!rounded!").sent_bytes, 324u) << "rounded once";
    EXPECT_EQ(Totals("Dial", "!all!").received_bytes + Totals("Dial", "!all!").sent_bytes, 1024u);
  }
}

TEST_F(ServiceTest, FinishedSessionsAreRoundedUpToWholeBlocks) {
  network_.SetAccessPoint("P2", "p2.apn");
  // Rounding fills the last block: 1 byte of 10240 adds 10239, and an exact 3 * 10240 adds
  // nothing. P2 falls back to 102400, so 102400 - 1 = 102399. For the unknown connection, 10241
  // bytes fill two 10 KB blocks: 20480 - 10241 = 10239.
  SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 2|10 KB blocks");
  SetProfileText(2, "connectionentry", "P2");  // no tariff text: the 100 KB fallback
  SetProfileText(3, "connectionentry", "P3");
  SetProfileText(3, "currenttariff", "0 1.9 20 39.95 0 0 0 0|no rounding");
  StartService();
  struct Case {
    const char* name;
    const char* key;
    uint32_t bytes;
    uint32_t rounded;
  };
  const Case kCases[] = {
      {"GPRS", "internet.apn", 1, 10239},
      {"GPRS", "internet.apn", 3 * 10240, 0},
      {"P2", "p2.apn", 1, 102399},
      {"P3", "P3", 1, 0},
      {"Elsewhere", "Elsewhere", 10241, 10239},  // no profile: the built-in default, 10 KB
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes));
    acc_->cache().ClearAll();
    SetCellular(c.name);
    acc_->RefreshConnections();
    // Direction 1 counts as sent, so both the traffic and its rounding show in sent_bytes.
    Send(c.name, c.bytes, 1);
    SetCellular("");
    acc_->RefreshConnections();
    EXPECT_EQ(Totals(c.key, "!rounded!").sent_bytes, c.rounded);
    EXPECT_EQ(Totals(c.key, "!all!").sent_bytes, c.bytes + c.rounded);
  }
  // Once every session has ended and been rounded, the "session" value is left at zero.
  EXPECT_EQ(ProductDword("session"), 0u);
}

// The 100 bytes give a speed of 100, but the 10240 - 100 = 10140 bytes of rounding go into the
// totals only. The speed falls to 0.
TEST_F(ServiceTest, RoundingIsNotSpeed) {
  SetProfileText(1, "currenttariff", "0 1.9 20 39.95 0 0 0 2|10 KB blocks");
  SetCellular("GPRS");
  StartService();
  Ticks(1);
  Send("GPRS", 100);
  Ticks(1);
  EXPECT_EQ(acc_->speed().Current(), 100u);
  SetCellular("");
  acc_->RefreshConnections();
  Ticks(1);
  EXPECT_EQ(Totals("internet.apn", "!rounded!").sent_bytes, 10140u);
  EXPECT_EQ(acc_->speed().Current(), 0u);
}

TEST_F(ServiceTest, ConnectAsksTheConnectionManagerOnce) {
  StartService();
  acc_->ConnectOrDisconnect();
  ASSERT_EQ(network_.requests().size(), 1u);
  // The single request is compared field by field with the one the fake network recorded.
  platform::ConnectionRequest want{1,     15,    0x8000,
                                   false, false, std::string(platform::kInternetNetwork)};
  EXPECT_EQ(network_.requests()[0], want);
  platform::ConnectionHandle first = acc_->connection_handle();
  acc_->Connect();  // still waiting for the connection
  EXPECT_EQ(network_.requests().size(), 1u);
  // Only once the fake reports the handle as disconnected does Connect release it and ask again.
  network_.SetStatus(first, platform::kConnStatusDisconnected);
  acc_->Connect();
  EXPECT_EQ(network_.requests().size(), 2u);
  EXPECT_EQ(network_.releases(), std::vector<platform::ConnectionHandle>{first});
  // When a request fails, no handle is kept.
  network_.FailRequests(true);
  network_.SetStatus(acc_->connection_handle(), platform::kConnStatusDisconnected);
  acc_->Connect();
  EXPECT_EQ(acc_->connection_handle(), 0u);
}

TEST_F(ServiceTest, DisconnectHangsUpTheCurrentEntry) {
  SetCellular("GPRS");
  StartService();
  acc_->Connect();
  network_.FailDialUpEnumeration(true);
  // A failed enumeration means no entry is hung up.
  acc_->ConnectOrDisconnect();  // connected: disconnect; the enumeration fails
  EXPECT_TRUE(network_.hang_ups().empty());
  network_.FailDialUpEnumeration(false);
  // Both 9 and 11 match "GPRS" apart from letter case; only 9, the first one listed, is hung up.
  network_.SetDialUp({{5, "Other"}, {9, "gprs"}, {11, "GPRS"}});
  acc_->Disconnect();
  // The hang-up can come after Disconnect returns, so the test waits for it.
  ASSERT_TRUE(network_.WaitForHangUps(1, std::chrono::seconds(10)));
  EXPECT_EQ(network_.hang_ups(), std::vector<uint32_t>{9});
  EXPECT_EQ(network_.releases().size(), 1u);
  EXPECT_EQ(acc_->connection_handle(), 0u);
  EXPECT_EQ(network_.data_disconnects(), 0);
}

TEST_F(ServiceTest, PacketModeDisconnectsThroughThePlatformProgram) {
  // With both Ril values set to 1, the disconnect goes through the platform's data disconnect, and
  // the listed entry is not hung up.
  SetDword("Comm\\Cellular\\Ril", "Contexts", 1);
  SetDword("Comm\\Cellular\\Ril", "Packet", 1);
  network_.SetDialUp({{9, "GPRS"}});
  StartService();
  acc_->Disconnect();
  EXPECT_EQ(network_.data_disconnects(), 1);
  EXPECT_TRUE(network_.hang_ups().empty());
}

}  // namespace
}  // namespace service::testing
