// Tallyband on a running device as a user meets it: started from the pop-up's chart, pages,
// modes and periods switched with taps, a report generated and exported through the save
// dialog, a second start that brings the first to the front. With TB_APP_SCREENSHOTS=DIR each
// screen is captured there; TB_APP_DPI=192 runs it on a 480 x 640 screen at 192 dpi.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/history_file.h"
#include "common/settings.h"
#include "platform/linux/device/device_root.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

namespace fs = std::filesystem;

std::string Hex(platform::Hwnd h) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", h);
  return buffer;
}

class AppE2eTest : public ServiceE2eTest {
 protected:
  void SetUp() override {
    ServiceE2eTest::SetUp();
    if (HasFatalFailure()) return;
    const char* dpi = std::getenv("TB_APP_DPI");
    scale_ = dpi && std::string(dpi) == "192" ? 2 : 1;
    if (scale_ == 2) {
      KillHost();
      auto root = platform::linux_backend::DeviceRoot::Open(root_);
      ASSERT_TRUE(root.ok());
      platform::DeviceProfile profile = root.value()->profile();
      profile.dpi = 192;
      profile.screen_width = 480;
      profile.screen_height = 640;
      ASSERT_TRUE(root.value()->SaveProfile(profile).ok());
      StartHost();
    }
    const char* shots = std::getenv("TB_APP_SCREENSHOTS");
    if (shots) shots_ = shots;
  }

  void TearDown() override {
    // The program was started by the service, not by the fixture: end it on this device.
    if (Ctl({"ps"}).find("Tallyband.exe") != std::string::npos) Ctl({"kill", "Tallyband.exe"});
    ServiceE2eTest::TearDown();
  }

  void Tap(int x, int y) {
    int code = -1;
    Ctl({"tap", std::to_string(x * scale_), std::to_string(y * scale_)}, &code);
    ASSERT_EQ(code, 0);
  }
  int CtlCode(const std::vector<std::string>& args) {
    int code = -1;
    Ctl(args, &code);
    return code;
  }
  void Shot(const std::string& name) {
    if (shots_.empty()) return;
    const std::string file = shots_ + "/app-" + name + (scale_ == 2 ? "-192dpi.png" : "-96dpi.png");
    Ctl({"screenshot", file});
  }
  // Each record is an hour of March 2026 with traffic: four hours a day.
  void WriteHistory() {
    const std::string file = HostPath("\\Program Files\\Tallyband\\Tallyband.dat");
    const uint32_t march = 1772323200;  // 2026-03-01 00:00 UTC
    for (uint32_t day = 0; day < 31; ++day) {
      for (uint32_t hour : {7u, 8u, 12u, 19u}) {
        const uint32_t t = march + day * 86400 + hour * 3600;
        ASSERT_TRUE(common::AppendRecordToFile(
                        file, {t, 150000 + day * 9000 + hour * 3000, 20000 + day * 500})
                        .ok());
      }
    }
  }

  // The running main sheet, once its page lists `control` (a line start of `controls`).
  platform::Hwnd SheetShowing(const std::string& control) {
    platform::Hwnd sheet = 0;
    WaitFor([&] {
      for (platform::Hwnd h : ws_->TopLevelWindows()) {
        if (ws_->GetClassName(h) == "Dialog" && ws_->IsWindowVisible(h) &&
            Ctl({"controls", Hex(h)}).find(control) != std::string::npos) {
          sheet = h;
        }
      }
      return sheet != 0;
    });
    return sheet;
  }

  int scale_ = 1;
  std::string shots_;
};

