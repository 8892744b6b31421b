// What the Today screen (in devicehost) and an item host (todayhost, one process per plug-in)
// say to each other. The plug-in's window is a child of the host's frame window, which is a
// child of the screen; every message between the two processes is posted, so that neither
// ever waits on the other (a plug-in that hangs holds up only its own process).
#pragma once

#include <cstdint>

#include "platform/core/window_messages.h"
#include "platform/core/window_system.h"

namespace devicehost {

inline constexpr const char* kTodayScreenClass = "TodayScreen";
inline constexpr const char* kTodayItemFrameClass = "TodayItemFrame";
inline constexpr const char* kTodayItemsKey = "Software\\Microsoft\\Today\\Items";
// The WM_COPYDATA tag of devicectl's "open the options of item NAME" (the bytes are NAME).
inline constexpr uint64_t kTodayOptionsRequest = 0x54440001;
// The item type of a plug-in in its entry's "Type".
inline constexpr uint32_t kTodayCustomItemType = 4;
// How often an item is asked for its height (and a plug-in refreshes).
inline constexpr uint32_t kTodayRefreshMs = 2000;

// Host to screen. wParam: the frame; lParam: the slot the screen gave the host (high 32 bits)
// and the item's height in pixels (low 32 bits). The first one says the frame is there.
inline constexpr uint32_t kTodayItemHeight = platform::WM_APP + 0x540;
// Host to screen: the plug-in took the selection (a tap). wParam: the frame.
inline constexpr uint32_t kTodayItemTookSelection = platform::WM_APP + 0x541;
// Host to screen: the plug-in left a key to the screen (it has no element that way).
// wParam: the frame; lParam: the key.
inline constexpr uint32_t kTodayItemKeyLeft = platform::WM_APP + 0x542;

// Screen to frame: where the item stands. wParam: top (low 32 bits) and width (high);
// lParam: height (low) and the screen's height (high), for the background.
inline constexpr uint32_t kTodayPlace = platform::WM_APP + 0x550;
// Screen to frame: the selection arrived by key (wParam, the key) or tap (0).
inline constexpr uint32_t kTodaySelect = platform::WM_APP + 0x551;
// Screen to frame: the selection left the item.
inline constexpr uint32_t kTodayDeselect = platform::WM_APP + 0x552;
// Screen to frame: a move key while the item is selected (wParam, the key); the item moves
// inside itself or leaves the key to the screen (kTodayItemKeyLeft).
inline constexpr uint32_t kTodayNavigate = platform::WM_APP + 0x553;
// Screen to frame: the action key while the item is selected.
inline constexpr uint32_t kTodayAction = platform::WM_APP + 0x554;
// Screen to frame: open the item's options.
inline constexpr uint32_t kTodayOpenOptions = platform::WM_APP + 0x555;

inline uint64_t TodayPack(uint32_t low, uint32_t high) {
  return static_cast<uint64_t>(high) << 32 | low;
}
inline uint32_t TodayLow(uint64_t v) { return static_cast<uint32_t>(v); }
inline uint32_t TodayHigh(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

}  // namespace devicehost
