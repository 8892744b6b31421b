// todayhost --device DIR --item NAME --screen HWND --slot N: one Today plug-in in a process of
// its own, started and watched by devicehost (today_supervisor.h). It loads the plug-in, gives it
// the facilities of its window thread, and hosts its item window in a frame that is a child of
// the Today screen (today_item_frame.h). Whatever the plug-in does (crash, end the process, hang)
// touches no other item; its supervisor puts it aside.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "devicehost/shell_file_icons.h"
#include "devicehost/today_entries.h"
#include "devicehost/today_item_frame.h"
#include "devicehost/today_supervisor.h"
#include "platform/gfx/scale.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/locale/lazy_locale.h"
#include "platform/linux/power/linux_power.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/linux/processes/linux_processes.h"
#include "platform/linux/processes/resident_heap.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/shell/linux_shell.h"
#include "platform/linux/windows/linux_window_system.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::linux_backend;

namespace {

int Fail(const char* what, const Status& s) {
  std::fprintf(stderr, "todayhost: %s: %s\n", what, s.ToString().c_str());
  return 1;
}

// The heartbeat its supervisor gave it; a private one when started by hand.
devicehost::TodayHostBeat* MapBeat() {
  static devicehost::TodayHostBeat alone;
  void* p = mmap(nullptr, sizeof(devicehost::TodayHostBeat), PROT_READ | PROT_WRITE, MAP_SHARED,
                 devicehost::kTodayHostBeatFd, 0);
  if (p == MAP_FAILED) return &alone;
  close(devicehost::kTodayHostBeatFd);
  return static_cast<devicehost::TodayHostBeat*>(p);
}

// The shell opens web addresses with the device's browser; a device that has no such entry
// yet gets it, as a phone comes with one.
void RegisterWebBrowser(Registry& registry) {
  constexpr const char* kKey = "\\http\\Shell\\Open\\Command";
  if (registry.GetValue(RegRoot::kClassesRoot, kKey, "").ok()) return;
  if (!registry.CreateKey(RegRoot::kClassesRoot, kKey).ok()) return;
  (void)registry.SetValue(RegRoot::kClassesRoot, kKey,
                          RegValue::Text("", "\"\\Windows\\iexplore.exe\" %1"));
}

// "SHGetUIMetrics" of "aygshell.dll" for the plug-ins: the shell's text size in pixels (metric
// 2), the size its own Today lines are drawn in.
int g_font_pixels = 11;
int32_t GetUiMetrics(int32_t metric, void* buffer, uint32_t size, uint32_t* required) {
  if (required != nullptr) *required = sizeof(uint32_t);
  if (metric != 2 || buffer == nullptr || size < sizeof(uint32_t)) return -1;
  uint32_t value = static_cast<uint32_t>(g_font_pixels);
  std::memcpy(buffer, &value, sizeof(value));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseResidentHeap();
  devicehost::TodayHostBeat* beat = MapBeat();
  // An item lives as long as its devicehost: one that is killed takes it along (it would
  // otherwise stay, with the device's registry open, for good).
  const pid_t host = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != host) return 0;  // devicehost ended before the line above
  std::string device_flag, item_name;
  Hwnd screen = kNoWindow;
  uint32_t slot = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--device") == 0) device_flag = argv[i + 1];
    if (std::strcmp(argv[i], "--item") == 0) item_name = argv[i + 1];
    if (std::strcmp(argv[i], "--screen") == 0) screen = static_cast<Hwnd>(std::stoul(argv[i + 1]));
    if (std::strcmp(argv[i], "--slot") == 0) slot = static_cast<uint32_t>(std::stoul(argv[i + 1]));
  }
  if (item_name.empty() || screen == kNoWindow) {
    std::fprintf(stderr, "usage: todayhost --device DIR --item NAME --screen HWND --slot N\n");
    return 2;
  }
  // Nothing to show is no fault of the plug-in: its supervisor does not start it again.
  auto nothing = [&] {
    beat->state = devicehost::kTodayHostNothingToShow;
    return 0;
  };
  auto root = DeviceRoot::Open(DeviceRoot::Resolve(device_flag));
  if (!root.ok()) return Fail("device", root.status());
  ::setenv("DEVICE_ROOT", root.value()->dir().c_str(), 1);
  const DeviceProfile& profile = root.value()->profile();
  auto registry = SqliteRegistry::Open(root.value()->RegistryPath());
  if (!registry.ok()) return Fail("registry", registry.status());
  auto entry = devicehost::ReadTodayEntry(*registry.value(), item_name);
  if (!entry) return nothing();
  auto library_file = root.value()->HostPath(entry->dll);
  std::error_code ec;
  if (!library_file.ok() || !std::filesystem::exists(library_file.value(), ec)) {
    std::fprintf(stderr, "todayhost: item %s: no library %s\n", item_name.c_str(),
                 entry->dll.c_str());
    return nothing();
  }

  LinuxWindowSystem ws(root.value()->dir());
  if (!ws.connected()) return Fail("window server", Status::Unavailable("not running"));
  RegisterWebBrowser(*registry.value());
  LazyLocale locale(*root.value());
  LinuxProcesses processes(root.value()->dir());
  DlLibraries libraries(root.value()->dir());
  g_font_pixels = gfx::ScaleLength(11, profile.dpi);
  libraries.SetBuiltinExport("aygshell.dll",
                             {"SHGetUIMetrics", 0, reinterpret_cast<void*>(&GetUiMetrics)});
  ApplyAbsentEntryPoints(profile, libraries);
  std::unique_ptr<DeviceRouter> devices = MakeDeviceManager(root.value()->dir());
  LinuxPower power(root.value()->ProfilePath());
  LinuxShell shell(ws, processes);
  ui::Ui ui(ws, &locale);
  DeviceRoot* device = root.value().get();
  auto host_path = [device](std::string_view phone) {
    auto host = device->HostPath(phone);
    return host.ok() ? host.value() : std::string();
  };
  ui::PluginPlatform platform{ws,
                              ui,
                              *registry.value(),
                              processes,
                              shell,
                              locale,
                              libraries,
                              *devices,
                              power,
                              profile,
                              host_path,
                              [host_path](std::string_view program, int size) {
                                return devicehost::ProgramIcon(program, host_path(program), size);
                              }};
  devicehost::TodayItemFrame frame(platform, std::move(*entry), screen, slot, *beat);
  if (!frame.Start()) return nothing();
  std::fprintf(stderr, "todayhost: item %s is on the Today screen\n", item_name.c_str());
  return ws.Run();
}
