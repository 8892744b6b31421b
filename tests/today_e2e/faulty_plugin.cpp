// Today plug-ins that fail, one way each (TB_FAULT), for the tests of the Today screen's
// containment. Until it fails, each is a well-behaved item: a window 20 pixels high.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <thread>

#include "platform/ui/today_plugin.h"

namespace {

enum Fault {
  kCrashInEntry = 1,       // a fault in the creating entry
  kHangInEntry = 2,        // the creating entry never returns
  kCrashWhileLoading = 3,  // a fault in the library's initializer
  kHangWhileLoading = 4,   // the library's initializer never returns
  kExitInEntry = 5,        // the creating entry ends the process, with status 0
  kThreadCrashes = 6,      // a thread of its own faults 3 s after the item is made
  kHangsLater = 7,         // the item's window procedure stops answering at its third refresh
};

const ui::PluginPlatform* g_platform = nullptr;
int g_refreshes = 0;

[[maybe_unused]] __attribute__((constructor)) void Load() {
  if (TB_FAULT == kCrashWhileLoading) std::raise(SIGSEGV);
  if (TB_FAULT == kHangWhileLoading) {
    for (;;) pause();
  }
}

platform::LResult Proc(platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
  if (msg == ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE) {
    if (TB_FAULT == kHangsLater && ++g_refreshes == 3) {
      for (;;) pause();
    }
    auto* item = reinterpret_cast<ui::TodayListItem*>(w);
    if (item->cyp == 20) return 0;
    item->cyp = 20;
    return 1;
  }
  return g_platform->ws.DefWindowProc(h, msg, w, l);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t tb_plugin_attach(
    const ui::PluginPlatform* platform) {
  g_platform = platform;
  return 1;
}

extern "C" __attribute__((visibility("default"))) platform::Hwnd tb_ordinal_240(
    ui::TodayListItem*, platform::Hwnd parent) {
  if (TB_FAULT == kCrashInEntry) std::raise(SIGSEGV);
  if (TB_FAULT == kHangInEntry) {
    for (;;) pause();
  }
  if (TB_FAULT == kExitInEntry) _exit(0);
  if (TB_FAULT == kThreadCrashes) {
    std::thread([] {
      sleep(3);
      std::raise(SIGSEGV);
    }).detach();
  }
  platform::WindowSystem& ws = g_platform->ws;
  (void)ws.RegisterClass({"FaultyItem", Proc, -1});
  return ws.CreateWindow(
      {"FaultyItem", "", platform::WS_CHILD | platform::WS_VISIBLE, 0, 0, 0, 240, 0, parent});
}
