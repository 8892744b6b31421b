// The Options sheet and the Profiles dialog on a running device, driven as a user drives them
// (devicectl), with the service running: after OK the service's figures follow at once.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include "common/settings.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

constexpr uint32_t kMegabyte = 1048576;

class OptionsE2eTest : public ServiceE2eTest {
 protected:
  // The driver with the sheet or dialog open, once devicectl sees the window `title`.
  std::unique_ptr<Child> Open(const std::string& what, const std::string& title) {
    auto driver = std::make_unique<Child>(
        std::vector<std::string>{TB_OPTIONS_DRIVER, "--device", root_, what});
    EXPECT_TRUE(WaitFor([&] {
      int code = -1;
      Ctl({"controls", title}, &code);
      return code == 0;
    }));
    return driver;
  }
  void Ok(const std::vector<std::string>& args) {
    int code = -1;
    const std::string out = Ctl(args, &code);
    ASSERT_EQ(code, 0) << out;
  }
  double Cost() {
    const auto reply = RequestData(0);
    return reply ? reply->cost : -1;
  }
  bool WaitCost(double want) {
    return WaitFor([&] { return std::fabs(Cost() - want) < 1e-6; });
  }
  // Opens the pop-up from the icon, returns its pixels (and, with $TB_SCREENSHOT_DIR, keeps a
  // screenshot there under `name`), and closes it again.
  std::string Popup(const std::string& name) {
    auto popup = [&] { return ws_->FindWindow("TallyvigilPopup", ""); };
    Ok({"tap", "128", "12"});
    EXPECT_TRUE(WaitFor([&] { return popup() != platform::kNoWindow; }));
    std::string pixels;
    // Drawn once it is there; the second look that agrees with the first is the picture.
    EXPECT_TRUE(WaitFor([&] {
      const platform::Rect r = ws_->GetWindowRect(popup());
      const platform::ScreenView s = ws_->GetScreen();
      std::string now;
      for (int y = r.top; y < r.bottom; ++y) {
        now.append(reinterpret_cast<const char*>(s.pixels + y * s.stride + r.left * 3),
                   static_cast<size_t>(r.width()) * 3);
      }
      const bool same = !now.empty() && now == pixels;
      pixels = now;
      return same;
    }));
    if (const char* dir = std::getenv("TB_SCREENSHOT_DIR")) {
      Ctl({"screenshot", std::string(dir) + "/" + name});
    }
    Ok({"tap", "100", "300"});
    EXPECT_TRUE(WaitFor([&] { return popup() == platform::kNoWindow; }));
    return pixels;
  }
};

TEST_F(OptionsE2eTest, ANewTariffInOptionsPricesTheDayAtOnce) {
  const std::string profile1 = common::ProfileKeyPath(1);
  SetDword(common::kProductKeyPath, "showicon", 1);
  SetText(profile1, "currenttariff", "0 1 0 0 0 0 0 0|Per megabyte");
  SetText(profile1, "connectionentry", "GPRS");
  Ctl({"conn", "up", "GPRS"});
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", kMegabyte));
  ASSERT_TRUE(WaitCost(1.0)) << Cost();

  const std::string before = Popup("popup-before-options.png");

  auto driver = Open("options", "Options");
  Ok({"control", "Options", "1005", "text", "2.5"});
  Ok({"dialog", "Options", "ok"});
  EXPECT_EQ(driver->Wait(), 0);
  EXPECT_TRUE(WaitCost(2.5)) << Cost();  // the same megabyte at the new price
  // The pop-up opened again shows the new cost line (same traffic, same time: the cost is the
  // one thing that changed).
  EXPECT_NE(Popup("popup-after-options.png"), before);
}

