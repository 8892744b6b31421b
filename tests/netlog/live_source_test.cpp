// The interface counters as a traffic source: growth per mapped interface, wraps, restarts,
// interfaces that come and go, the default route, link states; and real traffic over loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drivers/netlog/live_source.h"
#include "tests/platform/temp_dir.h"
#include "tests/loopback_traffic.h"

namespace {

using netlog::LiveConfig;
using netlog::LiveReport;
using netlog::LiveSource;

constexpr const char* kHeading =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";

class FakeHost {
 public:
  FakeHost() { std::filesystem::create_directories(dir_.File("net")); }

  LiveConfig Config(std::map<std::string, std::string> interfaces) const {
    LiveConfig c;
    c.interfaces = std::move(interfaces);
    c.net_dev = dir_.File("dev");
    c.route = dir_.File("route");
    c.sys_class_net = dir_.File("net");
    return c;
  }
  // name -> {rx, tx}
  void Counters(const std::map<std::string, std::pair<uint64_t, uint64_t>>& counters) {
    std::ofstream out(dir_.File("dev"), std::ios::trunc);
    out << kHeading;
    for (const auto& [name, c] : counters) {
      out << "  " << name << ": " << c.first << " 10 0 0 0 0 0 0 " << c.second
          << " 12 0 0 0 0 0 0\n";
    }
  }
  void Interface(const std::string& name, int ifindex, const char* flags, const char* oper) {
    std::string d = dir_.File("net/" + name);
    std::filesystem::create_directories(d);
    std::ofstream(d + "/ifindex") << ifindex << "\n";
    std::ofstream(d + "/flags") << flags << "\n";
    std::ofstream(d + "/operstate") << oper << "\n";
  }
  void Route(const std::string& text) { std::ofstream(dir_.File("route"), std::ios::trunc) << text; }

 private:
  platform::TempDir dir_;
};

constexpr const char* kRouteHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(LiveSourceTest, GrowthOfMappedInterfacesOnly) {
  FakeHost host;
  host.Counters({{"eth0", {1000, 500}}, {"wlan0", {7, 7}}});
  LiveSource live(host.Config({{"eth0", "Internet"}}));
  ASSERT_TRUE(live.Start().ok());
  EXPECT_TRUE(live.Poll().empty()) << "what came before the start is not reported";
  host.Counters({{"eth0", {1300, 500}}, {"wlan0", {9000, 9000}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"Internet", false, 300}}));
  host.Counters({{"eth0", {1300, 520}}, {"wlan0", {9000, 9000}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"Internet", true, 20}}));
}

TEST(LiveSourceTest, CountersThatGoBack) {
  FakeHost host;
  host.Interface("ppp0", 5, "0x1091", "unknown");
  const uint64_t near32 = 0xFFFFFF00u, big = uint64_t{1} << 40;
  host.Counters({{"ppp0", {near32, big}}});
  LiveSource live(host.Config({{"ppp0", "GPRS"}}));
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
  host.Interface("ppp0", 6, "0x1091", "unknown");
  host.Counters({{"ppp0", {0x10, 5}}});
  EXPECT_EQ(live.Poll(), (std::vector<LiveReport>{{"GPRS", false, 0x10}, {"GPRS", true, 5}}));
}

TEST(LiveSourceTest, InterfacesThatComeAndGo) {
  FakeHost host;
  host.Counters({{"lo", {1, 1}}});
  LiveSource live(host.Config({{"ppp0", "GPRS"}}));
  ASSERT_TRUE(live.Start().ok());
  EXPECT_FALSE(live.Links().at("GPRS").present);
  // Came up between two polls: all it carried is new traffic.
  host.Interface("ppp0", 9, "0x1091", "up");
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
  host.Interface("ppp0", 9, "0x1002", "down");
  live.Poll();
  EXPECT_TRUE(live.Links().at("GPRS").present);
  EXPECT_FALSE(live.Links().at("GPRS").up);
}

TEST(LiveSourceTest, HugeGrowthIsSplitIntoReportsOf32Bits) {
  FakeHost host;
  host.Counters({{"eth0", {0, uint64_t{1} << 33}}});
  LiveSource live(host.Config({{"eth0", "GPRS"}}));
  ASSERT_TRUE(live.Start().ok());
  host.Counters({{"eth0", {0, (uint64_t{1} << 33) + 0x100000005u}}});
  EXPECT_EQ(live.Poll(),
            (std::vector<LiveReport>{{"GPRS", true, 0xFFFFFFFFu}, {"GPRS", true, 6}}));
}

TEST(LiveSourceTest, DefaultRouteInterfaceCountsAsGprsWhenNothingIsMapped) {
  FakeHost host;
  host.Route(std::string(kRouteHeading) +
             "eth1\t00000000\t010200C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
             "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
             "wlan0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
             "eth2\t00000000\t010200C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n");  // not up
  EXPECT_EQ(LiveSource(host.Config({})).Mapping(),
            (std::map<std::string, std::string>{{"wlan0", "GPRS"}}))
      << "the up default route with the lowest metric";
  EXPECT_EQ(LiveSource(host.Config({{"eth2", "Cable"}})).Mapping(),
            (std::map<std::string, std::string>{{"eth2", "Cable"}}))
      << "a mapping in the profile replaces the default";
  host.Route(kRouteHeading);
  EXPECT_TRUE(LiveSource(host.Config({})).Mapping().empty()) << "no default route";
}

TEST(LiveSourceTest, UnreadableCountersFailTheStart) {
  LiveConfig config;
  config.net_dev = "/nonexistent/dev";
  LiveSource live(config);
  EXPECT_EQ(live.Start().code(), platform::ErrorCode::kIoError);
  EXPECT_TRUE(live.Poll().empty());
}

// Real traffic: a known number of bytes over a TCP connection on loopback, with "lo" mapped to a
// connection name, is reported at least once in each direction.
TEST(LiveSourceTest, CountsRealLoopbackTraffic) {
  LiveConfig config;
  config.interfaces = {{"lo", "LOOP"}};
  LiveSource live(config);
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

}  // namespace
