// The system's windows on a screen that turns, as a user meets them on a running device at 96 and
// 192 dpi: the main sheet with the Options sheet over it, their menu bars, the title bar's OK and
// the taskbar's clock beside it and the pop-up all take the new screen's shape after
// `devicectl rotate`. And a walk over every dialog and page at both densities, in portrait and
// landscape, in English and German, that finds no text cut by its control (`clipped`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/settings.h"
#include "platform/linux/device/device_root.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

using platform::Hwnd;
using platform::kNoWindow;
using platform::Rect;

std::string Hex(Hwnd h) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", h);
  return buffer;
}

std::string Show(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

class LayoutE2eTest : public ServiceE2eTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ServiceE2eTest::SetUp();
    if (HasFatalFailure()) return;
    scale_ = GetParam() / 96;
    if (scale_ != 1) {
      KillHost();
      auto root = platform::linux_backend::DeviceRoot::Open(root_);
      ASSERT_TRUE(root.ok());
      platform::DeviceProfile profile = root.value()->profile();
      profile.dpi = GetParam();
      profile.screen_width = 240 * scale_;
      profile.screen_height = 320 * scale_;
      ASSERT_TRUE(root.value()->SaveProfile(profile).ok());
      StartHost();
    }
  }
  void TearDown() override {
    if (Ctl({"ps"}).find("Tallyband.exe") != std::string::npos) Ctl({"kill", "Tallyband.exe"});
    ServiceE2eTest::TearDown();
  }

  int S(int n) const { return n * scale_; }
  // The screen after a turn: "320x240" and the like.
  std::pair<int, int> Rotate() {
    const std::string out = Ctl({"rotate"});
    int w = 0, h = 0;
    EXPECT_EQ(std::sscanf(out.c_str(), "%dx%d", &w, &h), 2) << out;
    return {w, h};
  }
  // The visible top-level windows of a class, owned by the process of `owner`.
  std::vector<Hwnd> Windows(const std::string& cls, Hwnd owner) {
    std::vector<Hwnd> out;
    for (Hwnd h : ws_->TopLevelWindows()) {
      if (ws_->GetClassName(h) == cls && ws_->IsWindowVisible(h) &&
          ws_->GetWindowProcessId(h) == ws_->GetWindowProcessId(owner)) {
        out.push_back(h);
      }
    }
    return out;
  }
  // A control's rectangle on the screen, as `devicectl controls` lists it.
  Rect ControlRect(Hwnd dialog, int id) {
    const std::string list = Ctl({"controls", Hex(dialog)});
    const size_t line = list.find(std::to_string(id) + "\t");
    Rect r{};
    if (line != std::string::npos) {
      const size_t at = list.find("rect=", line);
      std::sscanf(list.c_str() + at, "rect=(%d,%d)-(%d,%d)", &r.left, &r.top, &r.right, &r.bottom);
    }
    return r;
  }
  // White pixels (the taskbar's clock is white on blue) in a rectangle of the screen.
  int WhitePixels(const Rect& r) {
    platform::ScreenView s = ws_->GetScreen();
    int n = 0;
    for (int y = r.top; y < r.bottom && y < s.height; ++y) {
      for (int x = std::max(0, r.left); x < r.right && x < s.width; ++x) {
        const uint8_t* p = s.pixels + y * s.stride + x * 3;
        n += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    }
    return n;
  }
  // Everything of the main application that follows a screen of w x h.
  void ExpectSheetsOn(int w, int h, Hwnd main_sheet, size_t sheets) {
    const Rect work{0, S(26), w, h - S(26)};
    EXPECT_TRUE(WaitFor([&] {
      auto all = Windows("Dialog", main_sheet);
      if (all.size() != sheets) return false;
      for (Hwnd s : all) {
        if (ws_->GetWindowRect(s) != work) return false;
      }
      return true;
    })) << Windows("Dialog", main_sheet).size()
        << " sheets, the first at "
        << Show(ws_->GetWindowRect(Windows("Dialog", main_sheet).front())) << ", not "
        << Show(work);
    const Rect bar{0, h - S(26), w, h};
    EXPECT_TRUE(WaitFor([&] {
      auto bars = Windows("menu_worker", main_sheet);
      for (Hwnd b : bars) {
        if (ws_->GetWindowRect(b) != bar) return false;
      }
      return bars.size() == sheets;
    })) << "the menu bars are not across "
        << Show(bar);
    const Rect ok{w - S(30), 0, w, S(26)};
    EXPECT_TRUE(WaitFor([&] {
      Hwnd h = ws_->FindWindow("TitleOk", "");
      return h != kNoWindow && ws_->GetWindowRect(h) == ok;
    })) << "the title bar's OK is not at "
        << Show(ok);
    // ... and above the taskbar, not hidden under it (the first of the two in the Z order).
    for (Hwnd top : ws_->TopLevelWindows()) {
      const std::string cls = ws_->GetClassName(top);
      if (cls == "TitleOk" || cls == "HHTaskBar") {
        EXPECT_EQ(cls, "TitleOk") << "the taskbar covers the title bar's OK";
        break;
      }
    }
    // The clock stands left of the OK, on the taskbar, in either orientation.
    EXPECT_TRUE(WaitFor([&] {
      return WhitePixels({ok.left - S(40), S(4), ok.left - S(4), S(22)}) > S(20);
    })) << "no clock left of the title bar's OK";
  }

  int scale_ = 1;
};

