// One refresh cycle of the Today item as the Today screen drives it: the height query sends the
// data request, the service answers with a DataReply whose traffic changed, the item detects the
// change, rebuilds its line and repaints (double-buffered). Measured on the device's own window
// system (a window server and a service process forked at start, messages over the sockets) and
// on the in-process test window system (the item's own work alone).
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "common/messages.h"
#include "devicehost/window_server.h"
#include "platform/core/device_router.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"
#include "platform/testing/fake_libraries.h"
#include "platform/testing/fake_power.h"
#include "platform/testing/fake_processes.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "platform/ui/ui.h"
#include "tests/today/comma_locale.h"
#include "today/today_item.h"

namespace {

using namespace platform;

class NoShell : public Shell {
 public:
  Status AddNotification(const BubbleNotification&) override { return Status::Ok(); }
  Status RemoveNotification(std::string_view, uint32_t) override { return Status::Ok(); }
  int MessageBox(Hwnd, std::string_view, std::string_view, uint32_t) override { return 1; }
  Status Execute(std::string_view, std::string_view, int) override { return Status::Ok(); }
};

// The service's side: answers each data request with a reply whose traffic grew.
LResult AnswerRequest(WindowSystem& ws, uint32_t request_msg, Hwnd, uint32_t msg, WParam w,
                      LParam l, uint32_t& traffic) {
  if (msg != request_msg) return ws.DefWindowProc(0, msg, w, l);
  // The speed moves by 1 Kbit/s each time, so every reply changes the line and it is drawn.
  traffic += 1500;
  uint32_t speed = (traffic / 1500 % 1000) * 128;
  common::DataReply reply{static_cast<uint32_t>(l), traffic, 0.25, speed, 80, 125, 1, 0, 0};
  auto bytes = common::EncodeDataReply(reply);
  CopyDataStruct cds{0, static_cast<uint32_t>(bytes.size()), bytes.data()};
  ws.SendMessage(static_cast<Hwnd>(w), WM_COPYDATA, 0, reinterpret_cast<LParam>(&cds));
  return 0;
}

// Everything the item needs besides the window system, and the Today screen's window.
struct ItemBench {
  explicit ItemBench(WindowSystem& ws) : ws(ws), ui(ws, &locale) {
    (void)ws.RegisterClass(
        {"TodayScreen",
         [this](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
           if (m == ui::TODAYM_GETCOLOR) return 0;
           if (m == ui::TODAYM_DRAWWATERMARK) {
             auto* info = reinterpret_cast<ui::TodayDrawWatermarkInfo*>(l);
             info->dc->FillRect({0, 0, info->rect.right, info->rect.bottom}, gfx::kWhite);
             return 1;
           }
           return this->ws.DefWindowProc(h, m, w, l);
         },
         -1});
    screen = ws.CreateWindow({"TodayScreen", "", WS_VISIBLE, 0, 0, 50, 240, 240, 0, nullptr});
    platform_ = std::make_unique<ui::PluginPlatform>(
        ui::PluginPlatform{ws, ui, registry, processes, shell, locale, libraries, devices, power,
                           profile, nullptr, nullptr});
    plugin = std::make_unique<today::TodayPlugin>(*platform_);
    record.enabled = 1;
    item = plugin->CreateItem(&record, screen, false);
    ws.MoveWindow(item, 0, 0, 240, 36, false);
    ws.SendMessage(item, WM_TIMER, today::kRefreshTimer, 0);  // from now on every query asks
  }
  // One cycle: the query asks, the reply arrives before it returns, the changed line is drawn.
  void Cycle() {
    ws.SendMessage(item, ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WParam>(&record),
                   0);
    ws.UpdateWindow(item);
  }

