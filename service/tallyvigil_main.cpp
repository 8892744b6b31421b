// Tallyvigil, the background service: counts every report of the traffic driver, keeps the
// hourly history, prices and warns, and answers the other programs' requests. The composition
// root: builds the device's facilities and hands them to the service window.
//   Tallyvigil [--device DIR]      (a program started on the device finds it in $DEVICE_ROOT)
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/history_file.h"
#include "common/localization.h"
#include "common/messages.h"
#include "common/settings.h"
#include "devicesupport/backlight_control.h"
#include "devicesupport/device_identification.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/device_clock.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/devices/linux_devices.h"
#include "platform/linux/locale/lazy_locale.h"
#include "platform/linux/network/linux_network.h"
#include "platform/linux/power/linux_power.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/linux/processes/linux_processes.h"
#include "platform/linux/processes/lock_file_mutexes.h"
#include "platform/linux/processes/module_table.h"
#include "platform/linux/processes/resident_heap.h"
#include "platform/linux/registry/registry_notifier.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/shell/linux_shell.h"
#include "platform/linux/windows/linux_window_system.h"
#include "service/power_monitor.h"
#include "service/running_service.h"
#include "service/service_window.h"

namespace {

using namespace platform;
using namespace platform::linux_backend;

constexpr const char* kDefaultInstallFolder = "\\Program Files\\Tallyband";
// How long the start waits for the taskbar of a shell that is still coming up.
constexpr auto kTaskbarWait = std::chrono::seconds(10);
// Ticks between two looks at the watched values while the registry's writes are watched: a
// fallback in case a write went unseen, made by the tick so that it wakes nobody.
constexpr uint32_t kNotificationFallbackTicks = 60;
// Held by the running service for its whole life: the one rule that lets only one copy count,
// with or without a window server.
constexpr const char* kInstanceMutex = "Tallyvigil.Instance";
// How often a service without a window looks for a taskbar to put one under.
constexpr uint32_t kAttachRetryMs = 1000;

int Fail(const char* what, const Status& s) {
  std::fprintf(stderr, "Tallyvigil: %s: %s\n", what, s.ToString().c_str());
  return 1;
}

std::string FolderOf(const std::string& phone_path) {
  size_t slash = phone_path.find_last_of('\\');
  return slash == std::string::npos || slash == 0 ? std::string(kDefaultInstallFolder)
                                                  : phone_path.substr(0, slash);
}

Hwnd WaitForTaskbar(LinuxWindowSystem& ws) {
  Hwnd taskbar = kNoWindow;
  ws.RunUntil(
      [&] {
        taskbar = ws.FindWindow(common::kTaskbarClass, "");
        return taskbar != kNoWindow;
      },
      ws.connected() ? kTaskbarWait : std::chrono::milliseconds(0));
  if (taskbar == kNoWindow) taskbar = ws.FindWindow(common::kTaskbarClass, "");
  return taskbar;
}

// Once per installation the Today screen is told to reload its items, so that the Today item
// appears without a reset.
void InitToday(LinuxWindowSystem& ws, Registry& registry, int os_major) {
  common::SettingsKey product = common::ProductKey(registry);
  if (product.ReadDword("init_today", 0) != 0) return;
  product.WriteDword("init_today", 1);
  if (os_major > 4)
    ws.PostMessage(ws.GetDesktopWindow(), WM_WININICHANGE, common::kTodayReloadWParam, 0);
}

}  // namespace

