// The system installed, used and removed on a running device as a user does it: devicectl's
// installer with the setup hook, traffic counted, removal with the history kept, installed again;
// and a device switched on again that starts the driver and the service by itself.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/settings.h"
#include "devicehost/standins/started_log.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/processes/linux_processes.h"
#include "tests/service_e2e/service_e2e_fixture.h"

namespace {

using namespace platform;
using service_e2e::WaitFor;
namespace fs = std::filesystem;

constexpr const char* kTodayItemKey = "Software\\Microsoft\\Today\\Items\\\"Tallyband\"";
constexpr const char* kHistory = "\\Program Files\\Tallyband\\Tallyband.dat";

class InstallE2eTest : public service_e2e::ServiceE2eTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tb-install-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(linux_backend::DeviceRoot::Open(root_).ok());
    auto reg = linux_backend::SqliteRegistry::Open(root_ + "/registry.db");
    ASSERT_TRUE(reg.ok());
    registry_ = std::move(reg).value();
    StartHost();
  }

  void TearDown() override {
    // Programs the hook or devicehost started are not the fixture's children.
    for (ProcessId pid : Running({"Tallyvigil.exe", "Tallyband.exe", "netlogd.exe"})) {
      if (auto p = processes_->Open(pid); p.ok()) (void)p.value()->Terminate(0);
    }
    ServiceE2eTest::TearDown();
  }

  // Ids of the device's running programs with one of these file names.
  std::vector<ProcessId> Running(const std::vector<std::string>& names) {
    if (!processes_) processes_ = std::make_unique<linux_backend::LinuxProcesses>(root_);
    std::vector<ProcessId> ids;
    auto snapshot = processes_->Snapshot();
    if (!snapshot.ok()) return ids;
    for (const ProcessEntry& e : snapshot.value()) {
      for (const std::string& n : names) {
        if (e.exe_file == n) ids.push_back(e.pid);
      }
    }
    return ids;
  }

  // Our item on the Today screen (the plug-in's window in its frame among the screen's lines),
  // kNoWindow when it is not shown.
  Hwnd TodayItem() {
    std::vector<Hwnd> todo = ws_->TopLevelWindows();
    while (!todo.empty()) {
      Hwnd parent = todo.back();
      todo.pop_back();
      for (Hwnd h = ws_->GetWindow(parent, GW_CHILD); h != kNoWindow;
           h = ws_->GetWindow(h, GW_HWNDNEXT)) {
        if (ws_->GetClassName(h) == "TallydashWindow") return h;
        todo.push_back(h);
      }
    }
    return kNoWindow;
  }
  bool TodayShowsTheItem() { return TodayItem() != kNoWindow; }

  std::string MustCtl(const std::vector<std::string>& args) {
    int code = -1;
    std::string out = Ctl(args, &code);
    EXPECT_EQ(code, 0) << out;
    return out;
  }

  // Files under the device's fs/ (relative paths), to show that nothing changed.
  std::vector<std::string> DeviceFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_ + "/fs", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), root_ + "/fs").string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::unique_ptr<linux_backend::LinuxProcesses> processes_;
};

