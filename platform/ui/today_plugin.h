// The Today screen's plug-in interface: the item record the shell hands a plug-in, the messages
// between the Today screen and an item window, the entry points it looks up, and what a shell
// process gives a library it loads (its facilities, through the optional "tb_plugin_attach").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/device_profile.h"
#include "platform/core/devices.h"
#include "platform/core/library.h"
#include "platform/core/locale.h"
#include "platform/core/power.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "platform/core/shell.h"
#include "platform/core/window_system.h"
#include "platform/gfx/dc.h"

namespace ui {

class Ui;

// Messages of the Today screen to an item window.
inline constexpr uint32_t WM_TODAYCUSTOM_CLEARCACHE = platform::WM_USER + 242;
inline constexpr uint32_t WM_TODAYCUSTOM_QUERYREFRESHCACHE = platform::WM_USER + 243;
inline constexpr uint32_t WM_TODAYCUSTOM_RECEIVEDSELECTION = platform::WM_USER + 244;
inline constexpr uint32_t WM_TODAYCUSTOM_LOSTSELECTION = platform::WM_USER + 245;
inline constexpr uint32_t WM_TODAYCUSTOM_USERNAVIGATION = platform::WM_USER + 246;
inline constexpr uint32_t WM_TODAYCUSTOM_ACTION = platform::WM_USER + 247;
// Messages of an item to the Today screen (its parent).
inline constexpr uint32_t TODAYM_GETCOLOR = platform::WM_USER + 100;
inline constexpr uint32_t TODAYM_DRAWWATERMARK = platform::WM_USER + 101;
inline constexpr uint32_t TODAYM_TOOKSELECTION = platform::WM_USER + 102;
// TODAYM_GETCOLOR's wParam.
inline constexpr uint32_t TODAYCOLOR_TEXT = 0x10000004;
inline constexpr uint32_t TODAYCOLOR_HIGHLIGHT = 0x10000022;
inline constexpr uint32_t TODAYCOLOR_HIGHLIGHTEDTEXT = 0x10000023;
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t kScrollTop = 6;  // SB_TOP, WM_VSCROLL's code
inline constexpr uint32_t kScrollEnd = 8;  // SB_ENDSCROLL

// The record the Today screen keeps for each item and hands to its entries (in the shell's
// process; the plug-in writes its height into cyp).
struct TodayListItem {
  char name[32] = {};
  uint32_t type = 0;
  uint32_t order = 0;
  uint32_t cyp = 0;  // the item's height in pixels
  int32_t enabled = 0;
  int32_t options = 0;  // the item has an options dialog
  uint32_t flags = 0;
  char dll[260] = {};
  void* library = nullptr;
  platform::Hwnd hwnd = platform::kNoWindow;
  int32_t sized = 0;
};

// TODAYM_DRAWWATERMARK's lParam: paint the Today background of `rect` of `hwnd` into `dc`.
struct TodayDrawWatermarkInfo {
  gfx::DeviceContext* dc = nullptr;
  platform::Rect rect;
  platform::Hwnd hwnd = platform::kNoWindow;
};

// Entry points of a Today plug-in, by ordinal.
inline constexpr uint16_t kInitializeCustomItemOrdinal = 240;
inline constexpr uint16_t kOptionsDialogProcOrdinal = 241;
inline constexpr uint16_t kInitializeHostedItemOrdinal = 242;
using InitializeCustomItemFn = platform::Hwnd(TodayListItem* item, platform::Hwnd parent);
using InitializeHostedItemFn = platform::Hwnd(void* unused, TodayListItem* item,
                                              platform::Hwnd parent);
// The procedure of the options dialog (template 500); returns FALSE for every message.
using OptionsDialogProcFn = int32_t(platform::Hwnd dialog, uint32_t msg, platform::WParam wparam,
                                    platform::LParam lparam);
using GetTabIconFn = gfx::Icon*();

// What a shell process gives each library it loads into itself: the facilities of the thread
// that calls the library's entries. The references stay valid until "tb_plugin_detach".
struct PluginPlatform {
  platform::WindowSystem& ws;
  Ui& ui;
  platform::Registry& registry;
  platform::Processes& processes;
  platform::Shell& shell;
  platform::Locale& locale;
  platform::Libraries& libraries;
  platform::Devices& devices;
  platform::Power& power;
  const platform::DeviceProfile& profile;
  // A phone path as a file of the host; "" when it cannot be mapped.
  std::function<std::string(std::string_view)> host_path;
  // The shell's file information call: the small icon of a program file, size × size pixels;
  // nothing when the file does not exist or has none.
  std::function<std::optional<gfx::Icon>(std::string_view program, int size)> file_icon;
};

// "tb_plugin_attach": called once after the library is loaded, before any entry; non-zero when
// the library can work. "tb_plugin_detach": called once before the library is freed.
inline constexpr const char* kPluginAttachExport = "tb_plugin_attach";
inline constexpr const char* kPluginDetachExport = "tb_plugin_detach";
using PluginAttachFn = int32_t(const PluginPlatform* platform);
using PluginDetachFn = void();

}  // namespace ui