TEST_P(LayoutE2eTest, EveryWindowFollowsTheTurningScreen) {
  const std::string product(common::kProductKeyPath);
  SetDword(product, "showicon", 1);
  SetText(product, "languagedir", "\\Program Files\\Tallyband");
  StartNetlog("");
  StartService();
  int code = -1;
  Ctl({"start", "\\Program Files\\Tallyband\\Tallyband.exe"}, &code);
  ASSERT_EQ(code, 0);
  Hwnd owner = kNoWindow, sheet = kNoWindow;
  ASSERT_TRUE(WaitFor([&] {
    owner = ws_->FindWindow("QuorlaneMonitorMegaWndClass", "Quorlane Tallyband");
    if (owner == kNoWindow) return false;
    auto sheets = Windows("Dialog", owner);
    sheet = sheets.empty() ? kNoWindow : sheets.front();
    return sheet != kNoWindow &&
           Ctl({"controls", Hex(sheet)}).find("1014\tstatic") != std::string::npos;
  })) << Log("Tallyband");
  Ctl({"dialog", Hex(sheet), "menu", "Tools/Options..."}, &code);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(WaitFor([&] { return Windows("Dialog", owner).size() == 2; }));
  const Hwnd options = Windows("Dialog", owner).front();  // the newest, on top
  const int chart_left = ControlRect(sheet, 1014).left;

  // Landscape: both sheets, their menu bars and the OK take the new shape.
  auto [w, h] = Rotate();
  EXPECT_EQ(w, S(320));
  EXPECT_EQ(h, S(240));
  ExpectSheetsOn(w, h, sheet, 2);
  Ctl({"dialog", Hex(options), "cancel"});
  // The page under the Options sheet laid out too: the chart is as wide as the page less
  // ScaleX(2) on each side.
  EXPECT_TRUE(WaitFor([&] { return Windows("Dialog", owner).size() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return ControlRect(sheet, 1014).right == chart_left + w - S(4); }))
      << Ctl({"controls", Hex(sheet)});

  // Turned on to portrait (upside down): every window where it was.
  std::tie(w, h) = Rotate();
  EXPECT_EQ(w, S(240));
  ExpectSheetsOn(w, h, sheet, 1);
  EXPECT_TRUE(WaitFor([&] { return ControlRect(sheet, 1014).right == chart_left + w - S(4); }))
      << Ctl({"controls", Hex(sheet)});
  Ctl({"dialog", Hex(sheet), "ok"});
  EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(owner); }));

  // The pop-up, opened from the icon, stays centred under the taskbar.
  Ctl({"tap", std::to_string(S(128)), std::to_string(S(12))});
  Hwnd popup = kNoWindow;
  ASSERT_TRUE(WaitFor([&] {
    return (popup = ws_->FindWindow("TallyvigilPopup", "")) != kNoWindow;
  })) << Log("tallyvigil");
  std::tie(w, h) = Rotate();
  EXPECT_TRUE(WaitFor([&] {
    const Rect r = ws_->GetWindowRect(popup);
    return r.left == (w - r.width()) / 2 && r.top == S(26);
  })) << Show(ws_->GetWindowRect(popup));
}