TEST_F(AppE2eTest, StartedFromThePopupTheSheetAnswersTapsAndExportsTheReport) {
  const std::string product(common::kProductKeyPath);
  SetDword(product, "showicon", 1);
  SetDword(product, "chartdate", 1773144000);  // 10 March 2026, 12:00 UTC
  SetDword(product, "activetimeperiod", 1);
  SetDword(product, "reportdatefrom", 1772366400);  // 1 March 2026
  SetDword(product, "reportdateto", 1772452800);    // 2 March 2026
  WriteHistory();
  StartNetlog("");
  StartService();

  // The pop-up's week chart starts the main application.
  Tap(128, 12);
  ASSERT_TRUE(WaitFor([&] { return ws_->FindWindow("TallyvigilPopup", "") != 0; }))
      << Log("tallyvigil");
  Tap(80, 26 + 147);
  platform::Hwnd owner = 0;
  ASSERT_TRUE(WaitFor([&] {
    owner = ws_->FindWindow("QuorlaneMonitorMegaWndClass", "Quorlane Tallyband");
    return owner != 0;
  })) << Log("tallyvigil");
  platform::Hwnd sheet = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (ws_->GetClassName(h) == "Dialog" &&
          ws_->GetWindowProcessId(h) == ws_->GetWindowProcessId(owner) && ws_->IsWindowVisible(h)) {
        sheet = h;
      }
    }
    return sheet != 0 && Ctl({"controls", Hex(sheet)}).find("1014\tstatic") != std::string::npos;
  }));
  Shot("chart-days");

  // Modes and periods: each tap shows at once and is remembered.
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1012", "tap"}), 0);
  EXPECT_TRUE(WaitProductDword("ismoneychart", 1));
  Shot("chart-days-money");
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1023", "tap"}), 0);
  EXPECT_TRUE(WaitProductDword("activetimeperiod", 2));
  Shot("chart-months-money");
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1013", "tap"}), 0);
  EXPECT_TRUE(WaitProductDword("ismoneychart", 0));
  Shot("chart-months");
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1021", "tap"}), 0);
  EXPECT_TRUE(WaitProductDword("activetimeperiod", 0));
  Shot("chart-hours");

  // The Report page: Generate, then the export through the save dialog.
  EXPECT_EQ(CtlCode({"dialog", Hex(sheet), "page", "1"}), 0);
  EXPECT_TRUE(WaitProductDword("activepage", 1));
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1044", "tap"}), 0);
  Shot("report");
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1046", "tap"}), 0);
  ASSERT_TRUE(WaitFor([&] { return ws_->FindWindow("", "Save As") != 0; }));
  Shot("save-as");
  EXPECT_EQ(CtlCode({"control", "Save As", "100", "text", "march"}), 0);
  EXPECT_EQ(CtlCode({"dialog", "Save As", "ok"}), 0);
  const std::string exported = HostPath("\\My Documents\\march.txt");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(exported) && fs::file_size(exported) > 0; }));
  std::stringstream text;
  text << std::ifstream(exported, std::ios::binary).rdbuf();
  EXPECT_EQ(text.str().rfind("Year|Month|Day|Hour|Traffic|Received|Sent|", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("\r\n2026|3|1||"), std::string::npos) << text.str();

  // Help opens the help viewer at the active page's topic.
  ws_->PostMessage(sheet, 0x0053 /* WM_HELP */, 0, 0);
  EXPECT_TRUE(WaitFor([&] {
    return Ctl({"started"}).find("file:tallyband.htm#report") != std::string::npos;
  })) << Ctl({"started"});

  // Another program's "TallybandCheckVersion": the question, and on Yes the maker's page.
  ws_->PostMessage(sheet, ws_->RegisterWindowMessage("TallybandCheckVersion"), 0, 0);
  platform::Hwnd question = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (h != owner && h != sheet && ws_->GetWindowText(h) == "Quorlane Tallyband" &&
          ws_->IsWindowVisible(h)) {
        question = h;
      }
    }
    return question != 0;
  }));
  EXPECT_NE(Ctl({"controls", Hex(question)}).find("new version"), std::string::npos);
  EXPECT_EQ(CtlCode({"control", Hex(question), std::to_string(6 /* IDYES */), "tap"}), 0)
      << Ctl({"controls", Hex(question)});
  EXPECT_TRUE(WaitFor([&] { return Ctl({"started"}).find("iexplore.exe") != std::string::npos; }))
      << Ctl({"started"});

  // Tools -> About...: a dialog of its own with the icon, the version and the maker's notice;
  // help there opens the contents, OK closes it.
  EXPECT_EQ(CtlCode({"dialog", Hex(sheet), "menu", "Tools/About..."}), 0);
  platform::Hwnd about = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (h != owner && h != sheet && ws_->GetWindowText(h) == "Quorlane Tallyband" &&
          ws_->IsWindowVisible(h)) {
        about = h;
      }
    }
    return about != 0;
  }));
  Shot("about");
  EXPECT_EQ(ws_->GetClassName(about), "Dialog");
  const std::string about_controls = Ctl({"controls", Hex(about)});
  EXPECT_NE(about_controls.find("Version 2.5.1, Build 253"), std::string::npos) << about_controls;
  EXPECT_NE(about_controls.find("Copyright Quorlane"), std::string::npos) << about_controls;
  ws_->PostMessage(about, 0x0053 /* WM_HELP */, 0, 0);
  EXPECT_TRUE(WaitFor([&] {
    return Ctl({"started"}).find("file:tallyband.htm#Main_Contents") != std::string::npos;
  })) << Ctl({"started"});
  EXPECT_EQ(CtlCode({"control", Hex(about), std::to_string(1 /* IDOK */), "tap"}), 0)
      << about_controls;
  EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(about); }));

  // A second start brings the running sheet to the front and ends with -1.
  const std::string second = Ctl({"start", "--wait", "\\Program Files\\Tallyband\\Tallyband.exe"});
  EXPECT_NE(second.find("4294967295"), std::string::npos) << second;
  EXPECT_TRUE(ws_->IsWindow(owner));

  // OK closes the sheet and ends the program.
  EXPECT_EQ(CtlCode({"dialog", Hex(sheet), "ok"}), 0);
  EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(owner); }));
  // The next start opens on the Report page, the one shown last.
  EXPECT_EQ(ProductDword("activepage"), 1u);
  EXPECT_EQ(CtlCode({"start", "\\Program Files\\Tallyband\\Tallyband.exe"}), 0);
  // The sheet's automation lists its active page: the Report page's Generate button.
  EXPECT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (ws_->GetClassName(h) == "Dialog" && ws_->IsWindowVisible(h) &&
          Ctl({"controls", Hex(h)}).find("1044\tButton\t\"Generate\"") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
}

