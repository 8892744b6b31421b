// The interface counters as a traffic source: growth per mapped interface, wraps, restarts,
// interfaces that come and go, the default route, link states; and real traffic over loopback,
// read through rtnetlink.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drivers/netlog/live_source.h"
#include "drivers/netlog/netlink_links.h"
#include "drivers/netlog/packet_trigger.h"
#include "tests/loopback_traffic.h"

namespace {

using netlog::InterfaceSample;
using netlog::LiveConfig;
using netlog::LiveReport;
using netlog::LiveSource;

// The host as tests set it: counters, indexes and states of interfaces, default routes.
class FakeHost : public netlog::HostLinks {
 public:
  LiveConfig Config(std::map<std::string, std::string> interfaces) const {
    LiveConfig c;
    c.interfaces = std::move(interfaces);
    return c;
  }
  // name -> {rx, tx}; the interfaces not named are gone.
  void Counters(const std::map<std::string, std::pair<uint64_t, uint64_t>>& counters) {
    present_.clear();
    for (const auto& [name, c] : counters) {
      InterfaceSample& i = interfaces_[name];
      i.name = name;
      i.rx = c.first;
      i.tx = c.second;
      present_.push_back(name);
    }
  }
  void Interface(const std::string& name, int ifindex, bool up) {
    interfaces_[name].ifindex = ifindex;
    interfaces_[name].up = up;
  }
  void Routes(std::vector<netlog::DefaultRoute> routes) { routes_ = std::move(routes); }
  void Fail() { fail_ = true; }

  platform::Result<std::vector<InterfaceSample>> Interfaces() override {
    if (fail_) return platform::Status::IoError("no host");
    std::vector<InterfaceSample> now;
    for (const std::string& name : present_) now.push_back(interfaces_[name]);
    return now;
  }
  std::optional<std::string> DefaultRouteInterface() override {
    return netlog::BestDefaultRoute(routes_);
  }

 private:
  std::map<std::string, InterfaceSample> interfaces_;
  std::vector<std::string> present_;
  std::vector<netlog::DefaultRoute> routes_;
  bool fail_ = false;
};

TEST(LiveSourceTest, GrowthOfMappedInterfacesOnly) {
  FakeHost host;
  host.Counters({{"eth0", {1000, 500}}, {"wlan0", {7, 7}}});
  LiveSource live(host.Config({{"eth0", "Internet"}}), host);
  ASSERT_TRUE(live.Start().ok());
  EXPECT_TRUE(live.Poll().empty()) << "what came before the start is not reported";
  host.Counters({{"eth0", {1300, 500}}, {"wlan0", {9000, 9000}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"Internet", false, 300}}));
  host.Counters({{"eth0", {1300, 520}}, {"wlan0", {9000, 9000}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"Internet", true, 20}}));
}

