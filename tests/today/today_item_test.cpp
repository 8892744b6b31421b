// The item window on the test window system: a parent that answers as the Today screen does
// and a service window that answers data requests as the service does.
#include "today/today_item.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "platform/core/device_router.h"
#include "platform/testing/fake_backlight.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_power.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/ui.h"
#include "tests/today/comma_locale.h"
#include "today/today_options.h"

namespace today {
namespace {

using namespace platform;

// Every call succeeds, and each message box is logged and answered IDOK; the options test installs
// its own handler on ui_ instead.
class NoShell : public Shell {
 public:
  Status AddNotification(const BubbleNotification&) override { return Status::Ok(); }
  Status RemoveNotification(std::string_view, uint32_t) override { return Status::Ok(); }
  int MessageBox(Hwnd, std::string_view text, std::string_view, uint32_t) override {
    boxes.emplace_back(text);
    return IDOK;
  }
  Status Execute(std::string_view, std::string_view, int) override { return Status::Ok(); }
  std::vector<std::string> boxes;
};

// The fake Today screen answers this colour for the text request and Rgb(200, 0, 0) for any other
// colour, which is how the selection test finds highlighted pixels.
constexpr gfx::ColorRef kText = gfx::Rgb(0, 0, 255);

class TodayItemTest : public ::testing::Test {
 protected:
  // The default of 5 builds the current platform; the legacy fixture passes 4, which also switches
  // the minor version from 2 to 20.
  explicit TodayItemTest(int os_major = 5) : ws_(clock_, {240, 320, 96, 96}) {
    profile_.os_major = os_major;
    profile_.os_minor = os_major == 4 ? 20 : 2;
    auto backlight = std::make_unique<platform::testing::FakeBacklight>();
    // The log is taken before the driver is moved into devices_, so the test keeps access to the
    // backlight calls after giving up ownership.
    backlight_log_ = backlight->log();
    devices_.AddDriver("BKL1:", std::move(backlight));
    ui_ = std::make_unique<ui::Ui>(ws_, &locale_);
    platform_ = std::make_unique<ui::PluginPlatform>(ui::PluginPlatform{
        ws_, *ui_, registry_, processes_, shell_, locale_, libraries_, devices_, power_, profile_,
        nullptr, [](std::string_view, int size) -> std::optional<gfx::Icon> {
          // The icon loader returns a solid green square of the requested size with a mask of all
          // ones.
          gfx::Icon icon{gfx::Bitmap(size, size, gfx::Rgb(0, 128, 0)),
                         std::vector<uint8_t>(static_cast<size_t>(size * size), 1)};
          return icon;
        }});
    EXPECT_TRUE(ws_.RegisterClass({"TodayScreen",
                                   [this](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                                     return TodayScreen(h, m, w, l);
                                   },
                                   -1})
                    .ok());
    screen_ = ws_.CreateWindow({"TodayScreen", "", WS_VISIBLE, 0, 0, 0, 240, 300, 0, nullptr});
  }

  // Reuses the taskbar when one already exists, so a second call only adds a new service window.
  // Its window procedure answers requests synchronously: the reply reaches the item before the
  // request message returns.
  void StartService() {
    Hwnd taskbar = ws_.FindWindow("HHTaskBar", "");
    if (taskbar == kNoWindow) taskbar = ws_.AddTaskbar();
    request_msg_ = ws_.RegisterWindowMessage("GPRSRequestDataMessage");
    connect_msg_ = ws_.RegisterWindowMessage("TallybandConnectMessage");
    service_ = ws_.AddForeignWindow(
        {"NotifyIcon", "STNotifyIcon", WS_CHILD | WS_VISIBLE, 0, 0, 0, 16, 16, taskbar, nullptr},
        4242, [this](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
          if (m == request_msg_) {
            ++requests_;
            // The request's LParam is stored as the reply's period, so the reply echoes what the
            // item asked for.
            reply_.period = static_cast<uint32_t>(l);
            auto bytes = common::EncodeDataReply(reply_);
            CopyDataStruct cds{0, static_cast<uint32_t>(bytes.size()), bytes.data()};
            // The reply goes back with WM_COPYDATA to the window handle that arrived in WParam.
            ws_.SendMessage(static_cast<Hwnd>(w), WM_COPYDATA, 0, reinterpret_cast<LParam>(&cds));
          } else if (m == connect_msg_) {
            connects_.push_back(static_cast<int>(w));
            // After a connect, the next reply reports the requested state.
            reply_.connected = static_cast<int32_t>(w);
          }
          return 0;
        });
  }