TEST_F(AppE2eTest, WithoutStoredDatesThePagesOpenOnTheDevicesDay) {
  ASSERT_EQ(CtlCode({"clock", "set", "2026-06-15T10:00"}), 0);
  ASSERT_EQ(CtlCode({"start", "\\Program Files\\Tallyband\\Tallyband.exe"}), 0);
  const platform::Hwnd sheet = SheetShowing("1027\tSysDateTimePick32");
  ASSERT_NE(sheet, 0u);
  const std::string chart = Ctl({"controls", Hex(sheet)});
  EXPECT_NE(chart.find("date=2026-06-15"), std::string::npos) << chart;
  ASSERT_EQ(CtlCode({"dialog", Hex(sheet), "page", "1"}), 0);
  std::string report;
  ASSERT_TRUE(WaitFor([&] {
    report = Ctl({"controls", Hex(sheet)});
    return report.find("1045\t") != std::string::npos;
  })) << report;
  EXPECT_NE(report.find("date=2026-06-15"), std::string::npos) << report;  // From
  EXPECT_NE(report.find("date=2026-06-16"), std::string::npos) << report;  // To, a day later
}

TEST_F(AppE2eTest, TheApplicationsBoxIsListedAnsweredAndCoversItsSheet) {
  ASSERT_EQ(CtlCode({"start", "\\Program Files\\Tallyband\\Tallyband.exe"}), 0);
  const platform::Hwnd sheet = SheetShowing("1027\t");
  ASSERT_NE(sheet, 0u);
  // Another program's "TallybandCheckVersion": the question is a box of the framework, listed
  // with the shell's boxes.
  ws_->PostMessage(sheet, ws_->RegisterWindowMessage("TallybandCheckVersion"), 0, 0);
  std::string boxes;
  ASSERT_TRUE(WaitFor([&] {
    boxes = Ctl({"bubbles"});
    return boxes.find("box\tQuorlane Tallyband\tThere is a new version") != std::string::npos;
  })) << boxes;
  // The sheet under it takes nothing: a user could not reach it either.
  int code = -1;
  std::string refused = Ctl({"dialog", Hex(sheet), "page", "1"}, &code, true);
  EXPECT_EQ(code, 1) << refused;
  EXPECT_NE(refused.find("covered by the modal"), std::string::npos) << refused;
  EXPECT_EQ(CtlCode({"control", Hex(sheet), "1012", "tap"}), 1);
  // `answer` answers it as it answers the shell's: No opens nothing.
  EXPECT_EQ(CtlCode({"answer", "ok"}), 1) << "a Yes/No box has no OK";
  EXPECT_EQ(CtlCode({"answer", "no"}), 0);
  EXPECT_TRUE(WaitFor([&] { return Ctl({"bubbles"}).find("box\t") == std::string::npos; }));
  EXPECT_EQ(Ctl({"started"}).find("iexplore.exe"), std::string::npos);
  EXPECT_EQ(CtlCode({"answer", "no"}), 1) << "no box waits";

  // No menu opens over the modal About box.
  ASSERT_EQ(CtlCode({"dialog", Hex(sheet), "menu", "Tools/About..."}), 0);
  platform::Hwnd about = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (platform::Hwnd h : ws_->TopLevelWindows()) {
      if (h != sheet && ws_->GetClassName(h) == "Dialog" && ws_->IsWindowVisible(h)) about = h;
    }
    return about != 0;
  }));
  refused = Ctl({"dialog", Hex(sheet), "menu", "Tools"}, &code, true);
  EXPECT_EQ(code, 1) << refused;
  EXPECT_EQ(CtlCode({"control", Hex(about), "1", "tap"}), 0);
  EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(about); }));
  EXPECT_EQ(CtlCode({"dialog", Hex(sheet), "page", "1"}), 0);
}

}  // namespace
}  // namespace service_e2e