TEST_F(InstallE2eTest, InstallCountRemoveAndInstallAgainGoesOnFromTheHistory) {
  MustCtl({"standins", "--setup-library"});  // the chained setup library lies on the phone
  // So does the traffic driver, loaded before anything is installed.
  fs::create_directories(root_ + "/fs/Windows");
  fs::copy_file(TB_NETLOGD, root_ + "/fs/Windows/netlogd.exe");
  // Without data blocks: the session the removal ends adds no rounding, so counts compare.
  SetText(common::ProfileKeyPath(1), "currenttariff", "0 1.9 20 39.95 0 0 0 0|No blocks");
  StartNetlog("at=0 dir=recv bytes=15000 conn=GPRS\nat=0 dir=send bytes=5000 conn=GPRS\n");
  MustCtl({"install", "--from", TB_BUILD_DIR});

  // The hook started the service: its window is under the taskbar and the traffic is counted.
  ASSERT_TRUE(WaitFor([&] { return ServiceWindow() != kNoWindow; })) << Log("devicehost");
  ASSERT_TRUE(WaitProductDword("received", 15000));
  ASSERT_TRUE(WaitProductDword("sent", 5000));
  EXPECT_EQ(RequestData(2)->traffic, 20000u);
  std::vector<std::string> chained;
  auto records = standins::ReadStartedRecords(root_);
  ASSERT_TRUE(records.ok());
  for (const auto& r : records.value()) chained.push_back(r.command_line);
  ASSERT_EQ(chained.size(), 2u);
  EXPECT_TRUE(
      chained[0].starts_with("Install_Init(0x00000000, 1, 0, \"\\Program Files\\Tallyband\""))
      << chained[0];
  EXPECT_TRUE(chained[1].starts_with("Install_Exit(")) << chained[1];
  EXPECT_NE(MustCtl({"debuglog"}).find("program files path: \\Program Files"), std::string::npos);
  EXPECT_EQ(Dword(kTodayItemKey, "Enabled"), 1u);
  EXPECT_TRUE(WaitFor([&] { return TodayShowsTheItem(); })) << "the Today screen has no item";

  // The hour is written to the history file.
  AdvanceClock(3601);
  ASSERT_TRUE(WaitFor([&] { return History(kHistory).size() == 1; })) << Log("tallyvigil");
  ASSERT_TRUE(WaitProductDword("received", 0));
  uint32_t month = RequestData(2)->traffic;

  MustCtl({"uninstall"});
  EXPECT_TRUE(Running({"Tallyvigil.exe", "Tallyband.exe"}).empty());
  EXPECT_TRUE(WaitFor([&] { return ServiceWindow() == kNoWindow; }));
  EXPECT_FALSE(registry_->OpenKey(RegRoot::kLocalMachine, kTodayItemKey).ok());
  EXPECT_TRUE(WaitFor([&] { return !TodayShowsTheItem(); })) << "the item is still shown";
  EXPECT_FALSE(fs::exists(HostPath("\\Program Files\\Tallyband\\Tallyvigil.exe")));
  EXPECT_FALSE(fs::exists(HostPath("\\Windows\\StartUp\\Tallyvigil.lnk")));
  EXPECT_EQ(History(kHistory).size(), 1u);

  MustCtl({"install", "--from", TB_BUILD_DIR});
  ASSERT_TRUE(WaitFor([&] { return ServiceWindow() != kNoWindow; }));
  EXPECT_EQ(RequestData(2)->traffic, month);
  SendReport(Report("GPRS", 1000));
  EXPECT_EQ(RequestData(2)->traffic, month + 1000);
  EXPECT_EQ(Running({"Tallyvigil.exe"}).size(), 1u);
}

TEST_F(InstallE2eTest, ASwitchedOnDeviceStartsDriverAndServiceAndEndsThemLosingNothing) {
  MustCtl({"install", "--from", TB_BUILD_DIR, "--no-hook"});
  EXPECT_TRUE(Running({"Tallyvigil.exe"}).empty()) << "--no-hook starts nothing";
  KillHost();
  host_ = std::make_unique<service_e2e::Child>(
      std::vector<std::string>{TB_DEVICEHOST, "--device", root_},
      test_process::LogFile{root_ + "/devicehost.log"});
  ASSERT_TRUE(WaitFor([&] {
    ws_ = std::make_unique<linux_backend::LinuxWindowSystem>(root_);
    return ws_->connected() && ServiceWindow() != kNoWindow;
  })) << Log("devicehost");
  EXPECT_EQ(Running({"netlogd.exe"}).size(), 1u);
  // The driver was there before the service: it registered at once.
  ASSERT_TRUE(WaitFor([&] { return NetlogStatus().find("registrations=1") != std::string::npos; }))
      << NetlogStatus();

  // Switched off right after a transfer: the service saves it as it ends.
  SendReport(Report("GPRS", 700));
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(), 0);
  host_.reset();
  EXPECT_TRUE(Running({"Tallyvigil.exe", "netlogd.exe"}).empty());
  EXPECT_EQ(ProductDword("received"), 700u);
}

