// Tallyvigil on a device: the hour goes into the profiles' history files, the pending pairs are
// in the registry every five seconds, a restart continues the hour, a session is rounded up at
// disconnect, the profile follows the traffic, and the data request answers every period.
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/settings.h"
#include "common/tariff.h"
#include "platform/gfx/image.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

constexpr const char* kDefaultHistory = "\\Program Files\\Tallyband\\Tallyband.dat";

std::string Profile(int n) { return common::ProfileKeyPath(n); }

TEST_F(ServiceE2eTest, HourOfEachProfileGoesToItsFileAndPendingPairsFollowEveryFiveSeconds) {
  SetText(Profile(2), "connectionentry", "WLAN");
  SetText(Profile(2), "filename", "\\My Documents\\wlan.dat");
  StartNetlog(
      "at=0 dir=recv bytes=1000 conn=GPRS prog=\"\\Windows\\iexplore.exe\"\n"
      "at=0 dir=send bytes=500 conn=GPRS\n"
      "at=0.2 dir=recv bytes=300 conn=WLAN\n");
  StartService();
  ASSERT_TRUE(WaitProductDword("received", 1000)) << Log("tallyvigil");
  ASSERT_TRUE(WaitProductDword("sent", 500));
  ASSERT_TRUE(WaitProductDword("received2", 300));
  EXPECT_TRUE(History(kDefaultHistory).empty());
  uint32_t hour = ProductDword("lastTime").value_or(0);
  ASSERT_NE(hour, 0u);
  EXPECT_EQ(hour % 3600, 0u);

  AdvanceClock(3601);
  ASSERT_TRUE(WaitFor([&] { return History(kDefaultHistory).size() == 1; })) << Log("tallyvigil");
  EXPECT_EQ(History(kDefaultHistory)[0], (common::HistoryRecord{hour, 1000, 500}));
  EXPECT_TRUE(WaitProductDword("received", 0));
  uint32_t next = ProductDword("lastTime").value_or(0);
  EXPECT_EQ(next, hour + 3600);
  // The other profiles' records carry the same hour as the active one's, not the new "lastTime".
  ASSERT_TRUE(WaitFor([&] { return History("\\My Documents\\wlan.dat").size() == 1; }));
  EXPECT_EQ(History("\\My Documents\\wlan.dat")[0], (common::HistoryRecord{hour, 300, 0}));
  EXPECT_TRUE(WaitProductDword("received2", 0));
}

TEST_F(ServiceE2eTest, RestartInTheMiddleOfAnHourContinuesIt) {
  // Without data blocks, so that the session the reset ended adds no rounding.
  SetText(Profile(1), "currenttariff", "0 1.9 20 39.95 0 0 0 0|No blocks");
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", 1000));
  ASSERT_TRUE(WaitProductDword("received", 1000));
  uint32_t hour = ProductDword("lastTime").value_or(0);
  StopService(SIGKILL);  // a reset: nothing is written at the end

  StartService();
  SendReport(Report("GPRS", 200, true));
  ASSERT_TRUE(WaitProductDword("sent", 200));
  EXPECT_EQ(ProductDword("received"), 1000u);
  AdvanceClock(3601);
  ASSERT_TRUE(WaitFor([&] { return History(kDefaultHistory).size() == 1; })) << Log("tallyvigil");
  EXPECT_EQ(History(kDefaultHistory)[0], (common::HistoryRecord{hour, 1000, 200}));
}

TEST_F(ServiceE2eTest, SessionIsRoundedUpToAWholeBlockAtDisconnect) {
  SetText(Profile(1), "currenttariff", "0 1.9 20 39.95 0 0 0 2|Ten KB blocks");
  int code = -1;
  Ctl({"conn", "up", "GPRS"}, &code);
  ASSERT_EQ(code, 0);
  StartNetlog("");
  StartService();
  ASSERT_TRUE(WaitFor([&] { return RequestData(0)->connected == 1; }));
  SendReport(Report("GPRS", 1));
  ASSERT_TRUE(WaitProductDword("received", 1));

  Ctl({"conn", "down", "GPRS"}, &code);
  ASSERT_EQ(code, 0);
  // 1 byte in 10 KB blocks: 10239 bytes more, counted as sent.
  ASSERT_TRUE(WaitProductDword("sent", 10239)) << Log("tallyvigil");
  auto day = RequestData(0);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->traffic, 10240u);
  EXPECT_EQ(day->connected, 0);
}

