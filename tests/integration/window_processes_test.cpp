// The window system across real processes: devicehost, a service program with a window under
// the taskbar and a requester; the device's command line on a running device.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "tests/child_process.h"
#include "tests/integration/running_device.h"

namespace {

using namespace platform;

using test_process::WaitFor;
using Process = test_process::ChildProcess;

class WindowProcessesTest : public RunningDeviceTest {
 protected:
  int Run(std::vector<std::string> args, std::string* output = nullptr) {
    Process p(std::move(args));
    int code = p.Wait();
    if (output) *output = p.ReadAll();
    return code;
  }
};

TEST_F(WindowProcessesTest, RequestIsAnsweredByANestedCopyDataAndADeadServiceLosesMessages) {
  Hwnd service = StartService();
  ASSERT_NE(service, 0u);
  Hwnd taskbar = ws_->FindWindow("HHTaskBar", "");
  EXPECT_EQ(ws_->GetParent(service), taskbar);
  EXPECT_EQ(ws_->GetWindowText(service), "STNotifyIcon");
  EXPECT_EQ(ws_->GetWindowProcessId(service), static_cast<uint32_t>(service_->pid()));
  Rect r = ws_->GetWindowRect(service);
  EXPECT_EQ(r, (Rect{120, 5, 136, 21}));

  std::string out;
  EXPECT_EQ(Run({TB_WINDOW_PEER, "requester", root_}, &out), 0) << out;
  EXPECT_NE(out.find("answered period 7"), std::string::npos) << out;

  service_->Signal(SIGKILL);
  ASSERT_EQ(service_->Wait(), -1);  // killed, so no exit code
  // The server forgets the dead process's windows; senders lose their messages at once.
  EXPECT_TRUE(WaitFor([&] { return !ws_->IsWindow(service); }));
  EXPECT_EQ(Run({TB_WINDOW_PEER, "lost", root_, std::to_string(service)}, &out), 0) << out;
  EXPECT_EQ(Run({TB_WINDOW_PEER, "requester", root_}, &out), 1) << out;
  EXPECT_NE(out.find("no service window"), std::string::npos) << out;
}

TEST_F(WindowProcessesTest, AFreshDeviceHasTheStandInPrograms) {
  for (const char* name : {"ctlpnl.exe", "PegHelp.exe", "DataDisconnect.exe"}) {
    const std::filesystem::path program = std::filesystem::path(root_) / "fs" / "Windows" / name;
    EXPECT_TRUE(std::filesystem::is_regular_file(program)) << program;
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
  }
}

TEST_F(WindowProcessesTest, DevicectlShowsTheTreeSendsAndCapturesTheScreen) {
  Hwnd service = StartService();
  std::string out;
  ASSERT_EQ(Run({TB_DEVICECTL, "--device", root_, "windows"}, &out), 0);
  EXPECT_NE(out.find("class=\"HHTaskBar\""), std::string::npos) << out;
  EXPECT_NE(out.find("  0x"), std::string::npos) << out;  // the service, indented under it
  EXPECT_NE(out.find("title=\"STNotifyIcon\""), std::string::npos) << out;

  char hwnd[16];
  std::snprintf(hwnd, sizeof(hwnd), "0x%x", service);
  EXPECT_EQ(Run({TB_DEVICECTL, "--device", root_, "send", hwnd, "WM_NULL", "0", "0"}, &out), 0);
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Run({TB_DEVICECTL, "--device", root_, "send", "0x7777", "WM_NULL", "0", "0"}), 1);
  EXPECT_EQ(Run({TB_DEVICECTL, "--device", root_, "send", "x", "1"}), 2);

  std::string png = root_ + "/screen.png";
  ASSERT_EQ(Run({TB_DEVICECTL, "--device", root_, "screenshot", png}), 0);
  std::ifstream in(png, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");

  ASSERT_EQ(Run({TB_DEVICECTL, "--device", root_, "rotate"}, &out), 0);
  EXPECT_EQ(out, "320x240\n");
  // The shell follows the new screen: the taskbar spans the new width.
  Hwnd taskbar = ws_->FindWindow("HHTaskBar", "");
  EXPECT_TRUE(WaitFor([&] { return ws_->GetWindowRect(taskbar).width() == 320; }));
  // Programs that watch the rotation read it from the registry.
  auto reg = linux_backend::SqliteRegistry::Open(root_ + "/registry.db");
  ASSERT_TRUE(reg.ok());
  auto angle = reg.value()->GetValue(RegRoot::kLocalMachine, "System\\GDI\\Rotation", "Angle");
  ASSERT_TRUE(angle.ok());
  EXPECT_EQ(angle.value().dword, 90u);
}

TEST(WindowProcessesNoHost, DevicectlSaysThatNoDevicehostRuns) {
  char pattern[] = "/tmp/tb-winproc-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  Process p({TB_DEVICECTL, "--device", pattern, "windows"});
  EXPECT_EQ(p.Wait(), 1);
  std::filesystem::remove_all(pattern);
}

// The taskbar asks the window server nothing while no window changes and wakes once a minute
// for its clock; the title of a window made active and a change of the device's time still show
// at once.
TEST_F(WindowProcessesTest, TheTaskbarFollowsTheActiveWindowAndTheClockAtOnce) {
  auto taskbar_pixels = [&] {
    ScreenView s = ws_->GetScreen();
    const int height = 26;
    return std::string(reinterpret_cast<const char*>(s.pixels),
                       static_cast<size_t>(s.stride) * height);
  };
  const std::string start = taskbar_pixels();
  ASSERT_TRUE(ws_->RegisterClass({"Titled", [&](Hwnd h, uint32_t m, WParam w, LParam l) {
                                    return ws_->DefWindowProc(h, m, w, l);
                                  }}).ok());
  Hwnd window = ws_->CreateWindow({"Titled", "Inbox", WS_POPUP | WS_VISIBLE, 0, 0, 26, 240, 200});
  ASSERT_NE(window, kNoWindow);
  ws_->SetActiveWindow(window);
  EXPECT_TRUE(WaitFor([&] { return taskbar_pixels() != start; }, std::chrono::seconds(3)))
      << "the title did not follow";
  ws_->RunUntil([] { return false; }, std::chrono::milliseconds(300));  // the repaint settles
  const std::string titled = taskbar_pixels();
  // Six hours later on the device: the clock's text changes.
  ASSERT_EQ(Run({TB_DEVICECTL, "--device", root_, "clock", "advance", "21600"}), 0);
  EXPECT_TRUE(WaitFor([&] { return taskbar_pixels() != titled; }, std::chrono::seconds(3)))
      << "the clock did not follow";
}

}  // namespace