  // Answers the colour, watermark and took-selection messages as the Today screen does. The
  // watermark is plain white, so drawn text stands out in pixel counts.
  LResult TodayScreen(Hwnd h, uint32_t m, WParam w, LParam l) {
    switch (m) {
      case ui::TODAYM_GETCOLOR:
        return w == ui::TODAYCOLOR_TEXT ? kText : gfx::Rgb(200, 0, 0);
      case ui::TODAYM_DRAWWATERMARK: {
        auto* info = reinterpret_cast<ui::TodayDrawWatermarkInfo*>(l);
        info->dc->FillRect({0, 0, info->rect.right, info->rect.bottom}, gfx::kWhite);
        return 1;
      }
      case ui::TODAYM_TOOKSELECTION:
        ++took_selection_;
        return 0;
      default:
        return ws_.DefWindowProc(h, m, w, l);
    }
  }

  // Attaches the plug-in and creates an item of the Today screen.
  Hwnd CreateItem() {
    // A new plug-in is made on each call, and the record is enabled because a disabled record
    // yields no window.
    plugin_ = std::make_unique<TodayPlugin>(*platform_);
    item_record_.enabled = 1;
    Hwnd item = plugin_->CreateItem(&item_record_, screen_, false);
    // 36 is the height that ItemHeight gives at 96 dpi with default options.
    ws_.MoveWindow(item, 0, 0, 240, 36, false);
    return item;
  }
  // The item writes its height into item_record_.cyp; the tests show a return of 1 when the height
  // was stored and 0 when it stayed the same.
  LResult Query() {
    return ws_.SendMessage(plugin_->item(), ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                           reinterpret_cast<WParam>(&item_record_), 0);
  }
  LResult Send(uint32_t msg, WParam w, LParam l = 0) {
    return ws_.SendMessage(plugin_->item(), msg, w, l);
  }
  // The press and release land on the same point; the legacy test shows the action happens on
  // release.
  void Tap(int x, int y) {
    Send(WM_LBUTTONDOWN, 0, MakeLParam(x, y));
    Send(WM_LBUTTONUP, 0, MakeLParam(x, y));
  }
  // Reads 3 bytes per pixel in the order Rgb takes them and clips the rectangle to the surface.
  int CountColour(gfx::ColorRef c, const gfx::Rect& r) {
    Surface s = ws_.GetWindowSurface(plugin_->item());
    int n = 0;
    for (int y = r.top; y < std::min(r.bottom, s.height); ++y) {
      for (int x = r.left; x < std::min(r.right, s.width); ++x) {
        const uint8_t* p = s.pixels + y * s.stride + x * 3;
        n += gfx::Rgb(p[0], p[1], p[2]) == c;
      }
    }
    return n;
  }
  uint32_t ReadDword(RegRoot root, const char* key, const char* name) {
    auto v = registry_.GetValue(root, key, name);
    // 0xDEAD marks a missing value, so a missing value can never pass as 0, 1 or 10.
    return v.ok() ? v.value().dword : 0xDEAD;
  }