TEST_F(ServiceE2eTest, TrafficOnAnotherProfilesConnectionSwitchesToThatProfile) {
  SetDword(common::kProductKeyPath, "autoprofile", 1);
  SetText(Profile(3), "connectionentry", "WLAN");
  StartNetlog("");
  StartService();
  SendReport(Report("WLAN", 100));
  EXPECT_TRUE(WaitProductDword("activeprofileid", 3));
}

TEST_F(ServiceE2eTest, DataRequestAnswersEveryPeriodWithItsCost) {
  const std::string tariff_text = "0 2.5 1 10 0 0 0 0|Priced";
  SetText(Profile(1), "currenttariff", tariff_text);
  StartNetlog("");
  StartService();
  EXPECT_TRUE(WaitProductDword("init_today", 1));  // the Today screen was told once
  SendReport(Report("GPRS", 1500000));
  SendReport(Report("GPRS", 500000, true));
  common::Tariff tariff;
  ASSERT_TRUE(common::ParseTariff(tariff_text, &tariff));
  double cost = common::DataCost(tariff, 2000000, 2000000);
  for (uint32_t period : {0u, 1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(period);
    auto reply = RequestData(period);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->period, period);
    EXPECT_EQ(reply->traffic, 2000000u);
    EXPECT_NEAR(reply->cost, cost, 1e-9 * cost);
    EXPECT_EQ(reply->flag, 1);
    EXPECT_EQ(reply->battery_percent, 100);
  }
}

TEST_F(ServiceE2eTest, WarningBubbleIsShownAndItsOkRemovesIt) {
  SetText(Profile(1), "warning0", "1 1 2");  // 1 KB a day
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", 4096));
  std::string list;
  ASSERT_TRUE(WaitFor([&] {
    list = Ctl({"bubbles"});
    return list.find("20000\tTraffic warning\t") != std::string::npos;
  })) << list
      << Log("tallyvigil");
  EXPECT_NE(list.find("cmd:10"), std::string::npos);
  // The threshold was written by the locale the service loads at its first text.
  EXPECT_EQ(Log("tallyvigil").find("locale:"), std::string::npos) << Log("tallyvigil");
  int code = -1;
  Ctl({"bubbles", "ok", "20000"}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("20000") == std::string::npos; }));
}

// The bubble's box on the screen: (left, top, right, bottom) from devicectl windows.
std::optional<std::array<int, 4>> BubbleBox(const std::string& windows) {
  std::istringstream in(windows);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("class=\"TbShellBox\"") == std::string::npos) continue;
    if (line.find("hidden") != std::string::npos) return std::nullopt;
    size_t at = line.find("rect=(");
    std::array<int, 4> r{};
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "rect=(%d,%d)-(%d,%d)", &r[0], &r[1], &r[2], &r[3]) != 4) {
      return std::nullopt;
    }
    return r;
  }
  return std::nullopt;
}