TEST_F(InstallE2eTest, AnInstallationIsAllOrNothingAndSaysWhy) {
  const std::vector<std::string> before = DeviceFiles();
  int code = -1;

  // A package without the main application, the Today item's library and the driver.
  const std::string partial = root_ + "/partial-build";
  fs::create_directories(partial);
  fs::copy_file(std::string(TB_BUILD_DIR) + "/service/Tallyvigil", partial + "/Tallyvigil");
  fs::copy_file(std::string(TB_BUILD_DIR) + "/setuphook/libKestrin.so", partial + "/libKestrin.so");
  std::string out = Ctl({"install", "--from", partial}, &code, true);
  EXPECT_EQ(code, 1) << out;
  for (const char* missing : {"Tallyband", "libTallydash.so", "netlogd"}) {
    EXPECT_NE(out.find(missing), std::string::npos) << out;
  }
  EXPECT_NE(out.find("nothing was installed"), std::string::npos) << out;

  // A disk that fills up half-way (a 4 MB file size limit): the system's reason, and nothing
  // changed.
  out = Ctl({"install", "--from", TB_BUILD_DIR}, &code, true, "trap '' XFSZ; ulimit -f 8192; ");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find(std::strerror(EFBIG)), std::string::npos) << out;
  EXPECT_EQ(out.find("Success"), std::string::npos) << out;
  EXPECT_EQ(DeviceFiles(), before);
  EXPECT_FALSE(registry_->OpenKey(RegRoot::kLocalMachine, kTodayItemKey).ok());

  // What an installation killed half-way left goes at the next one, and at a switch-on.
  const std::string leftover = HostPath("\\Program Files\\Tallyband\\Tallyband.exe.installing");
  fs::create_directories(fs::path(leftover).parent_path());
  std::ofstream(leftover) << "half";
  std::ofstream(HostPath("\\Windows\\netlogd.exe.installing")) << "half";
  MustCtl({"install", "--from", TB_BUILD_DIR, "--no-hook"});
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(HostPath("\\Windows\\netlogd.exe.installing")));
  EXPECT_TRUE(fs::exists(HostPath("\\Program Files\\Tallyband\\Tallyband.exe")));
  KillHost();
  std::ofstream(leftover) << "half";
  StartHost();
  EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(InstallE2eTest, TheInstalledItemStartsTheMainApplicationFromTheInstallFolder) {
  fs::create_directories(root_ + "/fs/Windows");
  fs::copy_file(TB_NETLOGD, root_ + "/fs/Windows/netlogd.exe");
  StartNetlog("");
  MustCtl({"install", "--from", TB_BUILD_DIR});  // the service it starts has the item reloaded
  EXPECT_EQ(MustCtl({"reg", "get", "HKLM\\SOFTWARE\\Quorlane\\Tallyband", "languagedir"}),
            "\\Program Files\\Tallyband\n");
  // A tap on the item's traffic line once it is laid out (the screen asks it for its height;
  // the installer and the new service each have the items loaded again, so it is looked up anew).
  EXPECT_TRUE(WaitFor([&] {
    Hwnd item = TodayItem();
    Rect r = item != kNoWindow ? ws_->GetWindowRect(item) : Rect{};
    if (r.height() < 30) return false;
    Ctl({"tap", std::to_string(r.left + 40), std::to_string(r.top + 8)});
    return WaitFor([&] { return !Running({"Tallyband.exe"}).empty(); }, std::chrono::seconds(2));
  })) << MustCtl({"windows"}) << Log("run/log/todayhost") << Log("run/log/Tallyband.exe");
  EXPECT_NE(MustCtl({"ps"}).find("\\Program Files\\Tallyband\\Tallyband.exe"), std::string::npos);
  // Its window comes from the install folder too, not from the build the package came from.
  const std::string module = HostPath("\\Program Files\\Tallyband\\tb_tallyband_window.so");
  EXPECT_TRUE(WaitFor([&] {
    for (ProcessId pid : Running({"Tallyband.exe"})) {
      std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
      std::stringstream text;
      text << maps.rdbuf();
      if (text.str().find(fs::weakly_canonical(module).string()) != std::string::npos) return true;
    }
    return false;
  })) << module;
}

TEST_F(InstallE2eTest, SwitchedOffWithoutStartUpTheServiceTheHookStartedEnds) {
  MustCtl({"install", "--from", TB_BUILD_DIR});  // the hook starts the service
  ASSERT_TRUE(WaitFor([&] { return !Running({"Tallyvigil.exe"}).empty(); })) << MustCtl({"ps"});
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(), 0);
  host_.reset();
  EXPECT_TRUE(WaitFor([&] { return Running({"Tallyvigil.exe"}).empty(); })) << MustCtl({"ps"});
}

TEST_F(InstallE2eTest, PurgeRemovesSettingsAndHistoryAndBadCommandsChangeNothing) {
  MustCtl({"install", "--from", TB_BUILD_DIR, "--no-hook"});
  SetText(common::ProfileKeyPath(1), "connectionentry", "Office");
  std::ofstream(HostPath(kHistory)) << std::string(12, '\1');
  int code = -1;
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"install", "--from"},
                                              {"install", "--bogus"},
                                              {"uninstall", "x"}}) {
    Ctl(bad, &code);
    EXPECT_EQ(code, 2) << bad.back();
  }
  Ctl({"install", "--from", root_ + "/no-such-build"}, &code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(fs::exists(HostPath("\\Program Files\\Tallyband\\Tallyvigil.exe")));

  MustCtl({"uninstall"});
  EXPECT_TRUE(fs::exists(HostPath(kHistory))) << "history stays without --purge";
  EXPECT_TRUE(registry_->OpenKey(RegRoot::kLocalMachine, common::ProfileKeyPath(1)).ok());
  MustCtl({"uninstall", "--purge"});
  EXPECT_FALSE(fs::exists(HostPath("\\Program Files\\Tallyband")));
  EXPECT_FALSE(registry_->OpenKey(RegRoot::kLocalMachine, "SOFTWARE\\Quorlane\\Tallyband").ok());
}

}  // namespace
