// The Today item as a user meets it: devicehost with its Today screen, the installed service and
// the item, driven with devicectl taps and keys; what the screen shows is read from screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/settings.h"
#include "devicehost/standins/started_log.h"
#include "platform/gfx/image.h"
#include "tests/service_e2e/service_e2e_fixture.h"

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
    // The installation told the Today screen to load its items already; the service's own
    // request on its first start would come at a moment of its choosing and replace the item a
    // test is looking at. The tests reload when they mean to.
    SetDword(common::kProductKeyPath, "init_today", 1);
    StartService();
  }

  // Tells the Today screen to load its items again, as the installer does.
  void Reload() { ws_->PostMessage(ws_->GetDesktopWindow(), WM_SETTINGCHANGE, 0xF2, 0); }
  // The Today screen's window (kNoWindow while there is none).
  Hwnd Screen() {
    Hwnd desktop = ws_->GetDesktopWindow();
    for (Hwnd s = ws_->GetWindow(desktop, GW_CHILD); s != kNoWindow;
         s = ws_->GetWindow(s, GW_HWNDNEXT)) {
      if (ws_->GetClassName(s) == "TodayScreen") return s;
    }
    return kNoWindow;
  }
  // The windows of this class on the Today screen: its items and their children.
  std::vector<Hwnd> OnScreen(const std::string& class_name) {
    std::vector<Hwnd> found;
    std::vector<Hwnd> todo{Screen()};
    while (!todo.empty()) {
      Hwnd parent = todo.back();
      todo.pop_back();
      if (parent == kNoWindow) continue;
      for (Hwnd h = ws_->GetWindow(parent, GW_CHILD); h != kNoWindow;
           h = ws_->GetWindow(h, GW_HWNDNEXT)) {
        if (ws_->GetClassName(h) == class_name) found.push_back(h);
        todo.push_back(h);
      }
    }
    return found;
  }
  // Our item's window, once it is on the Today screen and laid out.
  Hwnd Item() {
    for (Hwnd h : OnScreen("TallydashWindow")) {
      if (ws_->GetWindowRect(h).height() > 0) return h;
    }
    return kNoWindow;
  }
  // The names in the list of items put aside.
  std::vector<std::string> PutAside() {
    std::vector<std::string> names;
    std::ifstream in(root_ + "/run/todayhost.quarantine");
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
  }
  int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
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
  // The libraries of a process's that are among `names`.
  static std::vector<std::string> Mapped(uint32_t pid, std::initializer_list<const char*> names) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
      for (const char* name : names) {
        if (line.find(name) != std::string::npos &&
            std::find(found.begin(), found.end(), name) == found.end()) {
          found.push_back(name);
        }
      }
    }
    return found;
  }
  std::optional<uint32_t> Backlight() {
    auto v = registry_->GetValue(RegRoot::kCurrentUser, "ControlPanel\\Backlight", "ACBrightness");
    if (!v.ok()) return std::nullopt;
    return v.value().dword;
  }
};

TEST_F(TodayE2eTest, ItemShowsLiveFiguresAndAnswersTapsAndKeys) {
  // The item the installation loaded: no reload, which would replace it (its window and its
  // process) while the test holds it.
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow; })) << Log("devicehost");
  Hwnd item = Item();
  Rect r = ws_->GetWindowRect(item);
  ASSERT_TRUE(WaitFor([&] { return ws_->GetWindowRect(item).height() == 36; }));
  r = ws_->GetWindowRect(item);
  // The traffic line changes as the service counts.
  Rect line{r.left + 28, r.top, r.left + 240, r.top + 16};
  ASSERT_TRUE(WaitFor([&] { return HasText(line); }));
  // Shown, the item and the Today screen keep none of what they needed only to start or do not
  // need at rest: ICU (the figures come from the regional conventions), the HTML engine,
  // fontconfig, the picture decoder.
  for (uint32_t pid : {ws_->GetWindowProcessId(item), ws_->GetWindowProcessId(Screen())}) {
    EXPECT_EQ(Mapped(pid, {"libicu", "tb_icu_locale", "litehtml", "tb_html_engine",
                           "libfontconfig", "libstb"}),
              std::vector<std::string>())
        << pid;
  }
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