TEST_F(OptionsE2eTest, SwitchingTheProfilePricesNewTrafficWithTheNewProfilesTariff) {
  for (int p : {1, 2}) {
    SetText(common::ProfileKeyPath(p), "connectionentry", "GPRS");
    SetText(common::ProfileKeyPath(p), "currenttariff",
            p == 1 ? "0 1 0 0 0 0 0 0|One" : "0 3 0 0 0 0 0 0|Three");
  }
  Ctl({"conn", "up", "GPRS"});
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", kMegabyte));
  ASSERT_TRUE(WaitCost(1.0)) << Cost();

  auto driver = Open("profiles", "Profiles");
  Ok({"control", "Profiles", "1065", "tap"});
  Ok({"dialog", "Profiles", "ok"});
  EXPECT_EQ(driver->Wait(), 0);
  EXPECT_EQ(ProductDword("activeprofileid"), 2u);
  ASSERT_TRUE(WaitFor([&] { return Cost() >= 0; }));
  const double before = Cost();
  SendReport(Report("GPRS", kMegabyte));
  EXPECT_TRUE(WaitCost(before + 3.0)) << before << " -> " << Cost();
}

// Through the main application's own menu, when it is built beside the service.
TEST_F(OptionsE2eTest, ToolsOptionsInTallybandChangesTheTariffTheServicePricesWith) {
  const std::string program = root_ + "/fs/Program Files/Tallyband/Tallyband.exe";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "Tallyband is not built";
  SetText(common::ProfileKeyPath(1), "currenttariff", "0 1 0 0 0 0 0 0|Per megabyte");
  SetText(common::ProfileKeyPath(1), "connectionentry", "GPRS");
  Ctl({"conn", "up", "GPRS"});
  StartNetlog("");
  StartService();
  SendReport(Report("GPRS", kMegabyte));
  ASSERT_TRUE(WaitCost(1.0)) << Cost();

  Child app({program, "--device", root_}, test_process::LogFile{root_ + "/tallyband.log"});
  platform::Hwnd sheet = platform::kNoWindow;
  ASSERT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (ws_->GetClassName(h) == "Dialog" && ws_->GetWindowText(h).empty() &&
          ws_->IsWindowVisible(h)) {
        sheet = h;
      }
    }
    return sheet != platform::kNoWindow;
  })) << Log("tallyband");
  Ok({"dialog", std::to_string(sheet), "menu", "Tools/Options..."});
  ASSERT_TRUE(WaitFor([&] {
    int code = -1;
    Ctl({"controls", "Options"}, &code);
    return code == 0;
  }));
  Ok({"control", "Options", "1005", "text", "4"});
  Ok({"dialog", "Options", "ok"});
  EXPECT_TRUE(WaitCost(4.0)) << Cost();
  app.Signal(SIGTERM);
}

TEST_F(OptionsE2eTest, TheIconFollowsTheNewProfilesConnection) {
  SetDword(common::kProductKeyPath, "showicon", 1);
  SetText(common::ProfileKeyPath(1), "connectionentry", "GPRS");
  SetText(common::ProfileKeyPath(2), "connectionentry", "Work");
  Ctl({"conn", "up", "GPRS"});
  StartNetlog("");
  StartService();
  ASSERT_TRUE(WaitFor([&] { return RequestData(0) && RequestData(0)->connected == 1; }));
  auto icon = [&] {
    const platform::Rect r = ws_->GetWindowRect(ServiceWindow());
    const platform::ScreenView s = ws_->GetScreen();
    std::string pixels;
    for (int y = r.top; y < r.bottom; ++y) {
      pixels.append(reinterpret_cast<const char*>(s.pixels + y * s.stride + r.left * 3),
                    static_cast<size_t>(r.width()) * 3);
    }
    return pixels;
  };
  std::string connected_icon;
  ASSERT_TRUE(WaitFor([&] {
    connected_icon = icon();
    return connected_icon.find_first_not_of('\0') != std::string::npos;
  }));

  auto driver = Open("profiles", "Profiles");
  Ok({"control", "Profiles", "1065", "tap"});
  Ok({"dialog", "Profiles", "ok"});
  EXPECT_EQ(driver->Wait(), 0);
  // Profile 2 counts "Work", which is down: the service says so and the icon shows it.
  EXPECT_TRUE(WaitFor([&] { return RequestData(0) && RequestData(0)->connected == 0; }));
  EXPECT_TRUE(WaitFor([&] { return icon() != connected_icon; }));
}

}  // namespace
}  // namespace service_e2e
