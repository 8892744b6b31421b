// The Today screen's items: the built-in lines (owner, messages, appointments, tasks) and the
// plug-ins listed under HKLM "Software\Microsoft\Today\Items", each an item window stacked in a
// screen window over the desktop. It asks the plug-ins for their heights every two seconds,
// answers their colour, background and selection messages, moves the keyboard selection and
// opens a plug-in's options. Its date strip (over the desktop's date banner) opens the Today
// settings when tapped (today_settings.h). It runs in its own process (todayhost), so a plug-in
// that crashes or hangs takes only this process down; devicehost starts it again
// (today_supervisor.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/window_system.h"
#include "platform/ui/today_plugin.h"

namespace devicehost {

inline constexpr const char* kTodayScreenClass = "TodayScreen";
inline constexpr const char* kTodayLineClass = "TodayLine";
inline constexpr const char* kTodayDateClass = "TodayDate";
inline constexpr const char* kTodayItemsKey = "Software\\Microsoft\\Today\\Items";
// The WM_COPYDATA tag of devicectl's "open the options of item NAME" (the bytes are NAME).
inline constexpr uint64_t kTodayOptionsRequest = 0x54440001;
// The item type of a plug-in in its entry's "Type".
inline constexpr uint32_t kTodayCustomItemType = 4;
// How often the items are asked for their heights (and the plug-ins refresh).
inline constexpr uint32_t kTodayRefreshMs = 2000;

class TodayScreen {
 public:
  // Told before and after each call into a plug-in (the item's name; "" after), so that a
  // supervisor can name the item that crashed or hung in its entry.
  using BusyHook = std::function<void(const std::string& item)>;

  // `platform` (and everything it refers to) must outlive the screen. `skip` names items that
  // faulted before and are not loaded.
  // `date_text` gives the date the strip shows ("Sunday, December 13, 2026").
  TodayScreen(const ui::PluginPlatform& platform, std::vector<std::string> skip, BusyHook busy,
              std::function<std::string()> date_text);
  ~TodayScreen();
  TodayScreen(const TodayScreen&) = delete;
  TodayScreen& operator=(const TodayScreen&) = delete;

  // Creates the screen window as a child of `desktop` (the area between its date banner and
  // its menu bar) and loads the items. False when the window cannot be made.
  bool Start(platform::Hwnd desktop);
  // Destroys the items and loads them again from the registry (WM_WININICHANGE 0xF2).
  void Reload();
  // One refresh: every item is asked for its height and the screen is laid out again when
  // one changed. Called by the screen's timer.
  void Refresh();
  // Opens the options of the item named `name`; false when there is no such item or it has no
  // options.
  bool OpenOptions(const std::string& name);
  // Shows the Today settings (the items, and the chosen one's options) until OK; nothing when
  // they are open already.
  void OpenSettings();

  // The date strip's window.
  platform::Hwnd date_hwnd() const { return date_hwnd_; }

  platform::Hwnd hwnd() const { return hwnd_; }
  // The items in screen order: their names and windows.
  struct ItemView {
    std::string name;
    platform::Hwnd hwnd = platform::kNoWindow;
    int height = 0;
  };
  std::vector<ItemView> Items() const;
  // The selected item's index, -1 for none.
  int selected() const { return selected_; }

 private:
  struct Item;
  platform::LResult ScreenProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  platform::LResult LineProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  // Where the screen goes in the desktop: between the date banner and the menu bar.
  platform::Rect ScreenArea();
  // The date strip's place: the desktop's date banner.
  platform::Rect DateArea();
  platform::LResult DateProc(platform::Hwnd, uint32_t, platform::WParam, platform::LParam);
  void PaintDate(platform::Hwnd hwnd);
  void LoadItems();
  void LoadPlugin(Item& item);
  void DestroyItems();
  void Layout();
  void DrawWatermark(gfx::DeviceContext& dc, const platform::Rect& rect, platform::Hwnd item);
  void PaintLine(platform::Hwnd hwnd);
  void OnKey(uint32_t key);
  void Select(int index, uint32_t key);
  void OnTookSelection(platform::Hwnd item);
  int IndexOf(platform::Hwnd hwnd) const;
  template <typename Fn>
  auto Call(const Item& item, Fn&& fn);

  const ui::PluginPlatform& platform_;
  platform::WindowSystem& ws_;
  std::vector<std::string> skip_;
  BusyHook busy_;
  std::function<std::string()> date_text_;
  std::string shown_date_;
  platform::Hwnd hwnd_ = platform::kNoWindow;
  platform::Hwnd date_hwnd_ = platform::kNoWindow;
  bool settings_open_ = false;
  std::vector<std::unique_ptr<Item>> items_;
  // Plug-in libraries stay loaded (and attached) for the life of the process, by DLL path.
  std::map<std::string, std::shared_ptr<platform::Library>> libraries_;
  int selected_ = -1;
};

}  // namespace devicehost
