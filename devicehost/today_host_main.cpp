// todayhost --device DIR: the Today screen's items in a process of their own, started and
// watched by devicehost (today_supervisor.h). It loads the plug-ins into itself, gives them the
// facilities of its window thread, and moves a heartbeat every second for its supervisor.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devicehost/shell.h"
#include "devicehost/shell_drawing.h"
#include "devicehost/shell_file_icons.h"
#include "devicehost/today_screen.h"
#include "devicehost/today_supervisor.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/gfx/scale.h"
#include "platform/linux/device_clock.h"
#include "platform/linux/device_root.h"
#include "platform/linux/dl_libraries.h"
#include "platform/linux/lazy_locale.h"
#include "platform/linux/linux_devices.h"
#include "platform/linux/linux_power.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/linux_window_system.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/ui/ui.h"

using namespace platform;
using namespace platform::linux_backend;

namespace {

int Fail(const char* what, const Status& s) {
  std::fprintf(stderr, "todayhost: %s: %s\n", what, s.ToString().c_str());
  return 1;
}

// The shared state file, mapped; a private copy when it cannot be made (no supervisor reads it).
devicehost::TodayHostState* MapState(const std::string& run_dir) {
  static devicehost::TodayHostState fallback;
  int fd = open((run_dir + "/" + devicehost::kTodayHostStateFile).c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return &fallback;
  if (ftruncate(fd, sizeof(devicehost::TodayHostState)) != 0) {
    close(fd);
    return &fallback;
  }
  void* p =
      mmap(nullptr, sizeof(devicehost::TodayHostState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return p == MAP_FAILED ? &fallback : static_cast<devicehost::TodayHostState*>(p);
}

std::vector<std::string> ReadQuarantine(const std::string& run_dir) {
  std::vector<std::string> names;
  std::ifstream in(run_dir + "/" + devicehost::kTodayQuarantineFile);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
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
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // The Today screen lives as long as its devicehost: one that is killed takes it along (it
  // would otherwise stay, with the device's registry open, for good).
  const pid_t host = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != host) return 0;  // devicehost ended before the line above
  std::string device_flag;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) device_flag = argv[++i];
  }
  auto root = DeviceRoot::Open(DeviceRoot::Resolve(device_flag));
  if (!root.ok()) return Fail("device", root.status());
  ::setenv("DEVICE_ROOT", root.value()->dir().c_str(), 1);
  const DeviceProfile& profile = root.value()->profile();

  LinuxWindowSystem ws(root.value()->dir());
  if (!ws.connected()) return Fail("window server", Status::Unavailable("not running"));
  Hwnd desktop = kNoWindow;
  ws.RunUntil([&] { return (desktop = ws.FindWindow(devicehost::kDesktopClass, "")) != kNoWindow; },
              std::chrono::seconds(10));
  if (desktop == kNoWindow) return Fail("desktop", Status::Unavailable("no desktop window"));

  auto registry = SqliteRegistry::Open(root.value()->RegistryPath());
  if (!registry.ok()) return Fail("registry", registry.status());
  RegisterWebBrowser(*registry.value());
  LazyLocale locale(LocaleSettings::Of(profile));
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

  // The date strip shows the device's date in its time zone.
  auto clock = DeviceClock::Open(*root.value());
  if (!clock.ok()) return Fail("clock", clock.status());
  auto zone = TzdbTimeZone::Create(profile.time_zone);
  if (!zone.ok()) zone = TzdbTimeZone::Create("UTC");
  if (!zone.ok()) return Fail("time zone", zone.status());
  auto date_text = [&clock, &zone] {
    return devicehost::TodayDateText(zone.value()->ToLocal(clock.value()->UtcNow()));
  };

  std::string run_dir = root.value()->RunDir();
  devicehost::TodayHostState* state = MapState(run_dir);
  devicehost::TodayScreen screen(
      platform, ReadQuarantine(run_dir),
      [state](const std::string& n) {
        std::snprintf(state->busy, sizeof(state->busy), "%s", n.c_str());
      },
      date_text);
  if (!screen.Start(desktop)) return Fail("screen", Status::Unavailable("window refused"));
  // Without the shell the screen has no place: its successor makes one.
  ws.StartTimer(1000, true, [&] {
    ++state->beat;
    if (!ws.connected()) ws.Quit(0);
  });
  // An end asked for from outside ends the process at once, also while an options sheet runs
  // its own loop: the items keep nothing that needs saving (their settings are written when
  // they are applied), and the window server drops the windows with the connection.
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd >= 0) {
    ws.loop().WatchFd(signal_fd, [&] {
      std::snprintf(state->busy, sizeof(state->busy), "%s", "");
      std::fflush(nullptr);
      _exit(0);
    });
  }
  std::fprintf(stderr, "todayhost: %zu items\n", screen.Items().size());
  return ws.Run();
}
