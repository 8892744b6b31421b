// The Today item as a user meets it: devicehost with its Today screen, the installed service and
// the item, driven with devicectl taps and keys; what the screen shows is read from screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gfx/image.h"
#include "tests/service_e2e/service_e2e_fixture.h"
#include "tools/standins/started_log.h"

namespace today_e2e {
namespace {

using namespace platform;
using service_e2e::WaitFor;
namespace fs = std::filesystem;

constexpr const char* kItemKey = "Software\\Microsoft\\Today\\Items\\\"Tallyband\"";

class TodayE2eTest : public service_e2e::ServiceE2eTest {
 protected:
  void SetUp() override {
    ServiceE2eTest::SetUp();
    if (HasFatalFailure()) return;
    // The entry as the installer writes it.
    SetText(kItemKey, "DLL", "\\Program Files\\Tallyband\\Tallydash.dll");
    SetDword(kItemKey, "Type", 4);
    SetDword(kItemKey, "Enabled", 1);
    SetDword(kItemKey, "Options", 1);
    SetDword(kItemKey, "Order", 0);
    // A main application that records its start.
    SetText("SOFTWARE\\Quorlane\\Tallyband", "languagedir", "\\Program Files\\Tallyband");
    fs::copy_file(root_ + "/fs/Windows/ctlpnl.exe",
                  root_ + "/fs/Program Files/Tallyband/Tallyband.exe",
                  fs::copy_options::overwrite_existing);
    StartService();
  }

  // Tells the Today screen to load its items again, as the installer does.
  void Reload() { ws_->PostMessage(ws_->GetDesktopWindow(), WM_SETTINGCHANGE, 0xF2, 0); }
  Hwnd Item() {
    Hwnd desktop = ws_->GetDesktopWindow();
    for (Hwnd s = ws_->GetWindow(desktop, GW_CHILD); s != kNoWindow;
         s = ws_->GetWindow(s, GW_HWNDNEXT)) {
      for (Hwnd h = ws_->GetWindow(s, GW_CHILD); h != kNoWindow;
           h = ws_->GetWindow(h, GW_HWNDNEXT)) {
        if (ws_->GetClassName(h) == "TallydashWindow") return h;
      }
    }
    return kNoWindow;
  }
  // The screen's pixels of a rectangle (screen coordinates), as bytes.
  std::string Pixels(const Rect& r) {
    ScreenView s = ws_->GetScreen();
    std::string bytes;
    for (int y = r.top; y < r.bottom && y < s.height; ++y) {
      bytes.append(reinterpret_cast<const char*>(s.pixels + y * s.stride + r.left * 3),
                   static_cast<size_t>(r.width()) * 3);
    }
    return bytes;
  }
  // Some pixel drawn in the Today screen's (dark) text colour.
  bool HasText(const Rect& r) {
    std::string p = Pixels(r);
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
      if (static_cast<uint8_t>(p[i]) < 64 && static_cast<uint8_t>(p[i + 1]) < 64 &&
          static_cast<uint8_t>(p[i + 2]) < 64) {
        return true;
      }
    }
    return false;
  }
  void Tap(int x, int y) { Ctl({"tap", std::to_string(x), std::to_string(y)}); }
  std::vector<std::string> Started() {
    auto records = standins::ReadStartedRecords(root_);
    std::vector<std::string> programs;
    if (records.ok()) {
      for (const auto& r : records.value()) programs.push_back(r.program);
    }
    return programs;
  }
  std::optional<uint32_t> Backlight() {
    auto v = registry_->GetValue(RegRoot::kCurrentUser, "ControlPanel\\Backlight", "ACBrightness");
    if (!v.ok()) return std::nullopt;
    return v.value().dword;
  }
};

TEST_F(TodayE2eTest, ItemShowsLiveFiguresAndAnswersTapsAndKeys) {
  Reload();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow; })) << Log("devicehost");
  Hwnd item = Item();
  Rect r = ws_->GetWindowRect(item);
  ASSERT_TRUE(WaitFor([&] { return ws_->GetWindowRect(item).height() == 36; }));
  r = ws_->GetWindowRect(item);
  // The traffic line changes as the service counts.
  Rect line{r.left + 28, r.top, r.left + 240, r.top + 16};
  ASSERT_TRUE(WaitFor([&] { return HasText(line); }));
  std::string before = Pixels(line);
  SendReport(Report("GPRS", 3 * 1048576));
  EXPECT_TRUE(WaitFor([&] { return Pixels(line) != before; }));

  // A tap on the connection icon connects, and the icon changes.
  int icon_x = r.left + 28 + 48 + 52, icon_y = r.top + 18;
  Rect icon{icon_x, icon_y, icon_x + 16, icon_y + 16};
  std::string disconnected = Pixels(icon);
  Tap(icon_x + 8, icon_y + 8);
  EXPECT_TRUE(WaitFor([&] { return Pixels(icon) != disconnected; }));
  EXPECT_TRUE(WaitFor([&] { return RequestData(0)->connected == 1; }));

  // A tap on the brightness bar's sixth cell stores level 5 for the power source (external).
  Tap(r.left + 28 + 19, r.top + 17 + 6);
  EXPECT_TRUE(WaitFor([&] { return Backlight() == 6u; }));

  // Keys: up from the brightness bar to the traffic line; action starts the main application.
  Ctl({"key", "up"});
  Ctl({"key", "action"});
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& p : Started()) {
      if (p == "\\Program Files\\Tallyband\\Tallyband.exe") return true;
    }
    return false;
  })) << ::testing::PrintToString(Started());

  // The screen turns: the item follows the new width.
  Ctl({"rotate"});
  EXPECT_TRUE(WaitFor([&] { return ws_->GetWindowRect(item).width() == 320; }));
}