INSTANTIATE_TEST_SUITE_P(Dpi, LayoutE2eTest, ::testing::Values(96, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

// One device for the whole walk: devicehost restarts once for 192 dpi, Tallyband once per
// language, and the screen turns under the open program, as a user would turn it.
class ClippingWalkTest : public ServiceE2eTest {
 protected:
  void TearDown() override {
    // A walk that stopped half-way leaves Tallyband open: it would outlive devicehost.
    if (Ctl({"ps"}).find("Tallyband.exe") != std::string::npos) Ctl({"kill", "Tallyband.exe"});
    ServiceE2eTest::TearDown();
  }
  void UseDpi(int dpi) {
    if (dpi == dpi_) return;
    KillHost();
    auto root = platform::linux_backend::DeviceRoot::Open(root_);
    ASSERT_TRUE(root.ok());
    platform::DeviceProfile profile = root.value()->profile();
    profile.dpi = dpi;
    profile.screen_width = 240 * dpi / 96;
    profile.screen_height = 320 * dpi / 96;
    ASSERT_TRUE(root.value()->SaveProfile(profile).ok());
    StartHost();
    dpi_ = dpi;
  }
  // The German translation (tests/app/data, UTF-8) as the phone's files are: UTF-16LE.
  void UseLanguage(const std::string& language) {
    const std::string file = HostPath("\\Program Files\\Tallyband\\localization.txt");
    language_ = language;
    if (language == "en") {
      std::filesystem::remove(file);
      return;
    }
    std::stringstream utf8;
    utf8 << std::ifstream(std::string(TB_SOURCE_DIR) + "/tests/app/data/localization_" + language +
                          ".txt")
                .rdbuf();
    std::u32string text;
    const std::string in = utf8.str();
    for (size_t i = 0; i < in.size();) {
      const unsigned char c = static_cast<unsigned char>(in[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
      for (int k = 1; k < n && i + k < in.size(); ++k) cp = (cp << 6) | (in[i + k] & 0x3F);
      text.push_back(cp);
      i += n;
    }
    std::string out = "\xFF\xFE";
    for (char32_t cp : text) {  // the Latin and German letters all lie in the first plane
      out.push_back(static_cast<char>(cp & 0xFF));
      out.push_back(static_cast<char>(cp >> 8));
    }
    std::ofstream(file, std::ios::binary) << out;
    ASSERT_GT(text.size(), 100u) << "no translation file for " << language;
  }
  // The newest visible dialog of a process (the top of the Z order).
  Hwnd TopDialog(Hwnd of) {
    for (Hwnd h : ws_->TopLevelWindows()) {
      if (ws_->GetClassName(h) == "Dialog" && ws_->IsWindowVisible(h) &&
          ws_->GetWindowProcessId(h) == ws_->GetWindowProcessId(of)) {
        return h;
      }
    }
    return kNoWindow;
  }
  // Waits for a new dialog over `below` and returns it.
  Hwnd DialogOver(Hwnd below, Hwnd of) {
    Hwnd top = kNoWindow;
    if (HasFailure()) return top;
    EXPECT_TRUE(WaitFor([&] { return (top = TopDialog(of)) != kNoWindow && top != below; }))
        << where_;
    return top;
  }
  // Every clipped control of the dialog or sheet page shown now, with where it was seen.
  void Look(Hwnd dialog, const std::string& name) {
    if (HasFailure()) return;
    const std::string list = Ctl({"controls", Hex(dialog)});
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("clipped") != std::string::npos)
        clipped_ += where_ + " " + name + ": " + line + "\n";
    }
    ++looked_;
  }
  // A menu path as the bar shows it in the language of the walk.
  std::string Menu(const std::string& english) const {
    if (language_ != "de") return english;
    if (english == "Tools/About...") return "Extras/Info...";
    if (english == "Tools/Profiles...") return "Extras/Profile...";
    return "Extras/Optionen...";
  }
  // Waits for what a step brings about, unless the walk stopped already.
  void Until(const std::function<bool()>& done) {
    if (!HasFailure()) {
      EXPECT_TRUE(WaitFor(done)) << where_;
    }
  }
  // A step of the walk; after a failed one the walk stops (the rest would only fail with it).
  void Act(Hwnd window, std::vector<std::string> args) {
    if (HasFailure()) return;
    args.insert(args.begin() + 1, Hex(window));
    int code = -1;
    const std::string out = Ctl(args, &code);
    EXPECT_EQ(code, 0) << where_ << " " << ::testing::PrintToString(args) << ": " << out;
  }
  void WalkTallyband(Hwnd owner) {
    Hwnd sheet = TopDialog(owner);
    ASSERT_NE(sheet, kNoWindow) << where_ << ": no sheet of Tallyband\n" << Ctl({"windows"});
    Act(sheet, {"dialog", "page", "0"});
    Look(sheet, "Chart");
    Act(sheet, {"dialog", "page", "1"});
    Look(sheet, "Report");
    Act(sheet, {"control", "1046", "tap"});
    Hwnd save = DialogOver(sheet, owner);
    Look(save, "Save As");
    Act(save, {"dialog", "cancel"});
    Act(sheet, {"dialog", "menu", Menu("Tools/About...")});
    Hwnd about = DialogOver(sheet, owner);
    Look(about, "About");
    Act(about, {"control", "1", "tap"});
    Act(sheet, {"dialog", "menu", Menu("Tools/Profiles...")});
    Hwnd profiles = DialogOver(sheet, owner);
    Look(profiles, "Profiles");
    Act(profiles, {"control", "1101", "tap"});
    Hwnd rename = DialogOver(profiles, owner);
    Look(rename, "Rename profiles");
    Act(rename, {"dialog", "cancel"});
    Act(profiles, {"control", "1071", "tap"});
    Hwnd clear = DialogOver(profiles, owner);
    Look(clear, "Clear Profile");
    Act(clear, {"dialog", "cancel"});
    Act(profiles, {"dialog", "cancel"});
    Until([&] { return TopDialog(owner) == sheet; });
    Act(sheet, {"dialog", "menu", Menu("Tools/Options...")});
    Hwnd options = DialogOver(sheet, owner);
    for (int page = 0; page < 7; ++page) {
      Act(options, {"dialog", "page", std::to_string(page)});
      Look(options, "Options page " + std::to_string(page));
    }
    // The Icon page's Customize opens the icon bars' sheet (the icon is shown, so it is enabled).
    Act(options, {"dialog", "page", "5"});
    Act(options, {"control", "1084", "tap"});
    Hwnd icon = DialogOver(options, owner);
    for (int page = 0; page < 3; ++page) {
      Act(icon, {"dialog", "page", std::to_string(page)});
      Look(icon, "Customize Icon page " + std::to_string(page));
    }
    Act(icon, {"dialog", "cancel"});
    Until([&] { return TopDialog(owner) == options; });
    Act(options, {"dialog", "cancel"});
    Until([&] { return TopDialog(owner) == sheet; });
  }
  void WalkTodayOptions() {
    int code = -1;
    // The Today screen loads the item the installer entered when told to, as after a cabinet.
    ASSERT_TRUE(WaitFor([&] {
      ws_->PostMessage(ws_->GetDesktopWindow(), platform::WM_SETTINGCHANGE, 0xF2, 0);
      Ctl({"today-options", "Tallyband"}, &code);
      return code == 0;
    })) << where_;
    // The options sheet of the Today screen's process.
    Hwnd options = kNoWindow;
    ASSERT_TRUE(WaitFor([&] {
      const Hwnd today = ws_->FindWindow("TodayOptionsDialog", "");
      options = today == kNoWindow ? kNoWindow : TopDialog(today);
      return options != kNoWindow &&
             Ctl({"controls", Hex(options)}).find('\t') != std::string::npos;
    })) << where_;
    // The refresh field with two digits, as the "60" showed "0".
    Act(options, {"control", "1001", "pos", "60"});
    for (int page = 0; page < 2; ++page) {
      Act(options, {"dialog", "page", std::to_string(page)});
      Look(options, "Today options page " + std::to_string(page));
    }
    Act(options, {"dialog", "cancel"});
    Until([&] { return !ws_->IsWindow(options); });
  }

  int dpi_ = 96;
  std::string language_;
  std::string where_;
  std::string clipped_;
  int looked_ = 0;
};

TEST_F(ClippingWalkTest, NoDialogOrPageCutsItsTexts) {
  const std::string product(common::kProductKeyPath);
  for (int dpi : {96, 192}) {
    UseDpi(dpi);
    if (HasFatalFailure()) return;
    SetDword(product, "showicon", 1);
    SetText(product, "languagedir", "\\Program Files\\Tallyband");
    for (const char* language : {"en", "de"}) {
      UseLanguage(language);
      int code = -1;
      Ctl({"start", "\\Program Files\\Tallyband\\Tallyband.exe"}, &code);
      ASSERT_EQ(code, 0);
      Hwnd owner = kNoWindow;
      ASSERT_TRUE(WaitFor([&] {
        owner = ws_->FindWindow("QuorlaneMonitorMegaWndClass", "Quorlane Tallyband");
        return owner != kNoWindow && TopDialog(owner) != kNoWindow;
      })) << Log("Tallyband");
      for (const char* orientation : {"portrait", "landscape"}) {
        where_ = std::to_string(dpi) + " dpi " + language + " " + orientation;
        WalkTallyband(owner);
        WalkTodayOptions();
        if (HasFailure()) return;
        // A quarter turn: landscape, then portrait again (upside down).
        Ctl({"rotate"});
      }
      Ctl({"dialog", Hex(TopDialog(owner)), "ok"});
      EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(owner); }));
    }
  }
  EXPECT_EQ(looked_, 8 * 19);  // 2 dpi x 2 languages x 2 orientations, 19 screens each
  EXPECT_EQ(clipped_, "") << "controls whose text does not fit:\n" << clipped_;
}

}  // namespace
}  // namespace service_e2e
