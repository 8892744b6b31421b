// Tallyband's window: the main sheet with the Chart and Report pages over a hidden owner window,
// one copy at a time. A module that the program loads when it starts without a command (see
// tallyband_main.cpp), so the command line carries none of the windows' code and libraries.
#include <cstdio>
#include <string>

#include "app/app_context.h"
#include "app/app_shell.h"
#include "app/main_sheet.h"
#include "app/tallyband_window.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/processes/linux_processes.h"
#include "platform/linux/processes/lock_file_mutexes.h"
#include "platform/linux/windows/linux_window_system.h"

namespace {

using namespace platform;
using namespace platform::linux_backend;

constexpr int kExitAnotherCopy = -1;

// The hidden owner window: it owns the modal sheet and is what a second copy looks for. The
// modal sheet disables its owner; this window stays enabled.
Hwnd CreateOwnerWindow(WindowSystem& ws) {
  WindowClass owner_class;
  owner_class.name = app::kOwnerWindowClass;
  owner_class.proc = [&ws](Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) -> LResult {
    if (msg == WM_ENABLE && wparam == 0) return 0;
    return ws.DefWindowProc(hwnd, msg, wparam, lparam);
  };
  (void)ws.RegisterClass(owner_class);
  CreateWindowParams params;
  params.class_name = app::kOwnerWindowClass;
  params.title = app::kProductName;
  params.style = WS_CAPTION;
  params.x = -1;
  params.y = -1;
  const Hwnd owner = ws.CreateWindow(params);
  if (owner != kNoWindow) ws.ShowWindow(owner, SW_SHOW);
  return owner;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tb_tallyband_window(
    const char* device_flag) {
  auto context = app::AppContext::Open(DeviceRoot::Resolve(device_flag ? device_flag : ""));
  if (!context.ok()) {
    std::fprintf(stderr, "Tallyband: device: %s\n", context.status().ToString().c_str());
    return 1;
  }
  app::AppContext& data = *context.value();
  LinuxWindowSystem ws(data.root->dir());
  if (!ws.connected()) {
    std::fprintf(stderr, "Tallyband: no device host runs for %s\n", data.root->dir().c_str());
    return 1;
  }
  LinuxProcesses processes(data.root->dir());
  LockFileMutexes mutexes(data.root->dir());
  std::string program = processes.CurrentProgramPath();
  if (program.empty()) program = std::string(app::kInstallFolder) + "\\Tallyband.exe";
  std::unique_ptr<NamedMutex> instance;  // held until the process ends
  if (app::AnotherCopyIsInFront(ws, mutexes, program, &instance)) return kExitAnotherCopy;

  ui::Ui ui(ws, data.locale.get());
  appui::AppUi app_ui(ui, &data.table);
  const Hwnd owner = CreateOwnerWindow(ws);
  {
    app::CMainPropertySheet sheet(data, app_ui, processes);
    sheet.DoModal(owner);
  }
  if (owner != kNoWindow) ws.DestroyWindow(owner);
  return 0;
}
