// The connection facilities over a device: the connection manager's delayed connection (by the
// clock and by the requester's event loop), dial-up enumeration and hang-up, data disconnect,
// the provisioning answer, and the live links' state.
#include "platform/linux/network/linux_network.h"

#include <gtest/gtest.h>

#include "platform/linux/windows/linux_event_loop.h"
#include "platform/testing/fake_processes.h"
#include "tests/network/network_fixture.h"

namespace tb_test {
namespace {

using platform::ConnectionRequest;
using platform::DialUpConnection;
using platform::ErrorCode;
using platform::RegRoot;
using platform::linux_backend::LinuxNetwork;

// What the service sends: the Internet, every proxy kind, user-interactive.
ConnectionRequest InternetRequest() {
  ConnectionRequest r;
  r.params = 1;
  r.flags = 15;
  r.priority = 0x8000;
  // The Internet network is the only destination these tests expect to be met.
  r.destination = std::string(platform::kInternetNetwork);
  return r;
}

// The service's query for an entry's access point, blanks and TABs as it sends them.
std::string AccessPointQuery(const std::string& entry) {
  // entry is inserted without escaping, so a name holding a double quote breaks the document's
  // quoting, as the last provisioning check uses.
  return "<wap-provisioningdoc>    <characteristic type=\"CM_GPRSEntries\"> \t\t<characteristic "
         "type=\"" +
         entry +
         "\"> \t\t\t<characteristic type=\"DevSpecificCellular\"> \t\t\t\t"
         "<parm-query name=\"GPRSInfoAccessPointName\" /> \t\t\t</characteristic> \t\t"
         "</characteristic> \t</characteristic> </wap-provisioningdoc> ";
}

// How the service takes the access point out of the answer.
std::string ExtractAccessPoint(const std::string& answer) {
  // Takes the text between the marker and the next double quote, at most 99 characters, or an
  // empty string when the marker is missing. With no closing quote, find gives npos and the length
  // is capped at 99.
  const std::string marker = "<parm name=\"GPRSInfoAccessPointName\" value=\"";
  size_t at = answer.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  return answer.substr(at, std::min<size_t>(answer.find('"', at) - at, 99));
}

class LinuxNetworkTest : public NetworkDeviceTest {
 protected:
  // Wires the network to the fixture's registry, clock and fake process starter. The profile
  // lambda rereads root_'s profile whenever the network calls it, and settings changed after Make
  // are seen below. loop may be null, and delay is the connect delay in milliseconds.
  std::unique_ptr<LinuxNetwork> Make(platform::EventLoop* loop = nullptr, uint32_t delay = 1000) {
    LinuxNetwork::Deps deps;
    deps.registry = registry_.get();
    deps.clock = &clock_;
    deps.processes = &processes_;
    deps.run_dir = root_->RunDir();
    deps.load_profile = [this] { return root_->LoadProfile(); };
    deps.loop = loop;
    deps.connect_delay_ms = delay;
    return std::make_unique<LinuxNetwork>(std::move(deps));
  }
  // On failure the error is recorded and 0xFFFF returned.
  uint32_t Status(LinuxNetwork& net, platform::ConnectionHandle h) {
    auto s = net.ConnectionStatus(h);
    EXPECT_TRUE(s.ok()) << s.status().ToString();
    return s.value_or(0xFFFF);
  }

  platform::testing::FakeProcesses processes_;
};

TEST_F(LinuxNetworkTest, RequestConnectsTheInternetEntryAfterTheDelay) {
  auto net = Make();
  auto h = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(h.ok()) << h.status().ToString();
  // The default profile's Internet entry is GPRS. Nothing is written to the cellular state until
  // the delay passes.
  EXPECT_EQ(Status(*net, *h), platform::kConnStatusWaitingConnection);
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "<missing>");
  // 999 ms after the request it still waits; the next millisecond completes the 1000 ms delay.
  clock_.Advance(0, 999);
  EXPECT_EQ(Status(*net, *h), platform::kConnStatusWaitingConnection);
  clock_.Advance(0, 1);
  EXPECT_EQ(Status(*net, *h), platform::kConnStatusConnected);
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS");