  platform::testing::ManualClock clock_;
  platform::testing::FakeWindowSystem ws_;
  platform::testing::MemoryRegistry registry_;
  platform::testing::FakeProcesses processes_;
  NoShell shell_;
  test::CommaLocale locale_;
  platform::testing::FakeLibraries libraries_;
  DeviceRouter devices_;
  platform::testing::FakePower power_;
  DeviceProfile profile_;
  std::shared_ptr<platform::testing::FakeBacklight::Log> backlight_log_;
  std::unique_ptr<ui::Ui> ui_;
  std::unique_ptr<ui::PluginPlatform> platform_;
  std::unique_ptr<TodayPlugin> plugin_;
  ui::TodayListItem item_record_;
  Hwnd screen_ = 0, service_ = 0;
  uint32_t request_msg_ = 0, connect_msg_ = 0;
  int requests_ = 0, took_selection_ = 0;
  std::vector<int> connects_;
  // With traffic type 2, these values give the line "Month: 1,5MB / 0,50  7Kbit/s".
  common::DataReply reply_{0, 1572864, 0.5, 1000, 80, 125, 1, 0, 0};
};

// The first query stores the height 36 and requests data, because there are no figures yet. The
// second query asks for nothing. After the first timer tick at 3000 ms, each query requests, so
// two more queries bring the count to 3.
TEST_F(TodayItemTest, RefreshCycleAsksWhenDueAndReportsTheHeight) {
  StartService();
  common::ProductKey(registry_).WriteDword("todaytraffictype", 2);
  CreateItem();
  EXPECT_EQ(Query(), 1);  // the height was stored
  EXPECT_EQ(item_record_.cyp, 36u);
  EXPECT_EQ(requests_, 1);
  EXPECT_EQ(plugin_->figures().traffic_text, "Month: 1,5MB / 0,50  7Kbit/s");
  EXPECT_EQ(Query(), 0);  // same height; figures there and no tick yet: no request
  EXPECT_EQ(requests_, 1);
  ws_.Advance(3000);  // timer 1 at the default interval
  Query();
  Query();
  EXPECT_EQ(requests_, 3);  // from the first tick on, every query asks
  // The text is drawn in the Today screen's text colour.
  ws_.UpdateWindow(plugin_->item());
  // The text starts at x 28 at 96 dpi, inside the first 19 rows.
  EXPECT_GT(CountColour(kText, {28, 0, 240, 19}), 20);
}

// The service's window is kept between requests; a service started again (a new window) is
// found at the next request.
TEST_F(TodayItemTest, AServiceStartedAgainIsFoundAgain) {
  // After the old service window is destroyed and a new one is made, the next due request reaches
  // the new window and brings back the 2 MB traffic value.
  StartService();
  CreateItem();
  Query();
  ASSERT_EQ(requests_, 1);
  ws_.DestroyWindow(service_);
  reply_.traffic = 2 * 1048576;
  StartService();
  ws_.Advance(3000);
  Query();
  EXPECT_EQ(requests_, 2);
  EXPECT_EQ(plugin_->figures().traffic, 2 * 1048576);
}

// The height is still stored, but with no data nothing is drawn in the text colour.
TEST_F(TodayItemTest, WithoutTheServiceNothingIsSentAndNothingShows) {
  CreateItem();
  EXPECT_EQ(Query(), 1);
  EXPECT_FALSE(plugin_->figures().HasData());
  ws_.UpdateWindow(plugin_->item());
  EXPECT_EQ(CountColour(kText, {0, 0, 240, 36}), 0);
}

TEST_F(TodayItemTest, DisabledItemMakesNoWindow) {
  // A record left at its defaults is not enabled, so no window is made.
  plugin_ = std::make_unique<TodayPlugin>(*platform_);
  ui::TodayListItem off;
  EXPECT_EQ(plugin_->CreateItem(&off, screen_, false), kNoWindow);
}

// A stored 100 is clamped to 60 when it is read. A request comes only once 60 s have passed: none
// at 59 s, one at 60 s. After MarkIntervalChanged, the next query clamps the stored 1 up to 3.
TEST_F(TodayItemTest, IntervalIsClampedOnUse) {
  StartService();
  common::ProductKey(registry_).WriteDword("todayrefreshrate", 100);
  CreateItem();
  Query();
  EXPECT_EQ(plugin_->options().refresh_rate, 60u);
  ws_.Advance(59000);
  Query();
  EXPECT_EQ(requests_, 1);
  ws_.Advance(1000);
  Query();
  EXPECT_EQ(requests_, 2);
  plugin_->options().refresh_rate = 1;  // as the options page would store it
  plugin_->MarkIntervalChanged();
  Query();
  EXPECT_EQ(plugin_->options().refresh_rate, 3u);
}

TEST_F(TodayItemTest, TapOnConnectionIconConnectsAndTheIconChanges) {
  StartService();
  CreateItem();
  Query();
  ws_.UpdateWindow(plugin_->item());
  int x = plugin_->positions().connection_x;
  // The icon occupies 16 pixels, from row 18 to row 34; the tap lands 4 pixels inside it.
  gfx::Rect icon{x, 18, x + 16, 34};
  Surface s = ws_.GetWindowSurface(plugin_->item());
  std::vector<uint8_t> before(s.pixels, s.pixels + s.stride * s.height);
  Tap(x + 4, 25);
  EXPECT_EQ(connects_, std::vector<int>{1});
  EXPECT_EQ(plugin_->figures().connected, 1);
  ws_.UpdateWindow(plugin_->item());
  s = ws_.GetWindowSurface(plugin_->item());
  int changed = 0;
  for (int y = icon.top; y < icon.bottom; ++y) {
    for (int i = icon.left * 3; i < icon.right * 3; ++i)
      changed += before[y * s.stride + i] != s.pixels[y * s.stride + i];
  }
  // Counts bytes, not pixels, that differ inside the icon area after the state changes.
  EXPECT_GT(changed, 10);
  Tap(x + 4, 25);
  // The second tap asks for a disconnect, sending 0.
  EXPECT_EQ(connects_, (std::vector<int>{1, 0}));
}

TEST_F(TodayItemTest, BrightnessTapAndActionKeySetTheStoredLevel) {
  StartService();
  CreateItem();
  Query();
  ws_.UpdateWindow(plugin_->item());
  const gfx::Rect panel = plugin_->positions().panel;
  // The first cell selects level 0, which is stored as 1 in the registry.
  Tap(panel.left + 1, panel.top + 2);  // the first cell: level 0, stored as 1 (on battery)
  EXPECT_EQ(ReadDword(RegRoot::kCurrentUser, "ControlPanel\\Backlight", "Brightness"), 1u);
  EXPECT_EQ(plugin_->backlight_level(), 0);
  Tap(panel.right - 1, panel.top + 2);  // the automatic cell without a sensor: the highest
  // Without a light sensor, the automatic cell chooses the highest level, which is stored as 10.
  EXPECT_EQ(ReadDword(RegRoot::kCurrentUser, "ControlPanel\\Backlight", "Brightness"), 10u);
  // The action key on the panel steps from 9 to 0 (no sensor).
  EXPECT_EQ(plugin_->selection(), Element::kBrightnessPanel);
  // On the brightness panel, the action key steps as StepLevel does without a sensor: 9 goes to 0,
  // then 0 goes to 2.
  Send(ui::WM_TODAYCUSTOM_ACTION, 0);
  EXPECT_EQ(plugin_->backlight_level(), 0);
  Send(ui::WM_TODAYCUSTOM_ACTION, 0);
  EXPECT_EQ(plugin_->backlight_level(), 2);
  EXPECT_FALSE(backlight_log_->calls.empty());
}

TEST_F(TodayItemTest, KeysMoveTheSelectionAndActionStartsTheMainApplication) {
  StartService();
  common::ProductKey(registry_).WriteText("languagedir", "\\Program Files\\Tallyband");
  CreateItem();
  Query();
  // Entering with VK_DOWN selects the traffic line and returns 1, meaning the key was handled.
  EXPECT_EQ(Send(ui::WM_TODAYCUSTOM_RECEIVEDSELECTION, VK_DOWN), 1);
  EXPECT_EQ(plugin_->selection(), Element::kTrafficLine);
  // A return of 0 hands the key back to the screen, so the selection moves to the item above.
  EXPECT_EQ(Send(ui::WM_TODAYCUSTOM_USERNAVIGATION, VK_UP), 0);  // on to the item above
  EXPECT_EQ(Send(ui::WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN), 1);
  EXPECT_EQ(Send(ui::WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT), 1);
  EXPECT_EQ(plugin_->selection(), Element::kBatteryPanel);
  Send(ui::WM_TODAYCUSTOM_LOSTSELECTION, 0);
  EXPECT_EQ(plugin_->selection(), Element::kNone);
  Send(ui::WM_TODAYCUSTOM_RECEIVEDSELECTION, VK_DOWN);
  // Action on the traffic line starts the program in the stored language folder through the shell.
  Send(ui::WM_TODAYCUSTOM_ACTION, 0);
  auto starts = processes_.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "\\Program Files\\Tallyband\\Tallyband.exe");
  EXPECT_TRUE(starts[0].shell);
  // The selected line is drawn in the highlighted colours.
  ws_.UpdateWindow(plugin_->item());
  // The red used here is what the fake screen answers for colours other than text, so highlighted
  // pixels can be counted.
  EXPECT_GT(CountColour(gfx::Rgb(200, 0, 0), {23, 2, 240, 17}), 100);
}

TEST_F(TodayItemTest, TapsStartBrowserMailAndPowerSettings) {
  StartService();
  // The browser path comes from the http open command; the quotes and the %1 argument are dropped.
  registry_.CreateKey(RegRoot::kClassesRoot, "\\http\\Shell\\Open\\Command").value();
  (void)registry_.SetValue(RegRoot::kClassesRoot, "\\http\\Shell\\Open\\Command",
                           RegValue::Text("", "\"\\Program Files\\Web\\web.exe\" %1"));
  CreateItem();
  Query();
  ws_.UpdateWindow(plugin_->item());
  Positions p = plugin_->positions();
  Tap(p.browser_x + 2, 25);
  Tap(p.inbox_x + 2, 25);
  Tap(p.gauge.left, 25);
  auto starts = processes_.starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].program, "\\Program Files\\Web\\web.exe");
  EXPECT_EQ(starts[1].program, "\\Windows\\tmail.exe");
  // A tap on the battery gauge opens the power settings applet.
  EXPECT_EQ(starts[2].program, "\\Windows\\ctlpnl.exe");
  EXPECT_EQ(starts[2].command_line, "cplmain.cpl,3,0");
  // Runs the posted messages so the took-selection notification reaches the screen.
  ws_.RunPending();
  EXPECT_EQ(took_selection_, 1);  // taken once, while nothing was selected
}