TEST(LiveSourceTest, CountersThatGoBack) {
  FakeHost host;
  host.Interface("ppp0", 5, true);
  const uint64_t near32 = 0xFFFFFF00u, big = uint64_t{1} << 40;
  host.Counters({{"ppp0", {near32, big}}});
  LiveSource live(host.Config({{"ppp0", "GPRS"}}), host);
  ASSERT_TRUE(live.Start().ok());
  // rx wrapped as a 32-bit counter: 0x100 to the top, then 0x50.
  host.Counters({{"ppp0", {0x50, big}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", false, 0x150}}));
  // tx is wider than 32 bits: going back means it restarted from zero.
  host.Counters({{"ppp0", {0x50, 40}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", true, 40}}));
  // The interface was made anew (new index): both counters start from zero, no wrap.
  host.Counters({{"ppp0", {0x60, 40}}});
  ASSERT_EQ(live.Poll().size(), 1u);
  host.Interface("ppp0", 6, true);
  host.Counters({{"ppp0", {0x10, 5}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", false, 0x10}, {"GPRS", true, 5}}));
}

TEST(LiveSourceTest, InterfacesThatComeAndGo) {
  FakeHost host;
  host.Counters({{"lo", {1, 1}}});
  LiveSource live(host.Config({{"ppp0", "GPRS"}}), host);
  ASSERT_TRUE(live.Start().ok());
  EXPECT_FALSE(live.Links().at("GPRS").present);
  // Came up between two polls: all it carried is new traffic.
  host.Interface("ppp0", 9, true);
  host.Counters({{"lo", {1, 1}}, {"ppp0", {100, 0}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", false, 100}}));
  EXPECT_TRUE(live.Links().at("GPRS").up);
  // Gone, then back with fresh counters.
  host.Counters({{"lo", {1, 1}}});
  EXPECT_TRUE(live.Poll().empty());
  EXPECT_FALSE(live.Links().at("GPRS").up);
  host.Counters({{"lo", {1, 1}}, {"ppp0", {30, 4}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", false, 30}, {"GPRS", true, 4}}));
  // Down but present.
  host.Interface("ppp0", 9, false);
  live.Poll();
  EXPECT_TRUE(live.Links().at("GPRS").present);
  EXPECT_FALSE(live.Links().at("GPRS").up);
}

TEST(LiveSourceTest, HugeGrowthIsSplitIntoReportsOf32Bits) {
  FakeHost host;
  host.Counters({{"eth0", {0, uint64_t{1} << 33}}});
  LiveSource live(host.Config({{"eth0", "GPRS"}}), host);
  ASSERT_TRUE(live.Start().ok());
  host.Counters({{"eth0", {0, (uint64_t{1} << 33) + 0x100000005u}}});
  EXPECT_EQ(live.Poll(),
            (std::vector<LiveReport>{{"GPRS", true, 0xFFFFFFFFu}, {"GPRS", true, 6}}));
}

TEST(LiveSourceTest, DefaultRouteInterfaceCountsAsGprsWhenNothingIsMapped) {
  FakeHost host;
  host.Routes({{"eth1", 200}, {"wlan0", 100}, {"eth2", 150}});
  EXPECT_EQ(LiveSource(host.Config({}), host).Mapping(),
            (std::map<std::string, std::string>{{"wlan0", "GPRS"}}))
      << "the default route with the lowest metric";
  EXPECT_EQ(LiveSource(host.Config({{"eth2", "Cable"}}), host).Mapping(),
            (std::map<std::string, std::string>{{"eth2", "Cable"}}))
      << "a mapping in the profile replaces the default";
  host.Routes({});
  EXPECT_TRUE(LiveSource(host.Config({}), host).Mapping().empty()) << "no default route";
}

TEST(LiveSourceTest, UnreadableCountersFailTheStart) {
  FakeHost host;
  host.Fail();
  LiveSource live(host.Config({}), host);
  EXPECT_EQ(live.Start().code(), platform::ErrorCode::kIoError);
  EXPECT_TRUE(live.Poll().empty());
}

// Real traffic: a known number of bytes over a TCP connection on loopback, with "lo" mapped to a
// connection name, is reported at least once in each direction.
TEST(LiveSourceTest, CountsRealLoopbackTraffic) {
  auto host = netlog::NetlinkLinks::Open();
  ASSERT_TRUE(host.ok()) << host.status().ToString();
  LiveConfig config;
  config.interfaces = {{"lo", "LOOP"}};
  LiveSource live(config, **host);
  ASSERT_TRUE(live.Start().ok());

  constexpr size_t kBytes = 3 * 1024 * 1024 + 17;
  ASSERT_EQ(test_traffic::MoveOverLoopback(kBytes), kBytes);

  // The kernel counts as it delivers; poll until the counters show it or the deadline passes.
  uint64_t sent = 0, recv = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((sent < kBytes || recv < kBytes) && std::chrono::steady_clock::now() < deadline) {
    for (const LiveReport& r : live.Poll()) {
      EXPECT_EQ(r.conn, "LOOP");
      (r.sent ? sent : recv) += r.bytes;
    }
  }
  EXPECT_GE(sent, kBytes);
  EXPECT_GE(recv, kBytes);
  EXPECT_TRUE(live.Links().at("LOOP").up);
}

// The trigger that wakes a quiet live mode: readable at the first packet on the interface, and
// not before.
TEST(PacketTriggerTest, ReadableAtTheFirstPacket) {
  netlog::PacketTrigger trigger;
  if (!trigger.Arm({"lo"})) GTEST_SKIP() << "no right to open packet sockets";
  ASSERT_EQ(trigger.fds().size(), 1u);
  pollfd p{trigger.fds()[0], POLLIN, 0};
  // Whatever moved before the arming is not seen; loopback may carry others' packets, so
  // only the arrival of ours is checked.
  ASSERT_EQ(test_traffic::MoveOverLoopback(1000), 1000u);
  EXPECT_EQ(::poll(&p, 1, 1000), 1);
  trigger.Disarm();
  EXPECT_TRUE(trigger.fds().empty());
  EXPECT_TRUE(trigger.Arm({"no-such-interface"})) << "an absent interface is not watched";
  EXPECT_TRUE(trigger.fds().empty());
}

}  // namespace