  // Up already: a second request is connected at once; releasing keeps the link up.
  auto again = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(Status(*net, *again), platform::kConnStatusConnected);
  EXPECT_TRUE(net->ReleaseConnection(*h).ok());
  // A released handle is gone: both its status and a second release give kNotFound.
  EXPECT_EQ(net->ConnectionStatus(*h).code(), ErrorCode::kNotFound);
  EXPECT_EQ(net->ReleaseConnection(*h).code(), ErrorCode::kNotFound);
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS");
}

TEST_F(LinuxNetworkTest, RequestsThatCannotBeMetOrAreWithdrawn) {
  auto net = Make();
  ConnectionRequest other = InternetRequest();
  // Any destination other than the Internet network is refused as unavailable.
  other.destination = "{00000000-0000-0000-0000-000000000001}";
  EXPECT_EQ(net->RequestConnection(other).code(), ErrorCode::kUnavailable);

  // Released before it came true: nothing comes up later.
  auto h = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(net->ReleaseConnection(*h).ok());
  // Well past the delay, the released request has left no connection up.
  clock_.Advance(5);
  auto dialup = net->EnumerateDialUp(100);
  ASSERT_TRUE(dialup.ok());
  EXPECT_TRUE(dialup->empty());

  // A profile the device cannot read refuses the request with the reason.
  SetConnections("[1, 2]");
  // The connection settings are now an array, and the request reads the profile again. It is
  // refused with a message naming the connections.
  auto broken = net->RequestConnection(InternetRequest());
  EXPECT_EQ(broken.code(), ErrorCode::kUnavailable);
  EXPECT_NE(broken.status().message().find("connections"), std::string::npos);
}

TEST_F(LinuxNetworkTest, TheMarkedInternetEntryComesUpAsItsKind) {
  SetConnections(
      R"({"GPRS": {}, "Office": {"kind": "modem", "adapter": "ppp0", "internet": true}})");
  // The entry marked internet is used instead of GPRS and comes up in the modem lists with its
  // adapter.
  auto net = Make();
  auto h = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(h.ok());
  clock_.Advance(1);
  EXPECT_EQ(Status(*net, *h), platform::kConnStatusConnected);
  EXPECT_EQ(Text(platform::kModemStateKey, "descriptions"), "Office");
  EXPECT_EQ(Text(platform::kModemStateKey, "adapters"), "ppp0");
}

TEST_F(LinuxNetworkTest, TheRequestersLoopCompletesItWithoutAnyoneLooking) {
  platform::linux_backend::LinuxEventLoop loop;
  // A 20 ms delay, driven only by the loop's timer.
  auto net = Make(&loop, 20);
  auto h = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(h.ok());
  // The manual clock stands still: only the loop's timer can bring it up.
  platform::linux_backend::ConnectionState state(*other_, root_->RunDir());
  // The state is read through other_, a separate registry connection.
  EXPECT_TRUE(
      loop.RunUntil([&] { return state.Find("GPRS")->has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(Status(*net, *h), platform::kConnStatusConnected);
}

TEST_F(LinuxNetworkTest, APendingTimerOutlivingItsNetworkDoesNothing) {
  platform::linux_backend::LinuxEventLoop loop;
  auto net = Make(&loop, 1);
  ASSERT_TRUE(net->RequestConnection(InternetRequest()).ok());
  // The network is destroyed while its 1 ms timer is still pending. The 30 ms timer lets the loop
  // run past that moment, and the cellular state must stay unwritten.
  net.reset();
  bool later = false;
  loop.StartTimer(30, false, [&] { later = true; });
  EXPECT_TRUE(loop.RunUntil([&] { return later; }, std::chrono::seconds(20)));
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "<missing>");
}

TEST_F(LinuxNetworkTest, DialUpEnumerationAndHangUp) {
  SetConnections(R"({"GPRS": {}, "Office": {"kind": "modem"}})");
  // Both connections are up before the network exists. The request below is met by the GPRS link
  // already up.
  platform::linux_backend::ConnectionState state(*other_, root_->RunDir());
  ASSERT_TRUE(state.Up("GPRS", platform::linux_backend::ConnectionKind::kCellular, "").ok());
  ASSERT_TRUE(state.Up("Office", platform::linux_backend::ConnectionKind::kModem, "").ok());
  auto net = Make();
  auto cm = net->RequestConnection(InternetRequest());
  ASSERT_TRUE(cm.ok());
  // Returns up to 100 entries in the state's order. Handles are distinct and nonzero, and they
  // stay the same while the links stay up.
  auto all = net->EnumerateDialUp(100);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].entry_name, "GPRS");
  EXPECT_EQ((*all)[1].entry_name, "Office");
  EXPECT_NE((*all)[0].handle, (*all)[1].handle);
  EXPECT_NE((*all)[0].handle, 0u);
  EXPECT_EQ(*net->EnumerateDialUp(100), *all);  // handles stay while up
  // A limit of 1 returns a single entry.
  EXPECT_EQ(net->EnumerateDialUp(1)->size(), 1u);

  // Hanging up GPRS leaves only Office, disconnects the request GPRS served, and makes the handle
  // unknown.
  ASSERT_TRUE(net->HangUp((*all)[0].handle).ok());
  EXPECT_EQ(*net->EnumerateDialUp(100), std::vector<DialUpConnection>{(*all)[1]});
  EXPECT_EQ(Status(*net, *cm), platform::kConnStatusDisconnected);
  EXPECT_EQ(net->HangUp((*all)[0].handle).code(), ErrorCode::kNotFound);
}

TEST_F(LinuxNetworkTest, DataDisconnectStartsTheProgramAndDropsCellular) {
  platform::linux_backend::ConnectionState state(*other_, root_->RunDir());
  ASSERT_TRUE(state.Up("GPRS", platform::linux_backend::ConnectionKind::kCellular, "").ok());
  ASSERT_TRUE(state.Up("Office", platform::linux_backend::ConnectionKind::kModem, "").ok());
  auto net = Make();

  // While starts fail, StartDataDisconnect returns the start's error and leaves the links up.
  processes_.FailStarts(platform::Status::NotFound("no such program"));
  EXPECT_EQ(net->StartDataDisconnect().code(), ErrorCode::kNotFound);
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS");  // nothing happened

  processes_.FailStarts(platform::Status::Ok());
  ASSERT_TRUE(net->StartDataDisconnect().ok());
  auto starts = processes_.starts();
  // Two starts are recorded for the two calls. The second is the disconnect program, with an empty
  // command line.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].program, "\\Windows\\DataDisconnect.exe");
  EXPECT_EQ(starts[1].command_line, "");
  // Only cellular links are dropped: the cellular list is now empty, while the modem list keeps
  // Office.
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "");
  EXPECT_EQ(Text(platform::kModemStateKey, "descriptions"), "Office");
}

