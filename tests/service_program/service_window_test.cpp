// The service window on a fake window system and manual clock: where it lives, what it tells
// the driver, and how each message becomes a call of the accounting.
#include "service/service_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "common/messages.h"
#include "common/settings.h"
#include "common/traffic_report.h"
#include "platform/core/device_router.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/testing/fake_devices.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_network.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "tests/common/texts_fake_locale.h"
#include "tests/service_program/fake_shell.h"

namespace service {
namespace {

using namespace platform;
using platform::testing::FakeDevice;

// Records every watch; the handle is the watch count after adding it, so the first is 1.
// Unregister only counts its calls.
class RecordingNotifications : public RegistryNotifications {
 public:
  struct Watch {
    std::string key, value;
    Hwnd hwnd;
    uint32_t message;
  };
  Result<NotifyHandle> Register(RegRoot, std::string_view key, std::string_view value, Hwnd hwnd,
                                uint32_t message) override {
    watches.push_back({std::string(key), std::string(value), hwnd, message});
    return static_cast<NotifyHandle>(watches.size());
  }
  Status Unregister(NotifyHandle) override {
    ++unregistered;
    return Status::Ok();
  }
  std::vector<Watch> watches;
  int unregistered = 0;
};

class ServiceWindowTest : public ::testing::Test {
 protected:
  ServiceWindowTest() {
    // A per-process directory under the temp path, where the history store's files go; the
    // destructor removes it.
    root_ = std::filesystem::temp_directory_path() /
            ("tb_service_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    zone_ = std::move(TzdbTimeZone::Create("UTC")).value();
    for (auto [name, lib] :
         {std::pair{"NLG0:", "netlog.dll"}, {"NDS0:", "ndis.dll"}, {"CTE0:", "cxport.dll"}}) {
      // Each of the three fake drivers answers true to a fixed set of control codes and records
      // every call in its state.
      auto device = std::make_unique<FakeDevice>(lib);
      auto state = device->state();
      state->loaded_by_platform = true;
      for (uint32_t code : {1u, 2u, 9u, 10u, 1000u, 1001u, 0x17004Eu, 0x170052u}) {
        state->results[code] = true;
      }
      // The shared state is kept after the device moves into the router, so tests can read its
      // calls or make it unopenable.
      devices_state_[name] = state;
      devices_.AddDriver(name, std::move(device));
    }
    taskbar_ = ws_.AddTaskbar();
    messages_ = RegisterServiceMessages(ws_);
    history_ = std::make_unique<common::HistoryStore>(
        registry_, "\\Program Files\\Tallyband",
        [this](std::string_view phone) { return (root_ / std::string(phone.substr(1))).string(); });
  }
  ~ServiceWindowTest() override {
    // The window goes first, so anything it writes at its end happens while the directory still
    // exists.
    window_.reset();
    std::filesystem::remove_all(root_);
  }

  void Start() {
    window_ = std::make_unique<ServiceWindow>(ServiceFacilities{ws_,
                                                                registry_,
                                                                clock_,
                                                                *zone_,
                                                                locale_,
                                                                network_,
                                                                devices_,
                                                                libraries_,
                                                                modules_,
                                                                shell_,
                                                                notifications_,
                                                                *history_,
                                                                texts_,
                                                                messages_,
                                                                {5, 2},
                                                                {},
                                                                &battery_});
    // Only this call creates the window and switches the drivers on, so a test that changes device
    // states or settings does so before Start.
    window_->Start(taskbar_);
  }
  void SendBlock(const void* data, uint32_t size) {
    CopyDataStruct cds{0, size, data};
    // SendMessage returns only after the window handled the block, so pointing at the caller's
    // buffer is enough.
    ws_.SendMessage(window_->hwnd(), WM_COPYDATA, 0, reinterpret_cast<LParam>(&cds));
  }
  void SendReport(const std::string& conn, uint32_t bytes) {
    common::TrafficReport r;
    r.name = conn;
    r.bytes = bytes;
    auto block = common::EncodeTrafficReport(r);
    SendBlock(block.data(), static_cast<uint32_t>(block.size()));
  }
  std::optional<uint32_t> ProductDword(std::string_view name) {
    return common::ProductKey(registry_).TryReadDword(name);
  }
  std::vector<uint32_t> Codes(const char* device) {
    std::vector<uint32_t> codes;
    // The control codes the named device received, in call order.
    for (const auto& c : devices_state_[device]->calls) codes.push_back(c.code);
    return codes;
  }

  std::filesystem::path root_;
  platform::testing::ManualClock clock_{1715768400};
  platform::testing::FakeWindowSystem ws_{clock_};
  std::unique_ptr<TzdbTimeZone> zone_;
  common::testing::NumberLocale locale_;
  platform::testing::MemoryRegistry registry_;
  platform::testing::FakeNetwork network_;
  DeviceRouter devices_;
  std::map<std::string, std::shared_ptr<FakeDevice::State>> devices_state_;
  platform::testing::FakeLibraries libraries_;
  platform::testing::FakeModules modules_;
  testing::FakeShell shell_;
  RecordingNotifications notifications_;
  std::unique_ptr<common::HistoryStore> history_;
  common::LocalizationTable texts_{common::LocalizationRules::kService};
  ServiceMessages messages_;
  Hwnd taskbar_ = kNoWindow;
  struct FixedBattery : BatteryReadout {
    BatteryFigures figures;
    // Returns whatever figures the test set; a test changes `percent` to move the battery bar.
    BatteryFigures Battery() override { return figures; }
  } battery_;
  std::unique_ptr<ServiceWindow> window_;
};

TEST_F(ServiceWindowTest, StartsUnderTheTaskbarAndHandsItsWindowToTheDriver) {
  Start();
  Hwnd hwnd = window_->hwnd();
  ASSERT_NE(hwnd, kNoWindow);
  EXPECT_EQ(ws_.GetParent(hwnd), taskbar_);
  EXPECT_EQ(ws_.GetWindowText(hwnd), "STNotifyIcon");
  auto nlg = devices_state_["NLG0:"]->calls;
  // The driver is switched on before it is told where to report, and gets the window itself as the
  // value.
  ASSERT_EQ(nlg.size(), 2u);  // logging on, then the window
  EXPECT_EQ(nlg[0].code, kNetlogOn);
  EXPECT_EQ(nlg[1].code, kNetlogRegisterWindow);
  EXPECT_EQ(nlg[1].value, hwnd);
  EXPECT_EQ(Codes("NDS0:"), std::vector<uint32_t>{kNdisLoggingOn});
  EXPECT_EQ(Codes("CTE0:"), std::vector<uint32_t>{kCteLoggingOn});
  ASSERT_EQ(notifications_.watches.size(), 3u);
  EXPECT_EQ(notifications_.watches[0].key, "System\\State\\Connections\\Cellular");
  EXPECT_EQ(notifications_.watches[1].key, "System\\State\\Connections\\Modem");
  EXPECT_EQ(notifications_.watches[2].message, WM_USER + 15u);
  // With every driver openable there is no question box.
  EXPECT_TRUE(shell_.boxes.empty());
}

TEST_F(ServiceWindowTest, ReportsAreCountedAndTheFifthTickWritesThePendingPair) {
  Start();
  SendReport("GPRS", 1200);
  ws_.Advance(4000);
  // The report is counted at once, but "received" is written only on the fifth one-second tick: 0
  // after four seconds, 1200 after five.
  EXPECT_EQ(ProductDword("received"), 0u);
  ws_.Advance(1000);
  EXPECT_EQ(ProductDword("received"), 1200u);
  EXPECT_EQ(window_->report_counts().counted, 1u);
  EXPECT_EQ(window_->report_counts().ticks, 5u);
  EXPECT_EQ(window_->report_counts().late_ticks, 0u);
}

TEST_F(ServiceWindowTest, BlocksShorterThanAReportAreRefused) {
  Start();
  std::string bytes(common::kTrafficReportSize - 1, '\0');
  SendBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SendBlock(nullptr, 0);
  // A block one byte short of a report and an empty block are both counted as refused.
  EXPECT_EQ(window_->report_counts().refused, 2u);
  EXPECT_EQ(window_->report_counts().counted, 0u);
}

TEST_F(ServiceWindowTest, DataRequestIsAnsweredToTheRequesterBeforeItReturns) {
  Start();
  SendReport("GPRS", 700);
  Hwnd requester = ws_.AddForeignWindow({.class_name = "Today", .title = "item"});
  ws_.ClearDeliveries();
  ws_.SendMessage(window_->hwnd(), messages_.request_data, requester, 7);
  // The reply is delivered inside the request's SendMessage, which is why a single delivery is
  // expected right after the call.
  ASSERT_EQ(ws_.deliveries().size(), 1u);
  const auto& d = ws_.deliveries()[0];
  EXPECT_EQ(d.hwnd, requester);
  EXPECT_EQ(d.msg, WM_COPYDATA);
  EXPECT_EQ(d.wparam, window_->hwnd());
  auto reply = common::DecodeDataReply({d.copy_data.data(), d.copy_data.size()});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(d.copy_data.size(), common::kDataReplySize);
  // The period echoes the request's lparam 7 and the traffic is the 700 bytes reported; the
  // battery figures were left untouched.
  EXPECT_EQ(reply->period, 7u);
  EXPECT_EQ(reply->traffic, 700u);
  EXPECT_EQ(reply->flag, 1);
  EXPECT_EQ(reply->battery_percent, 100);
}

TEST_F(ServiceWindowTest, DataRequestsPutTheTicksInStepWithThemNeitherLateNorMultiplied) {
  Start();
  Hwnd requester = ws_.AddForeignWindow({.class_name = "Today", .title = "item"});
  auto request = [&] { ws_.SendMessage(window_->hwnd(), messages_.request_data, requester, 0); };
  const ReportCounts& counts = window_->report_counts();
  request();  // before the first tick: nothing to keep in step with
  EXPECT_EQ(counts.ticks, 0u);
  ws_.Advance(1000);
  ASSERT_EQ(counts.ticks, 1u);
  ws_.Advance(600);
  // The request comes 600 ms into the second: the tick is taken then, and the next comes a second
  // after the request, at 2600 ms rather than 2000.
  request();  // late in the second: the tick comes with it, the next a second later
  EXPECT_EQ(counts.ticks, 2u);
  ws_.Advance(999);
  EXPECT_EQ(counts.ticks, 2u);
  ws_.Advance(1);
  EXPECT_EQ(counts.ticks, 3u);
  ws_.Advance(100);
  request();  // just after a tick: the next comes a second after the request
  EXPECT_EQ(counts.ticks, 3u);
  ws_.Advance(999);
  EXPECT_EQ(counts.ticks, 3u);
  ws_.Advance(1);
  EXPECT_EQ(counts.ticks, 4u);
  // In step: every other tick comes with a request, and none twice.
  for (int i = 0; i < 5; ++i) {
    request();
    ws_.Advance(2000);
  }
  // Ten seconds of requests bring exactly ten ticks, 4 + 10 = 14, so a request neither adds a tick
  // nor skips one.
  EXPECT_EQ(counts.ticks, 14u);
  // Requests every tenth of a second: the ticks go on, a second or a little more apart.
  for (int i = 0; i < 100; ++i) {
    ws_.Advance(100);
    request();
  }
  // Ten seconds of requests 100 ms apart may stretch the gaps a little, so 8 to 10 ticks are
  // allowed, and none may be late.
  EXPECT_GE(counts.ticks, 14u + 8u);
  EXPECT_LE(counts.ticks, 14u + 10u);
  EXPECT_EQ(counts.late_ticks, 0u);
}

TEST_F(ServiceWindowTest, BubbleOkRemovesOnlyTheServicesBubbles) {
  Start();
  ws_.SendMessage(window_->hwnd(), WM_COMMAND, kBubbleOkCommand, 20002);
  ws_.SendMessage(window_->hwnd(), WM_COMMAND, kBubbleOkCommand, 30000);
  ws_.SendMessage(window_->hwnd(), WM_COMMAND, 11, 20001);
  // Only kBubbleOkCommand with id 20002 removes a bubble; id 30000 and command 11 remove nothing.
  ASSERT_EQ(shell_.removed.size(), 1u);
  EXPECT_EQ(shell_.removed[0].first, kServiceBubbleClassId);
  EXPECT_EQ(shell_.removed[0].second, 20002u);
}

TEST_F(ServiceWindowTest, CloseStopsTheSourcesButTheTimerGoesOn) {
  Start();
  ws_.SendMessage(window_->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(ws_.IsWindow(window_->hwnd()));
  // Each of the three drivers' last call switches its logging off.
  EXPECT_EQ(Codes("NLG0:").back(), kNetlogOff);
  EXPECT_EQ(Codes("NDS0:").back(), kNdisLoggingOff);
  EXPECT_EQ(Codes("CTE0:").back(), kCteLoggingOff);
  ws_.Advance(2000);
  // Two seconds after the close, two ticks, and no quit: the window and its timer outlive
  // WM_CLOSE.
  EXPECT_EQ(window_->report_counts().ticks, 2u);
  EXPECT_FALSE(ws_.quit_requested());
}

TEST_F(ServiceWindowTest, DestroySavesTheHourBeforeTheServiceEnds) {
  Start();
  SendReport("GPRS", 1200);
  ws_.Advance(1000);
  ASSERT_EQ(ProductDword("received"), 0u);  // the pending pair is written every five seconds
  ws_.SendMessage(window_->hwnd(), WM_DESTROY, 0, 0);
  EXPECT_TRUE(ws_.quit_requested());
  // WM_DESTROY writes the pending 1200 at once instead of waiting for the fifth tick, then
  // requests the quit.
  EXPECT_EQ(ProductDword("received"), 1200u);
}

// devicehost ended and a new one runs: its taskbar and message numbers are new (the old window
// lives on in the service's process, as it does when its server is gone).
TEST_F(ServiceWindowTest, ReattachMovesTheServiceUnderTheNewTaskbarAndTheOldWindowOnlyCounts) {
  Start();
  Hwnd old = window_->hwnd();
  Hwnd taskbar = ws_.AddTaskbar();
  ServiceMessages renumbered = messages_;
  renumbered.request_data = ws_.RegisterWindowMessage("a name registered before it");
  ASSERT_NE(renumbered.request_data, messages_.request_data);
  ASSERT_TRUE(window_->Reattach(taskbar, renumbered));

  Hwnd now = window_->hwnd();
  ASSERT_NE(now, old);
  EXPECT_EQ(ws_.GetParent(now), taskbar);
  EXPECT_EQ(ws_.GetWindowText(now), "STNotifyIcon");
  auto nlg = devices_state_["NLG0:"]->calls;
  EXPECT_EQ(nlg.back().code, kNetlogRegisterWindow);
  EXPECT_EQ(nlg.back().value, now);
  ASSERT_EQ(notifications_.watches.size(), 6u);
  // All three old watches are dropped and three new ones point at the new window.
  EXPECT_EQ(notifications_.unregistered, 3);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(notifications_.watches[i].hwnd, now);

  // A report the driver sent before it switched is counted, once; one timer ticks.
  SendReport("GPRS", 1000);
  common::TrafficReport late;
  late.name = "GPRS";
  late.bytes = 24;
  auto block = common::EncodeTrafficReport(late);
  CopyDataStruct cds{0, static_cast<uint32_t>(block.size()), block.data()};
  ws_.SendMessage(old, WM_COPYDATA, 0, reinterpret_cast<LParam>(&cds));
  ws_.Advance(5000);
  EXPECT_EQ(window_->report_counts().ticks, 5u);
  // The 1000 bytes through the new window and the 24 through the old one add up to 1024, and five
  // seconds bring five ticks, so only one timer runs.
  EXPECT_EQ(ProductDword("received"), 1024u);

  // Requests come with the new server's number.
  Hwnd requester = ws_.AddForeignWindow({.class_name = "Today", .title = "item"});
  ws_.ClearDeliveries();
  ws_.SendMessage(now, messages_.request_data, requester, 0);
  // After the reattach the old request number gets no answer.
  EXPECT_TRUE(ws_.deliveries().empty());
  ws_.SendMessage(now, renumbered.request_data, requester, 0);
  ASSERT_EQ(ws_.deliveries().size(), 1u);
  auto reply = common::DecodeDataReply(
      {ws_.deliveries()[0].copy_data.data(), ws_.deliveries()[0].copy_data.size()});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->traffic, 1024u);

  // After a minute the old window goes, and its going does not end the service.
  ws_.Advance(60000);
  EXPECT_FALSE(ws_.IsWindow(old));
  EXPECT_TRUE(ws_.IsWindow(now));
  // The old window is destroyed a minute later without requesting a quit, while the new window
  // stays.
  EXPECT_FALSE(ws_.quit_requested());
}

TEST_F(ServiceWindowTest, ServiceStartedWithoutATaskbarGetsItsWindowWhenOneAppears) {
  window_ = std::make_unique<ServiceWindow>(ServiceFacilities{ws_,
                                                              registry_,
                                                              clock_,
                                                              *zone_,
                                                              locale_,
                                                              network_,
                                                              devices_,
                                                              libraries_,
                                                              modules_,
                                                              shell_,
                                                              notifications_,
                                                              *history_,
                                                              texts_,
                                                              messages_,
                                                              {5, 2}});
  // Start returns false without a taskbar; the later Reattach creates the window and registers it
  // with the driver.
  ASSERT_FALSE(window_->Start(kNoWindow));
  ASSERT_TRUE(window_->Reattach(taskbar_, messages_));
  EXPECT_EQ(ws_.GetParent(window_->hwnd()), taskbar_);
  EXPECT_EQ(Codes("NLG0:").back(), kNetlogRegisterWindow);
  SendReport("GPRS", 10);
  ws_.Advance(5000);
  EXPECT_EQ(ProductDword("received"), 10u);
}

TEST_F(ServiceWindowTest, MissingDriverAsksOnceForASoftReset) {
  devices_state_["NLG0:"]->openable = false;
  // "No" to the soft-reset question; the service then stores "res" = 1.
  shell_.answer = IDNO;
  Start();
  ASSERT_EQ(shell_.boxes.size(), 1u);
  EXPECT_EQ(shell_.boxes[0].caption, "Quorlane Tallyband");
  EXPECT_EQ(shell_.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(ProductDword("res"), 1u);
  window_.reset();
  Start();
  // With "res" already 1, the second start shows no box.
  EXPECT_EQ(shell_.boxes.size(), 1u);
}

TEST_F(ServiceWindowTest, WithoutATaskbarTheServiceHasNoWindowButItsSettings) {
  window_ = std::make_unique<ServiceWindow>(ServiceFacilities{ws_,
                                                              registry_,
                                                              clock_,
                                                              *zone_,
                                                              locale_,
                                                              network_,
                                                              devices_,
                                                              libraries_,
                                                              modules_,
                                                              shell_,
                                                              notifications_,
                                                              *history_,
                                                              texts_,
                                                              messages_,
                                                              {5, 2}});
  EXPECT_FALSE(window_->Start(kNoWindow));
  EXPECT_EQ(window_->hwnd(), kNoWindow);
  // With no window, Start still writes "lastTime".
  EXPECT_TRUE(ProductDword("lastTime").has_value());
  EXPECT_EQ(devices_state_["NLG0:"]->calls.size(), 1u);  // logging on only: nobody to report to
}

}  // namespace
}  // namespace service

namespace service {
namespace {

TEST_F(ServiceWindowTest, QuietPeriodIsToldAtItsStartThenOnceAnHour) {
  Start();
  auto notices = [&] {
    int n = 0;
    // Counts the quiet-period notices among all calls NLG0 received.
    for (uint32_t code : Codes("NLG0:")) n += code == kNetlogQuietPeriod;
    return n;
  };
  ws_.Advance(5000);
  // The first five quiet seconds bring the notice.
  EXPECT_EQ(notices(), 1);
  SendReport("GPRS", 10);
  ws_.Advance(5000);  // traffic: no notice
  EXPECT_EQ(notices(), 1);
  ws_.Advance(5000);  // a new quiet period begins
  EXPECT_EQ(notices(), 2);
  ws_.Advance(3570000);
  EXPECT_EQ(notices(), 2);
  // An hour after the last one (one check later when the hour's flush zeroes the totals).
  ws_.Advance(40000);
  EXPECT_EQ(notices(), 3);
}

}  // namespace
}  // namespace service

namespace service {
namespace {

TEST_F(ServiceWindowTest, IconBarsAndPlacementAreReadAtStartAndOnOptionsChanged) {
  common::ProductKey(registry_).WriteText("iconbar0", "3 50 0 1");  // four fields: refused
  Start();
  EXPECT_EQ(window_->icon_view().bars[0], common::DefaultIconBar(0));
  // Without a session the first two levels are 0; the battery bar is full at 5 with the battery
  // figures untouched.
  EXPECT_EQ(window_->icon_view().levels, (IconLevels{0, 0, 5}));  // no session, full battery
  EXPECT_FALSE(ws_.IsWindowVisible(window_->hwnd()));
  // "showicon" is absent, so the window is hidden, yet it sits at the default left edge 120.
  EXPECT_EQ(ws_.GetWindowRect(window_->hwnd()).left, 120);

  common::ProductKey(registry_).WriteText("iconbar0", "3 50 0 1 ff");
  common::ProductKey(registry_).WriteDword("showicon", 1);
  common::ProductKey(registry_).WriteDword("iconpos", 90);
  // The options-changed message makes the window read the bar strings and the placement again.
  ws_.SendMessage(window_->hwnd(), messages_.options_changed, 0, 0);
  EXPECT_EQ(window_->icon_view().bars[0].type, common::kBarMonthTraffic);
  EXPECT_EQ(window_->icon_view().bars[0].colour, 0xFFu);
  EXPECT_TRUE(ws_.IsWindowVisible(window_->hwnd()));
  EXPECT_EQ(ws_.GetWindowRect(window_->hwnd()).left, 90);

  // A rotation places the icon again (the value may have changed meanwhile).
  common::ProductKey(registry_).WriteDword("iconpos", 70);
  // The rotation message re-reads "iconpos", so 70 is used although no options-changed message
  // came.
  ws_.SendMessage(window_->hwnd(), kRotationChangedMessage, 0, 0);
  EXPECT_EQ(ws_.GetWindowRect(window_->hwnd()).left, 70);
}

TEST_F(ServiceWindowTest, IdleIconIsNotRepaintedWhileWhatItShowsStaysTheSame) {
  common::ProductKey(registry_).WriteDword("showicon", 1);
  Start();
  ws_.Advance(5000);  // the settling repaints are over
  platform::Surface s = ws_.GetWindowSurface(window_->hwnd());
  // pixels[0] is the first byte of the icon's surface, which any repaint overwrites.
  s.pixels[0] = 77;  // a mark that a repaint would overwrite
  ws_.Advance(10000);
  // Ten seconds of ticks with unchanged figures leave the mark, so no repaint ran.
  EXPECT_EQ(s.pixels[0], 77);
  battery_.figures.percent = 40;  // the battery bar drops to 2 strokes
  ws_.Advance(1000);
  // Within one tick of the battery change the icon is repainted and the mark is gone.
  EXPECT_NE(s.pixels[0], 77);
}

}  // namespace
}  // namespace service
