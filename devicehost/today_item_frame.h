// The frame that hosts one Today plug-in in todayhost: a child window of the Today screen (in
// devicehost) whose child is the plug-in's item window. It is the plug-in's parent, so that
// everything the plug-in asks of "the Today screen" (its colours, its background, the scroll
// messages) is answered here, in the plug-in's own process; what the screen must know (the
// item's height, a tap that took the selection, a key the item leaves) is posted to it, and
// what the screen asks (where to stand, the selection, keys, the options) is posted here and
// passed to the plug-in (today_protocol.h).
#pragma once

#include <memory>
#include <string>

#include "devicehost/today_entries.h"
#include "devicehost/today_supervisor.h"
#include "platform/core/library.h"
#include "platform/ui/today_plugin.h"

namespace devicehost {

class TodayItemFrame {
 public:
  // `platform` and `beat` outlive the frame; `screen` is the Today screen's window, `slot` what
  // the screen calls this item.
  TodayItemFrame(const ui::PluginPlatform& platform, TodayEntry entry, platform::Hwnd screen,
                 uint32_t slot, TodayHostBeat& beat);
  ~TodayItemFrame();
  TodayItemFrame(const TodayItemFrame&) = delete;
  TodayItemFrame& operator=(const TodayItemFrame&) = delete;

  // Loads the plug-in, makes the frame and the item and tells the screen. False when there is
  // nothing to show (no library, no entry 240, no window).
  bool Start();

 private:
  platform::LResult Proc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  // Asks the item for its height (the plug-in refreshes then) and tells the screen a change.
  void Refresh();
  void Place(platform::WParam wparam, platform::LParam lparam);
  void OpenOptions();
  platform::LResult ToItem(uint32_t msg, platform::WParam wparam);

  const ui::PluginPlatform& platform_;
  platform::WindowSystem& ws_;
  TodayEntry entry_;
  ui::TodayListItem record_;
  platform::Hwnd screen_;
  uint32_t slot_;
  TodayHostBeat& beat_;
  std::unique_ptr<platform::Library> library_;
  platform::Hwnd frame_ = platform::kNoWindow;
  platform::Hwnd item_ = platform::kNoWindow;
  uint32_t told_height_ = 0;
  bool told_ = false;
  // Where the screen placed the frame: its top in the screen and the screen's height.
  int top_ = 0;
  int screen_height_ = 0;
};

}  // namespace devicehost