class LegacyTodayItemTest : public TodayItemTest {
 protected:
  LegacyTodayItemTest() : TodayItemTest(4) {}
};

// On the legacy platform, pen-down selects nothing and does not notify the screen, but pen-up
// still toggles the connection.
TEST_F(LegacyTodayItemTest, PenDownSelectsNothingButTheTapStillActs) {
  StartService();
  CreateItem();
  Query();
  ws_.UpdateWindow(plugin_->item());
  int x = plugin_->positions().connection_x + 4;
  Send(WM_LBUTTONDOWN, 0, MakeLParam(x, 25));
  ws_.RunPending();
  EXPECT_EQ(plugin_->selection(), Element::kNone);
  EXPECT_EQ(took_selection_, 0);
  Send(WM_LBUTTONUP, 0, MakeLParam(x, 25));
  EXPECT_EQ(connects_, std::vector<int>{1});
  EXPECT_EQ(plugin_->positions().panel.left, 30);  // the legacy row starts one unit right of T
}

TEST_F(TodayItemTest, OptionsPagesCheckClampAndStore) {
  StartService();
  CreateItem();
  Query();
  std::vector<std::string> boxes;
  ui_->message_box_handler = [&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text + "|" + r.caption);
    return 1;
  };
  // Builds a fresh sheet each time and returns how many data requests pressing OK caused.
  auto apply = [&](const std::string& interval, bool traffic_off) {
    OptionsSheet options(*plugin_, *ui_, nullptr);
    ui::PropertySheet& sheet = options.sheet();
    EXPECT_TRUE(sheet.Create(screen_));
    ui::PropertyPage* display = sheet.page(0);
    // The interval shows in its edit, beside (not under) the up-down.
    ui::Control* edit = display != nullptr ? display->GetDlgItem(1000) : nullptr;
    if (edit == nullptr) {
      ADD_FAILURE() << "the Display page has no interval field";
      return 0;
    }
    EXPECT_EQ(edit->text(), std::to_string(plugin_->options().refresh_rate));
    EXPECT_GE(edit->ClientRect().width(), ui_->ScaleX(10));
    edit->SetText(interval);
    // Unchecking the traffic line disables control 1013, which keeps its checked state.
    if (traffic_off) display->GetDlgItem(1012)->Send(ui::BM_CLICK);
    // Without the traffic line its options are disabled but keep their states.
    EXPECT_EQ(display->GetDlgItem(1013)->enabled(), !traffic_off);
    EXPECT_TRUE(sheet.SetActivePage(1));
    sheet.page(1)->GetDlgItem(1005)->Send(ui::BM_CLICK);  // browser icon off
    int before = requests_;
    sheet.PressOk();
    return requests_ - before;
  };
  auto stored = [&](const char* name) {
    // 0xDEAD marks a value that was never written.
    return common::ProductKey(registry_).TryReadDword(name).value_or(0xDEAD);
  };
  struct Case {
    const char* field;
    uint32_t stored;
  } cases[] = {{"10", 10}, {"2", 3}, {"61", 60}};
  for (const Case& c : cases) {
    EXPECT_GE(apply(c.field, false), 1) << c.field;
    EXPECT_EQ(stored("todayrefreshrate"), c.stored) << c.field;
    EXPECT_EQ(plugin_->options().refresh_rate, c.stored);
  }
  EXPECT_EQ(stored("todayshowie"), 0u);
  EXPECT_TRUE(boxes.empty());
  // A bad interval rejects the whole OK press. A message box appears and nothing on the page is
  // stored, including the traffic checkbox.
  for (const char* bad : {"12a", ""}) {
    apply(bad, true);
    EXPECT_EQ(stored("todayrefreshrate"), 60u) << bad;
    EXPECT_EQ(stored("todayshowtraffic"), 1u) << bad;  // nothing of the page was taken
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Error parsing time period.|Tallydash");
  apply("5", true);
  EXPECT_EQ(stored("todayshowtraffic"), 0u);
  EXPECT_EQ(stored("todayshowcost"), 1u);  // kept while disabled
  // With the traffic line hidden, the height drops from 36 to 20.
  EXPECT_EQ(Query(), 1);                   // the item is lower now
  EXPECT_EQ(item_record_.cyp, 20u);
}