// A plug-in that crashes or hangs in its entry ends only the Today screen's process, which
// comes back without it while devicehost goes on.
TEST_F(TodayE2eTest, AFaultyPluginTakesOnlyTheTodayScreenDown) {
  struct Case {
    const char* name;
    const char* library;
  } cases[] = {{"Crasher", TB_CRASHING_PLUGIN}, {"Hanger", TB_HANGING_PLUGIN}};
  for (const Case& c : cases) {
    const std::string key = std::string("Software\\Microsoft\\Today\\Items\\") + c.name;
    SetText(key, "DLL", std::string("\\Program Files\\") + c.name + "\\plugin.dll");
    SetDword(key, "Type", 4);
    SetDword(key, "Enabled", 1);
    SetDword(key, "Order", 1);
    fs::create_directories(root_ + "/fs/Program Files/" + c.name);
    fs::copy_file(c.library, root_ + "/fs/Program Files/" + c.name + "/plugin.dll");
    Reload();
    EXPECT_TRUE(WaitFor([&] {
      std::ifstream in(root_ + "/run/todayhost.quarantine");
      for (std::string line; std::getline(in, line);) {
        if (line == c.name) return true;
      }
      return false;
    })) << c.name
        << Log("devicehost");
    // The shell is still there, and the new Today screen shows our item without the faulty one.
    EXPECT_NE(ws_->FindWindow("HHTaskBar", ""), kNoWindow);
    EXPECT_TRUE(WaitFor([&] { return Item() != kNoWindow; }));
  }
}

// A tap on the date strip opens the Today settings; choosing our item there and tapping
// "Options..." opens its options sheet, which a built-in line does not have.
TEST_F(TodayE2eTest, DateStripOpensTheSettingsAndTheItemsOptions) {
  Reload();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow; })) << Log("devicehost");
  Hwnd strip = kNoWindow;
  for (Hwnd h = ws_->GetWindow(ws_->GetDesktopWindow(), GW_CHILD); h != kNoWindow;
       h = ws_->GetWindow(h, GW_HWNDNEXT)) {
    if (ws_->GetClassName(h) == "TodayDate") strip = h;
  }
  ASSERT_NE(strip, kNoWindow);
  Rect r = ws_->GetWindowRect(strip);
  Tap(r.left + r.width() / 2, r.top + r.height() / 2);
  ASSERT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Today") != kNoWindow; }))
      << Log("devicehost");

  // One choice per item, named as listed; find ours and a built-in line by their texts.
  std::string controls = Ctl({"controls", "Today"});
  auto id_of = [&](const std::string& text) {
    std::istringstream lines(controls);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\t\"" + text + "\"\t") != std::string::npos) {
        return line.substr(0, line.find('\t'));
      }
    }
    return std::string();
  };
  std::string ours = id_of("Tallyband"), owner = id_of("Owner");
  std::string options = id_of("Options...");
  ASSERT_FALSE(ours.empty()) << controls;
  ASSERT_FALSE(owner.empty()) << controls;
  ASSERT_FALSE(options.empty()) << controls;

  int code = -1;
  Ctl({"control", "Today", owner, "check", "1"}, &code);
  ASSERT_EQ(code, 0);
  Ctl({"control", "Today", options, "tap"}, &code);
  EXPECT_EQ(code, 1) << "a built-in line has no options";

  Ctl({"control", "Today", ours, "check", "1"}, &code);
  ASSERT_EQ(code, 0);
  Ctl({"control", "Today", options, "tap"}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Quorlane Tallyband") != kNoWindow; }))
      << Log("devicehost");

  // Closing the sheet leaves the settings; OK closes them.
  Ctl({"dialog", "Quorlane Tallyband", "cancel"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Quorlane Tallyband") == kNoWindow; }));
  Ctl({"dialog", "Today", "ok"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Today") == kNoWindow; }));
}

// Ending the Today screen from outside while an item's options are open blames no item: the
// new Today screen loads it again.
TEST_F(TodayE2eTest, AnEndAskedForWhileOptionsAreOpenLeavesTheItemIn) {
  Reload();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow; }));
  Hwnd old_item = Item();
  uint32_t pid = ws_->GetWindowProcessId(old_item);
  int code = -1;
  Ctl({"today-options", "Tallyband"}, &code);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Quorlane Tallyband") != kNoWindow; }));
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return Item() != kNoWindow && Item() != old_item; }))
      << Log("devicehost");
  EXPECT_FALSE(fs::exists(root_ + "/run/todayhost.quarantine"));
}

}  // namespace
}  // namespace today_e2e