TEST_F(ServiceE2eTest, WarningBubbleOnTheScreenGoesAwayWhenItsOkIsTapped) {
  SetText(Profile(1), "warning0", "1 1 2");  // 1 KB a day
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", 4096));
  ASSERT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("20000\t") != std::string::npos; }))
      << Log("tallyvigil");
  std::optional<std::array<int, 4>> box;
  ASSERT_TRUE(WaitFor([&] { return (box = BubbleBox(Ctl({"windows"}))).has_value(); }))
      << Ctl({"windows"});
  auto [left, top, right, bottom] = *box;

  // Look at the screen as a user would: the text is there, and the Ok button is the black
  // frame lowest and furthest right in the box (the box's own frame is grey).
  std::string shot = ::testing::TempDir() + "/bubble.png";
  if (const char* keep = std::getenv("TB_BUBBLE_SCREENSHOT")) shot = keep;
  int code = -1;
  Ctl({"screenshot", shot}, &code);
  ASSERT_EQ(code, 0);
  auto screen = gfx::LoadImageFile(shot);
  ASSERT_TRUE(screen.ok());
  int lowest = -1, rightmost = -1;
  for (int y = top + 1; y < bottom - 1; ++y) {
    for (int x = left + 1; x < right - 1; ++x) {
      if (screen->GetPixel(x, y) != gfx::kBlack) continue;
      lowest = std::max(lowest, y);
      rightmost = std::max(rightmost, x);
    }
  }
  ASSERT_GT(lowest, top + (bottom - top) / 2) << "no button in the lower half of the box";
  ASSERT_GT(rightmost, (left + right) / 2) << "the button is at the right";
  int frame_edge = 0;  // the button frame's bottom edge is a black line
  for (int x = left + 1; x <= rightmost; ++x)
    frame_edge += screen->GetPixel(x, lowest) == gfx::kBlack;
  EXPECT_GE(frame_edge, 24) << "the Ok button has its frame";

  // A tap on the text does nothing; a tap inside the button's frame sends command 10.
  Ctl({"tap", std::to_string(left + 10), std::to_string(top + 30)}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NE(Ctl({"bubbles"}).find("20000\t"), std::string::npos);
  Ctl({"tap", std::to_string(rightmost - 4), std::to_string(lowest - 3)}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("20000") == std::string::npos; }));
  EXPECT_TRUE(WaitFor([&] { return !BubbleBox(Ctl({"windows"})).has_value(); }))
      << Ctl({"windows"});
}

}  // namespace
}  // namespace service_e2e

namespace service_e2e {
namespace {

TEST_F(ServiceE2eTest, BatteryChangedWhileRunningReachesTheDataReply) {
  StartNetlog("");
  StartService();
  auto reply = RequestData(0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->battery_percent, 100);
  EXPECT_EQ(reply->battery_minutes, 0) << "on external power";

  int code = -1;
  std::string out = Ctl({"power", "--ac", "0", "--percent", "79"}, &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find("percent: 79"), std::string::npos) << out;
  ASSERT_TRUE(WaitFor([&] {
    reply = RequestData(0);
    return reply && reply->battery_percent == 79;
  })) << Log("tallyvigil");
  // Nothing learned yet: the default rate of a recent phone, 79 x 280 s.
  EXPECT_EQ(reply->battery_minutes, 79 * 280 / 60);

  // Bad values are refused and change nothing.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"power", "--percent", "101"},
                                              {"power", "--ac", "2"},
                                              {"power", "--life", "-5"},
                                              {"power", "--percent"},
                                              {"power", "--volts", "3"}}) {
    Ctl(bad, &code);
    EXPECT_NE(code, 0) << bad[1];
  }
  out = Ctl({"power"}, &code);
  EXPECT_NE(out.find("ac: 0\npercent: 79\n"), std::string::npos) << out;

  Ctl({"power", "--ac", "1"}, &code);
  EXPECT_TRUE(WaitFor([&] {
    reply = RequestData(0);
    return reply && reply->battery_minutes == 0;
  }));
}