  WindowSystem& ws;
  today::test::CommaLocale locale;
  ui::Ui ui;
  testing::MemoryRegistry registry;
  testing::FakeProcesses processes;
  NoShell shell;
  testing::FakeLibraries libraries;
  DeviceRouter devices;
  testing::FakePower power;
  DeviceProfile profile;
  std::unique_ptr<ui::PluginPlatform> platform_;
  std::unique_ptr<today::TodayPlugin> plugin;
  ui::TodayListItem record;
  Hwnd screen = 0, item = 0;
};

void BM_RefreshCycleInProcess(benchmark::State& state) {
  testing::ManualClock clock{1715768400};
  testing::FakeWindowSystem ws{clock, {240, 320, 96, 96}};
  Hwnd taskbar = ws.AddTaskbar();
  uint32_t request = ws.RegisterWindowMessage(common::kRequestDataMessage);
  uint32_t traffic = 0;
  ws.AddForeignWindow(
      {"NotifyIcon", "STNotifyIcon", WS_CHILD | WS_VISIBLE, 0, 0, 0, 16, 16, taskbar, nullptr},
      4242, [&](Hwnd h, uint32_t m, WParam w, LParam l) {
        return AnswerRequest(ws, request, h, m, w, l, traffic);
      });
  ItemBench bench(ws);
  for (auto _ : state) bench.Cycle();
  if (bench.plugin->figures().traffic_text.empty()) state.SkipWithError("no reply arrived");
}
BENCHMARK(BM_RefreshCycleInProcess)->Unit(benchmark::kMicrosecond);

std::string g_root;
std::vector<pid_t> g_children;

void StopChildren() {
  for (pid_t p : g_children) kill(p, SIGKILL);
  for (pid_t p : g_children) waitpid(p, nullptr, 0);
  g_children.clear();
  if (!g_root.empty()) std::filesystem::remove_all(g_root);
}

pid_t Fork(const std::function<void()>& child) {
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  g_children.push_back(pid);
  return pid;
}

void BM_RefreshCycleSockets(benchmark::State& state) {
  char pattern[] = "/tmp/tb-bench-today-XXXXXX";
  g_root = mkdtemp(pattern);
  std::filesystem::create_directories(g_root + "/run");
  Fork([] {
    linux_backend::LinuxEventLoop loop;
    devicehost::WindowServer server(loop, devicehost::ScreenConfig{});
    if (server.Listen(g_root).ok()) loop.Run();
  });
  auto ws = std::make_unique<linux_backend::LinuxWindowSystem>(g_root);
  for (int i = 0; i < 500 && !ws->connected(); ++i) {
    usleep(10000);
    ws = std::make_unique<linux_backend::LinuxWindowSystem>(g_root);
  }
  // The service: a taskbar with the "STNotifyIcon" child in a process of its own.
  Fork([] {
    linux_backend::LinuxWindowSystem sws(g_root);
    uint32_t request = sws.RegisterWindowMessage(common::kRequestDataMessage);
    uint32_t traffic = 0;
    (void)sws.RegisterClass(
        {"HHTaskBar",
         [&](Hwnd h, uint32_t m, WParam w, LParam l) { return sws.DefWindowProc(h, m, w, l); },
         -1});
    (void)sws.RegisterClass({"NotifyIcon",
                             [&](Hwnd h, uint32_t m, WParam w, LParam l) {
                               return AnswerRequest(sws, request, h, m, w, l, traffic);
                             },
                             -1});
    Hwnd bar = sws.CreateWindow({"HHTaskBar", "", WS_VISIBLE, 0, 0, 0, 240, 26, 0, nullptr});
    sws.CreateWindow({"NotifyIcon", "STNotifyIcon", WS_CHILD, 0, 120, 5, 16, 16, bar, nullptr});
    sws.Run();
  });
  for (int i = 0; i < 500; ++i) {
    Hwnd bar = ws->FindWindow("HHTaskBar", "");
    if (bar != 0 && ws->GetWindow(bar, GW_CHILD) != 0) break;
    usleep(10000);
  }
  {
    ItemBench bench(*ws);
    for (auto _ : state) bench.Cycle();
    if (bench.plugin->figures().traffic_text.empty()) state.SkipWithError("no reply arrived");
  }
  ws.reset();
  StopChildren();
}
BENCHMARK(BM_RefreshCycleSockets)->Unit(benchmark::kMicrosecond);

}  // namespace
