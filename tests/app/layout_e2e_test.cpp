// The system's windows on a screen that turns, as a user meets them on a running device at 96 and
// 192 dpi: the main sheet with the Options sheet over it, their menu bars, the title bar's OK and
// the taskbar's clock beside it and the pop-up all take the new screen's shape after
// `devicectl rotate`.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "common/settings.h"
#include "platform/linux/device_root.h"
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
    })) << Windows("Dialog", main_sheet).size() << " sheets, the first at "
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

}  // namespace
}  // namespace service_e2e