// A dial-up connection listed before the driver announced it: the announcement starts its
// session, and taking the connection down ends it once, rounded to the tariff's 1 KB blocks.
class ModemSessionTest : public ServiceE2eTest {
 protected:
  void SessionEndsRounded(const std::string& scenario) {
    SetText(Profile(1), "connectionentry", "Office");
    SetText(Profile(1), "currenttariff", "0 1.9 20 39.95 0 0 0 1|1 KB blocks");
    StartNetlog(scenario);
    StartService();
    int code = -1;
    std::string out = Ctl({"conn", "up", "Office", "--modem", "--adapter", "ppp0"}, &code);
    ASSERT_EQ(code, 0) << out;
    std::optional<common::DataReply> reply;
    ASSERT_TRUE(WaitFor([&] {
      reply = RequestData(0);
      return reply && reply->connected == 1 && reply->traffic == 700;
    })) << Log("tallyvigil") << Log("netlogd");
    out = Ctl({"conn", "down", "Office"}, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_TRUE(WaitFor([&] {
      reply = RequestData(0);
      return reply && reply->connected == 0 && reply->traffic == 1024;
    })) << "connected " << (reply ? reply->connected : -1) << ", today "
        << (reply ? reply->traffic : 0) << "\n"
        << Log("tallyvigil");
    EXPECT_TRUE(WaitProductDword("received", 700));
    EXPECT_TRUE(WaitProductDword("sent", 324));
    EXPECT_EQ(ProductDword("session"), 0u);
  }
};

// The scenario's reports come 2 s after the service registered, after the connection is listed.
TEST_F(ModemSessionTest, AnnouncedUnderTheConnectionsName) {
  SessionEndsRounded("at=2 dir=recv bytes=700 conn=Office adapter=1\n");
}

TEST_F(ModemSessionTest, AnnouncedUnderItsAdapter) {
  SessionEndsRounded(
      "at=2 dir=recv bytes=0 conn=ppp0 adapter=1\n"
      "at=2.1 dir=recv bytes=700 conn=Office\n");
}

// The service hears of a connection change as it is made (the registry's commits are watched),
// not at its next look. Each change must be seen within a second, a bound far above the few
// milliseconds it takes, so that a loaded machine does not fail it; a look every other second
// would miss it about every other time.
TEST_F(ServiceE2eTest, ConnectionChangesReachTheServiceWithinASecond) {
  StartNetlog("");
  StartService();
  // Timed from a running service: its window is listed before it has finished starting.
  ASSERT_TRUE(WaitFor([&] { return RequestData(0).has_value(); })) << Log("tallyvigil");
  auto reached = [&](const char* verb, int32_t connected) {
    int code = -1;
    std::string out = Ctl({"conn", verb, "GPRS"}, &code);
    EXPECT_EQ(code, 0) << out;
    auto changed = std::chrono::steady_clock::now();
    std::optional<common::DataReply> reply;
    while (std::chrono::steady_clock::now() - changed < std::chrono::seconds(1)) {
      reply = RequestData(0);
      if (reply && reply->connected == connected) return true;
    }
    return false;
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(reached("up", 1)) << "change " << i << "\n" << Log("tallyvigil");
    EXPECT_TRUE(reached("down", 0)) << "change " << i;
  }
}

// A real battery changes its percent minutes apart; the power notifications of a Pocket PC come
// only then. A discharge period must still settle and be learned.
TEST_F(ServiceE2eTest, BatteryLearnsFromChangesMinutesApart) {
  StartNetlog("");
  StartService();
  auto power = [&](std::vector<std::string> args, int percent) {
    args.insert(args.begin(), "power");
    int code = -1;
    std::string out = Ctl(args, &code);
    ASSERT_EQ(code, 0) << out;
    // The service has taken the change in once its data reply shows it.
    ASSERT_TRUE(WaitFor([&] {
      auto reply = RequestData(0);
      return reply && reply->battery_percent == percent;
    })) << Log("tallyvigil");
  };
  auto pass = [&](int seconds) {
    int code = -1;
    std::string out = Ctl({"clock", "pass", std::to_string(seconds)}, &code);
    ASSERT_EQ(code, 0) << out;
  };
  constexpr const char* kStatistics = "SOFTWARE\\Quorlane\\Cornice\\Statistics2";
  power({"--ac", "0", "--percent", "91"}, 91);
  pass(120);
  power({"--percent", "90"}, 90);  // settled: the period starts
  pass(180);
  power({"--percent", "88"}, 88);
  pass(180);
  power({"--percent", "85"}, 85);  // 5 points in 360 s
  pass(240);
  power({"--percent", "95"}, 95);  // charged: the period ends and is stored
  // (360 s x 100) div 5 points, in hundredths of a second per percent; the real seconds the
  // steps took add 20 each.
  std::optional<uint32_t> rate = Dword(kStatistics, "0");
  ASSERT_TRUE(rate) << Log("tallyvigil");
  EXPECT_GE(*rate, 7200u);
  EXPECT_LE(*rate, 7200u + 20 * 30);
  EXPECT_EQ(Dword(kStatistics, "0_weight"), 5u);
  EXPECT_EQ(Dword(kStatistics, "index"), 1u);
  EXPECT_EQ(Dword(kStatistics, "average"), rate);
}

}  // namespace
}  // namespace service_e2e