// A hosted item leaves its own icon to the host. It sends the host the registered draw-over
// message and forwards taps in that area to the host, adding the item's top of 10 to y, so (5, 6)
// arrives as (5, 16). The host's answer of 5 is returned and nothing starts.
TEST_F(TodayItemTest, HostedItemLeavesItsIconAreaToTheHost) {
  StartService();
  uint32_t draw_over = ws_.RegisterWindowMessage("CorniceDrawIconOverPlugin");
  int drawn_over = 0, forwarded = 0;
  Hwnd host = ws_.AddForeignWindow({"Host", "", WS_VISIBLE, 0, 0, 40, 240, 200, 0, nullptr}, 77,
                                   [&](Hwnd, uint32_t m, WParam, LParam l) -> LResult {
                                     if (m == draw_over) ++drawn_over;
                                     if (m == WM_LBUTTONUP) {
                                       forwarded = static_cast<int>(l);
                                       return 5;
                                     }
                                     if (m == ui::TODAYM_GETCOLOR) return kText;
                                     return 0;
                                   });
  plugin_ = std::make_unique<TodayPlugin>(*platform_);
  item_record_.enabled = 1;
  Hwnd item = plugin_->CreateItem(&item_record_, host, true);
  ws_.MoveWindow(item, 0, 10, 240, 36, false);
  Query();
  ws_.UpdateWindow(item);
  EXPECT_GE(drawn_over, 1);
  // The own icon is the host's to draw; a tap on its area goes to the host in its coordinates.
  EXPECT_EQ(CountColour(gfx::Rgb(20, 80, 150), {0, 0, 18, 18}), 0);
  EXPECT_EQ(Send(WM_LBUTTONUP, 0, MakeLParam(5, 6)), 5);
  EXPECT_EQ(forwarded, MakeLParam(5, 16));
  EXPECT_TRUE(processes_.starts().empty());
}

// Each call returns a new icon, 12 by 11 at 96 dpi.
TEST_F(TodayItemTest, TabIconIsANewIconOfItsScaledSize) {
  plugin_ = std::make_unique<TodayPlugin>(*platform_);
  auto a = plugin_->TabIcon(), b = plugin_->TabIcon();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->width(), 12);
  EXPECT_EQ(a->height(), 11);
}

}  // namespace
}  // namespace today