TEST_F(LinuxNetworkTest, ProvisioningAnswersTheAccessPoint) {
  SetConnections(R"({"GPRS": {"access_point": "internet.example"}, "Bare": {},
                     "Odd": {"access_point": "a&b\"c"}})");
  auto net = Make();
  // The entry is found without regard to case.
  auto answer = net->ProcessConfiguration(AccessPointQuery("gprs"), 1);
  ASSERT_TRUE(answer.ok()) << answer.status().ToString();
  EXPECT_NE(answer->find("<parm name=\"GPRSInfoAccessPointName\" value=\"internet.example\"/>"),
            std::string::npos)
      << *answer;
  EXPECT_NE(answer->find("<characteristic type=\"gprs\">"), std::string::npos);  // as asked
  EXPECT_EQ(ExtractAccessPoint(*answer), "internet.example");

  // An entry without an access point answers without one: its key is its name.
  auto bare = net->ProcessConfiguration(AccessPointQuery("Bare"), 1);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->find("GPRSInfoAccessPointName"), std::string::npos) << *bare;
  // The access point is escaped for XML: & and " become &amp; and &quot;.
  EXPECT_EQ(ExtractAccessPoint(*net->ProcessConfiguration(AccessPointQuery("Odd"), 1)),
            "a&amp;b&quot;c");

  // An entry missing from the profile gives kNotFound. A second argument of 2 and malformed or
  // incomplete documents give kInvalidArgument.
  EXPECT_EQ(net->ProcessConfiguration(AccessPointQuery("Nowhere"), 1).code(), ErrorCode::kNotFound);
  EXPECT_EQ(net->ProcessConfiguration(AccessPointQuery("GPRS"), 2).code(),
            ErrorCode::kInvalidArgument);
  for (const char* bad : {"", "<wap-provisioningdoc>", "<a><b></a>", "<x/>",
                          "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                          "<characteristic type=\"A\" x></characteristic></characteristic>"
                          "</wap-provisioningdoc>"}) {
    EXPECT_EQ(net->ProcessConfiguration(bad, 1).code(), ErrorCode::kInvalidArgument) << bad;
  }
  // A name that breaks the query's quoting makes it fail, never crash.
  EXPECT_FALSE(net->ProcessConfiguration(AccessPointQuery("a\"b"), 1).ok());
}

TEST_F(LinuxNetworkTest, ADeviceWithoutConnectionSettingsHasGprs) {
  // Builds the network from the device, with no event loop. With no connection settings it offers
  // a GPRS entry without an access point, and it creates that entry's key in the registry.
  auto net = LinuxNetwork::ForDevice(*root_, *registry_, clock_, processes_, nullptr);
  auto answer = net->ProcessConfiguration(AccessPointQuery("GPRS"), 1);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(ExtractAccessPoint(*answer), "");
  EXPECT_TRUE(registry_
                  ->OpenKey(RegRoot::kLocalMachine,
                            std::string(platform::linux_backend::kConnMgrConnectionsKey) + "\\GPRS")
                  .ok());
}

}  // namespace
}  // namespace tb_test