int main(int argc, char** argv) {
  UseResidentHeap();
  // The ending signals are taken by the loop (below): they are blocked before any thread starts
  // (the power monitor's worker), or one of those threads would get them and end the program
  // without saving the hour.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::string device_flag;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      device_flag = argv[++i];
    }
    // Anything else is the command line the device started the program with; it has none.
  }
  auto root = DeviceRoot::Open(DeviceRoot::Resolve(device_flag));
  if (!root.ok()) return Fail("device", root.status());
  DeviceProfile profile = root.value()->profile();

  // A second copy would count every report twice: it leaves the running one alone. The lock is
  // the device's, not the window server's, so it holds while devicehost restarts too; the
  // kernel drops it when the process ends, however it ends.
  LockFileMutexes mutexes(root.value()->dir());
  auto instance = mutexes.Create(kInstanceMutex, false);
  if (!instance.ok()) return Fail("single-instance lock", instance.status());
  auto owned = instance.value()->Lock(std::chrono::milliseconds(0));
  if (!owned.ok()) return Fail("single-instance lock", owned.status());
  if (owned.value() == MutexWait::kTimeout) {
    std::fprintf(stderr, "Tallyvigil: already running\n");
    return 0;
  }

  // The window system first: the message names are registered before anything else runs.
  LinuxWindowSystem ws(root.value()->dir());
  service::ServiceMessages messages = service::RegisterServiceMessages(ws);
  if (auto running = service::FindRunningService(ws)) {
    std::fprintf(stderr, "Tallyvigil: already running (window 0x%x)\n", *running);
    return 0;
  }

  auto registry = SqliteRegistry::Open(root.value()->RegistryPath());
  if (!registry.ok()) return Fail("registry", registry.status());
  auto clock = DeviceClock::Open(*root.value());
  if (!clock.ok()) return Fail("clock", clock.status());
  auto zone = TzdbTimeZone::Create(profile.time_zone);
  if (!zone.ok()) zone = TzdbTimeZone::Create("UTC");
  if (!zone.ok()) return Fail("time zone", zone.status());
  // Numbers and money come from the device's regional conventions; ICU is loaded only for what
  // they do not cover (dates, times, code pages): the idle service does without it.
  LazyLocale locale(*root.value());

  LinuxProcesses processes(root.value()->dir());
  DlLibraries libraries(root.value()->dir());
  ApplyAbsentEntryPoints(profile, libraries);
  AddAygshellTable(libraries, root.value()->RunDir() + "/calls.log");
  std::unique_ptr<DeviceRouter> devices = MakeDeviceManager(root.value()->dir());
  ModuleTableReader modules(root.value()->RunDir());
  std::unique_ptr<LinuxNetwork> network =
      LinuxNetwork::ForDevice(*root.value(), *registry.value(), *clock.value(), processes, &ws);
  LinuxShell shell(ws, processes);
  // The watched values are looked at when some program of the device commits to the registry,
  // so a connection change is noticed as it is made and the idle service does not look at all
  // (a look is a registry read transaction). Without the watch they are looked at on every
  // other tick of the one-second timer, with it once a minute; the notifier has no timer.
  RegistryNotifier notifications(*registry.value(), ws, RegistryNotifier::kNoTimer);
  RegistryWriteWatch registry_writes(ws.loop(), root.value()->RegistryPath(),
                                     [&notifications] { notifications.Poll(); });

  DeviceRoot* device = root.value().get();
  common::HistoryStore history(*registry.value(), FolderOf(processes.CurrentProgramPath()),
                               [device](std::string_view phone_path) {
                                 auto host = device->HostPath(phone_path);
                                 return host.ok() ? host.value() : std::string();
                               });
  // Set once the window exists; looked at every second (see below).
  std::function<void()> keep_attached;
  common::LocalizationTable texts(common::LocalizationRules::kService);
  {
    std::string dir = common::ProductKey(*registry.value()).ReadText("languagedir", "");
    auto file = device->HostPath(dir + "\\localization.txt");
    // No file, no translation: every text stays English.
    if (file.ok()) (void)texts.Load(file.value(), common::LocaleAnsiDecoder(locale));
  }

  // The battery follows the device's power source: a worker hears of its changes (or polls
  // it) and the statistics learn the discharge rate in the key shared with the sibling
  // product, under its named lock.
  LinuxPower power(root.value()->ProfilePath());
  // A Pocket PC of the second version class on hears of power changes through a message queue
  // (when the platform's library has the five calls); other platforms are polled.
  std::optional<service::PowerQueueCalls> power_queues;
  if (profile.platform_type == devicesupport::kPocketPcPlatformType &&
      devicesupport::OsVersionClassOf(
          devicesupport::OsVersionNumber(profile.os_major, profile.os_minor)) > 1) {
    power_queues = service::FindPowerQueueCalls(libraries);
  }
  // Only a polled status tells a sleep by a gap between updates: the queue reports a change
  // when the charge moves, minutes apart on a real battery.
  auto statistics = service::BatteryStatistics::Create(*registry.value(), mutexes, *clock.value(),
                                                       !power_queues.has_value());
  if (!statistics.ok()) {
    std::fprintf(stderr, "Tallyvigil: cannot create the battery statistics lock: %s\n",
                 statistics.status().ToString().c_str());
    return 1;
  }
  const bool recent = profile.platform_type == devicesupport::kPocketPcPlatformType &&
                      devicesupport::OsVersionClassOf(
                          devicesupport::OsVersionNumber(profile.os_major, profile.os_minor)) > 3;
  service::MonitoredBattery battery(power, *clock.value(), std::move(statistics.value()),
                                    std::make_unique<service::BatteryEstimator>(
                                        *registry.value(), *clock.value(), recent ? 28000 : 14000));
  service::PowerMonitor power_monitor(power, 4000, power_queues);
  power_monitor.Register(&battery);
  // The pop-up's brightness scale and its skin ("skin", by default skin.gif next to the service).
  devicesupport::BacklightControl backlight(
      {*registry.value(), *devices, power, libraries, processes});
  std::string skin_path;
  {
    std::string phone_skin = common::ProductKey(*registry.value())
                                 .TryReadText("skin")
                                 .value_or(FolderOf(processes.CurrentProgramPath()) + "\\skin.gif");
    auto host = device->HostPath(phone_skin);
    if (host.ok()) skin_path = host.value();
  }
  // Each tick looks at the watched values when no write watch tells of commits (every other
  // tick) or once a minute when one does, and keeps the window under a taskbar.
  auto each_second = [&, ticks = 0u]() mutable {
    if (ticks++ % (registry_writes.ok() ? kNotificationFallbackTicks : 2) == 0) {
      notifications.Poll();
    }
    if (keep_attached) keep_attached();
  };
  service::ServiceFacilities facilities{ws,
                                        *registry.value(),
                                        *clock.value(),
                                        *zone.value(),
                                        locale,
                                        *network,
                                        *devices,
                                        libraries,
                                        modules,
                                        shell,
                                        notifications,
                                        history,
                                        texts,
                                        messages,
                                        {profile.os_major, profile.os_minor},
                                        each_second,
                                        &battery,
                                        &backlight,
                                        skin_path};
  service::ServiceWindow window(facilities);
  // Ending from outside (the device stopping, Ctrl-C or a closed terminal of the run script):
  // the hour in progress is written to the registry first, so the next start continues it.
  // Watched from the start: a question asked while starting (the soft reset) ends with it.
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd >= 0) {
    ws.loop().WatchFd(signal_fd, [&] {
      signalfd_siginfo info;
      while (read(signal_fd, &info, sizeof(info)) == sizeof(info)) {
        window.accounting().SaveCounters(true);
        ws.Quit(0);
      }
    });
  }
  Hwnd taskbar = WaitForTaskbar(ws);
  if (taskbar == kNoWindow) {
    std::fprintf(stderr, "Tallyvigil: no taskbar on the device; running without a window\n");
  }
  window.Start(taskbar);
  InitToday(ws, *registry.value(), profile.os_major);

  // devicehost may end and start again while the service runs. The new window server knows
  // neither the window nor the message numbers, so nobody would find the service and the driver
  // could not be told of a window. Until a new server is there the service counts on through
  // its window (the driver reaches it directly); then the window is made anew under the new
  // taskbar. A service that started without a taskbar gets its window the same way.
  bool attached = window.hwnd() != kNoWindow && ws.connected();
  bool attaching = false;  // a question the attach asks runs the loop, and its ticks come here
  uint32_t attach_timer = 0;
  keep_attached = [&] {
    if (attaching || (attached && ws.connected())) return;
    attached = false;
    if (!ws.Reconnect()) return;
    Hwnd new_taskbar = ws.FindWindow(common::kTaskbarClass, "");
    if (new_taskbar == kNoWindow) return;  // the new shell is still coming up
    attaching = true;
    attached = window.Reattach(new_taskbar, service::RegisterServiceMessages(ws));
    attaching = false;
    if (!attached) return;
    std::fprintf(stderr, "Tallyvigil: window 0x%x under the taskbar of a new window server\n",
                 window.hwnd());
    if (attach_timer != 0) ws.CancelTimer(attach_timer);
    attach_timer = 0;
  };
  // Without a window there is no tick: a timer of its own looks until there is one.
  if (window.hwnd() == kNoWindow)
    attach_timer = ws.StartTimer(kAttachRetryMs, true, [&] { keep_attached(); });

  std::fprintf(stderr, "Tallyvigil: running on %s, window 0x%x\n", device->dir().c_str(),
               window.hwnd());
  TrimHeap();
  int code = ws.Run();
  const service::ReportCounts& counts = window.report_counts();
  std::fprintf(stderr,
               "Tallyvigil: ended; %llu reports counted, %llu refused; %llu ticks, %llu late, "
               "longest gap %u ms\n",
               static_cast<unsigned long long>(counts.counted),
               static_cast<unsigned long long>(counts.refused),
               static_cast<unsigned long long>(counts.ticks),
               static_cast<unsigned long long>(counts.late_ticks), counts.longest_tick_ms);
  if (signal_fd >= 0) close(signal_fd);
  return code;
}