// Plug-ins that fail in every way a plug-in can, installed beside ours: our item and the
// built-in lines are on the Today screen soon after the device is switched on and stay there,
// while each faulty one is started once, put aside and named in the log.
TEST_F(TodayE2eTest, FaultyPluginsArePutAsideWhileTheScreenStays) {
  const std::vector<std::pair<std::string, int>> faults = {
      {"CrashInEntry", 1},      {"HangInEntry", 2},  {"CrashWhileLoading", 3},
      {"HangWhileLoading", 4},  {"ExitInEntry", 5},  {"ThreadCrashes", 6},
      {"HangsLater", 7}};
  for (const auto& [name, fault] : faults) {
    const std::string key = std::string("Software\\Microsoft\\Today\\Items\\") + name;
    SetText(key, "DLL", "\\Program Files\\" + name + "\\plugin.dll");
    SetDword(key, "Type", 4);
    SetDword(key, "Enabled", 1);
    SetDword(key, "Order", 1);
    fs::create_directories(root_ + "/fs/Program Files/" + name);
    fs::copy_file(TB_FAULTY_PLUGIN + std::to_string(fault) + ".so",
                  root_ + "/fs/Program Files/" + name + "/plugin.dll");
  }
  // Switched off and on again.
  ws_.reset();
  host_->Signal(SIGTERM);
  host_->Wait();
  host_.reset();
  const auto on = std::chrono::steady_clock::now();
  StartHost();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow && OnScreen("TodayLine").size() == 4; },
                      std::chrono::seconds(15)))
      << Log("devicehost");
  const Hwnd ours = Item();
  EXPECT_TRUE(WaitFor([&] { return PutAside().size() == faults.size(); }, std::chrono::seconds(30)))
      << ::testing::PrintToString(PutAside()) << Log("devicehost");
  // Each one is named once; none is started again.
  const std::string log = Log("devicehost");
  for (const auto& [name, fault] : faults) {
    EXPECT_EQ(Count(log, "the Today item " + name + " "), Count(log, name + " does not answer") + 1)
        << name << log;
  }
  EXPECT_EQ(Count(log, "starting it again"), 0) << log;
  // The thread that faults 3 s after its item was made has done so by now: ours stayed.
  EXPECT_GE(std::chrono::steady_clock::now() - on, std::chrono::seconds(5));
  EXPECT_EQ(Item(), ours);
  EXPECT_EQ(OnScreen("TodayLine").size(), 4u);
  EXPECT_TRUE(OnScreen("FaultyItem").empty());
}

// Uninstalled and installed again on a running device, the item comes back as it came the first
// time: within 3 s of each install.
TEST_F(TodayE2eTest, TheItemComesBackAfterUninstallAndInstall) {
  Reload();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow; })) << Log("devicehost");
  for (int round = 0; round < 2; ++round) {
    int code = -1;
    std::string out = Ctl({"uninstall"}, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_TRUE(WaitFor([&] { return Item() == kNoWindow; })) << Log("devicehost");
    out = Ctl({"install", "--from", TB_BUILD_DIR, "--no-hook"}, &code);
    ASSERT_EQ(code, 0) << out;
    const auto installed = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([&] { return Item() != kNoWindow; }, std::chrono::seconds(3)))
        << "round " << round << Log("devicehost");
    EXPECT_LT(std::chrono::steady_clock::now() - installed, std::chrono::seconds(3));
  }
  EXPECT_TRUE(PutAside().empty());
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
  int code = -1;
  Ctl({"today-options", "Tallyband"}, &code);
  ASSERT_EQ(code, 0);
  Hwnd sheet = kNoWindow;
  ASSERT_TRUE(WaitFor([&] { return (sheet = ws_->FindWindow("", "Quorlane Tallyband")) != 0; }));
  // The process with the sheet open is the item's.
  const uint32_t pid = ws_->GetWindowProcessId(sheet);
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] {
    Hwnd item = Item();
    return item != kNoWindow && ws_->GetWindowProcessId(item) != pid;
  })) << Log("devicehost");
  EXPECT_TRUE(PutAside().empty());
}

// The processes whose command line names this device's item host.
std::vector<pid_t> TodayHostsOf(const std::string& root) {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find("todayhost") != std::string::npos && cmdline.find(root) != std::string::npos) {
      pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return pids;
}

TEST_F(TodayE2eTest, AKilledDevicehostTakesTheItemHostsAlong) {
  Reload();
  ASSERT_TRUE(WaitFor([&] { return Item() != kNoWindow && !TodayHostsOf(root_).empty(); }));
  KillHost();
  // Left running, one would keep the device's registry open with no screen to show on.
  EXPECT_TRUE(WaitFor([&] { return TodayHostsOf(root_).empty(); }));
}

}  // namespace
}  // namespace today_e2e
