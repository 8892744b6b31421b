// The Today screen: a window of devicehost's shell over the desktop, between the date banner
// and the menu bar, with the built-in lines (owner first; messages, appointments, tasks last)
// and between them the plug-ins listed under HKLM "Software\Microsoft\Today\Items". No foreign
// code runs here: each plug-in lives in its own item host (todayhost, today_supervisor.h),
// whose frame window is a child of this one and says how tall its item is; the screen stacks
// the items, moves the keyboard selection and passes keys, actions and option requests on
// (today_protocol.h). Its date strip (over the desktop's date banner) opens the Today settings
// when tapped (today_settings.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicehost/today_protocol.h"
#include "platform/core/registry.h"
#include "platform/core/window_system.h"

namespace ui {
class Ui;
}

namespace devicehost {

class TodaySupervisor;

inline constexpr const char* kTodayLineClass = "TodayLine";
inline constexpr const char* kTodayDateClass = "TodayDate";

class TodayScreen {
 public:
  // Opens the device's registry for a while (the items are read at each load).
  using OpenRegistry = std::function<std::unique_ptr<platform::Registry>()>;

  // `ws` and `hosts` (null: no plug-ins, only the built-in lines) outlive the screen.
  // `date_text` gives the date the strip shows ("Sunday, December 13, 2026").
  TodayScreen(platform::WindowSystem& ws, OpenRegistry open_registry, TodaySupervisor* hosts,
              std::function<std::string()> date_text);
  ~TodayScreen();
  TodayScreen(const TodayScreen&) = delete;
  TodayScreen& operator=(const TodayScreen&) = delete;

  // Creates the screen window as a child of `desktop` (the area between its date banner and
  // its menu bar) and loads the items. False when the window cannot be made.
  bool Start(platform::Hwnd desktop);
  // Ends the items and loads them again from the registry (WM_WININICHANGE 0xF2).
  void Reload();
  // Asks the item named `name` to open its options; false when there is no such item on the
  // screen or it has no options.
  bool OpenOptions(const std::string& name);
  // Shows the Today settings (the items, and the chosen one's options) until OK; nothing when
  // they are open already.
  void OpenSettings();

  platform::Hwnd hwnd() const { return hwnd_; }
  platform::Hwnd date_hwnd() const { return date_hwnd_; }

 private:
  struct Item;
  platform::LResult ScreenProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult LineProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult DateProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  // Where the screen goes in the desktop (between the date banner and the menu bar), and the
  // date strip's place (the desktop's date banner).
  platform::Rect ScreenArea();
  platform::Rect DateArea();
  void LoadItems();
  void EndItems();
  void Layout();
  // The item host of `slot` ended (`gone`: for good).
  void OnHostEnded(uint32_t slot, bool gone);
  void OnItemHeight(platform::Hwnd frame, uint32_t slot, int height);
  void OnKey(uint32_t key);
  void MoveSelection(uint32_t key);
  void Select(int index, uint32_t key);
  int IndexOf(platform::Hwnd hwnd) const;
  Item* Selected();

  platform::WindowSystem& ws_;
  OpenRegistry open_registry_;
  TodaySupervisor* hosts_;
  std::function<std::string()> date_text_;
  platform::Hwnd hwnd_ = platform::kNoWindow;
  platform::Hwnd date_hwnd_ = platform::kNoWindow;
  std::unique_ptr<ui::Ui> ui_;  // made when the settings first open
  bool settings_open_ = false;
  std::vector<std::unique_ptr<Item>> items_;
  uint32_t next_slot_ = 1;
  int selected_ = -1;
};

}  // namespace devicehost
