// The Today screen's windows, its items and their layout. The keyboard selection is in
// today_selection.cpp, the drawing in today_drawing.cpp.
#include "devicehost/today_screen.h"

#include <cstdio>

#include "devicehost/shell_drawing.h"
#include "devicehost/today_drawing.h"
#include "devicehost/today_entries.h"
#include "devicehost/today_screen_item.h"
#include "devicehost/today_settings.h"
#include "devicehost/today_supervisor.h"
#include "platform/ui/today_plugin.h"
#include "platform/ui/ui.h"

namespace devicehost {

using namespace platform;

namespace {

// Heights at 96 dpi, scaled by the screen's dpi: the taskbar and date banner above the screen, the
// menu bar under it, and one built-in line.
constexpr int kTaskbar96 = 26, kBanner96 = 22, kMenuBar96 = 26, kLine96 = 22;

struct BuiltinLine {
  const char* name;
  const char* text;
};
// The owner line is added first in LoadItems; the plug-ins follow it and kLaterLines close the
// list.
constexpr BuiltinLine kOwnerLine = {"Owner", "Tap here to set owner information"};
constexpr BuiltinLine kLaterLines[] = {{"Messages", "No unread messages"},
                                       {"Calendar", "No upcoming appointments"},
                                       {"Tasks", "No tasks"}};

gfx::Dpi DpiOf(WindowSystem& ws) {
  ScreenInfo s = ws.GetScreenInfo();
  return {s.dpi_x, s.dpi_y};
}

}  // namespace

TodayScreen::TodayScreen(WindowSystem& ws, OpenRegistry open_registry, TodaySupervisor* hosts,
                         std::function<std::string()> date_text)
    : ws_(ws),
      open_registry_(std::move(open_registry)),
      hosts_(hosts),
      date_text_(std::move(date_text)) {
  // The supervisor reports a host's end by the item's slot; the destructor clears this callback
  // first, so that no later report reaches a screen being destroyed.
  if (hosts_ != nullptr) {
    hosts_->SetEnded([this](uint32_t slot, bool gone) { OnHostEnded(slot, gone); });
  }
}

TodayScreen::~TodayScreen() {
  if (hosts_ != nullptr) hosts_->SetEnded(nullptr);
  EndItems();
  if (hwnd_ != kNoWindow) ws_.DestroyWindow(hwnd_);
  if (date_hwnd_ != kNoWindow) ws_.DestroyWindow(date_hwnd_);
}

bool TodayScreen::Start(Hwnd desktop) {
  (void)ws_.RegisterClass(
      {kTodayScreenClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return ScreenProc(h, m, w, l); }, -1});
  (void)ws_.RegisterClass(
      {kTodayLineClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return LineProc(h, m, w, l); }, -1});
  (void)ws_.RegisterClass(
      {kTodayDateClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return DateProc(h, m, w, l); }, -1});
  // The screen window is the parent of the line windows and of each host's frame, so it must exist
  // before LoadItems.
  Rect area = ScreenArea();
  hwnd_ = ws_.CreateWindow({kTodayScreenClass, "Today", WS_CHILD | WS_VISIBLE, 0, area.left,
                            area.top, area.width(), area.height(), desktop, nullptr});
  // Only the screen window's failure ends Start; the date strip is created without a check.
  if (hwnd_ == kNoWindow) return false;
  Rect date = DateArea();
  date_hwnd_ = ws_.CreateWindow({kTodayDateClass, "", WS_CHILD | WS_VISIBLE, 0, date.left, date.top,
                                 date.width(), date.height(), desktop, nullptr});
  // LoadItems reads the screen's client width for the lines, and Layout then stacks them.
  LoadItems();
  Layout();
  ws_.SetFocus(hwnd_);
  return true;
}

Rect TodayScreen::ScreenArea() {
  ScreenInfo s = ws_.GetScreenInfo();
  gfx::Dpi dpi{s.dpi_x, s.dpi_y};
  // The screen starts two scaled pixels below the date banner, and its bottom stops one menu bar
  // above the screen's bottom.
  int top = dpi.ScaleY(kTaskbar96 + kBanner96) + dpi.ScaleY(2);
  return {0, top, s.width, s.height - dpi.ScaleY(kMenuBar96)};
}

Rect TodayScreen::DateArea() {
  ScreenInfo s = ws_.GetScreenInfo();
  gfx::Dpi dpi{s.dpi_x, s.dpi_y};
  int top = dpi.ScaleY(kTaskbar96);
  return {0, top, s.width, top + dpi.ScaleY(kBanner96)};
}

void TodayScreen::LoadItems() {
  const int width = ws_.GetClientRect(hwnd_).width();
  // Line windows start with zero height; Layout gives them their scaled height.
  auto add_line = [&](const BuiltinLine& l) {
    auto item = std::make_unique<Item>();
    item->name = l.name;
    item->builtin = true;
    item->text = l.text;
    item->hwnd = ws_.CreateWindow(
        {kTodayLineClass, l.text, WS_CHILD | WS_VISIBLE, 0, 0, 0, width, 0, hwnd_, nullptr});
    items_.push_back(std::move(item));
  };
  add_line(kOwnerLine);
  // With no registry opener or no supervisor, the screen shows only the built-in lines.
  std::unique_ptr<Registry> registry = open_registry_ ? open_registry_() : nullptr;
  if (registry != nullptr && hosts_ != nullptr) {
    for (const TodayEntry& entry : ReadTodayEntries(*registry)) {
      auto item = std::make_unique<Item>();
      item->name = entry.name;
      item->has_options = entry.has_options;
      // The slot counter keeps counting across reloads instead of restarting at 1, and a slot is
      // used up even when the host does not start.
      item->slot = next_slot_++;
      // A plug-in item stays without a window until its host's first kTodayItemHeight names the
      // frame.
      if (hosts_->Start(entry.name, entry.dll, item->slot, hwnd_)) {
        items_.push_back(std::move(item));
      }
    }
  }
  for (const BuiltinLine& l : kLaterLines) add_line(l);
}

void TodayScreen::EndItems() {
  if (hosts_ != nullptr) hosts_->StopAll();
  for (auto& item : items_) {
    // Only the line windows belong to this process; a plug-in's frame is its host's.
    if (item->builtin) ws_.DestroyWindow(item->hwnd);
  }
  items_.clear();
  selected_ = -1;
}

void TodayScreen::Reload() {
  EndItems();
  LoadItems();
  Layout();
}

void TodayScreen::OnItemHeight(Hwnd frame, uint32_t slot, int height) {
  for (auto& item : items_) {
    // Matched by slot, not window: the first height message is what tells the screen the frame.
    if (item->builtin || item->slot != slot) continue;
    // A repeated report with the same frame and height changes nothing and skips the layout.
    if (item->hwnd == frame && item->height == height) return;
    item->hwnd = frame;
    item->height = height;
    // An options request queued by OpenOptions before the frame existed is posted now.
    if (item->options_asked) ws_.PostMessage(frame, kTodayOpenOptions, 0, 0);
    item->options_asked = false;
    Layout();
    return;
  }
}

void TodayScreen::OnHostEnded(uint32_t slot, bool gone) {
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = *items_[i];
    if (item.builtin || item.slot != slot) continue;
    // The selection is dropped when it was on this item; an index above it moves down by one if
    // the item is erased.
    if (static_cast<int>(i) == selected_) selected_ = -1;
    if (gone) {
      if (selected_ > static_cast<int>(i)) --selected_;
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {  // it comes back with a new frame
      // The item keeps its place in the list, but Layout and MoveSelection pass it over until the
      // new frame reports its height; resetting placed (top -1) makes Layout tell the new frame
      // its place even if nothing else changed.
      item.hwnd = kNoWindow;
      item.placed = {};
    }
    Layout();
    return;
  }
}

void TodayScreen::Layout() {
  const gfx::Dpi dpi = DpiOf(ws_);
  const Rect client = ws_.GetClientRect(hwnd_);
  int y = 0;
  // Items stack from the top in list order; example, with a scaled line of 22 pixels and a plug-in
  // 40 tall after the owner line, the frame gets top 22 and height 40, and the next line starts at
  // 62.
  for (auto& item : items_) {
    if (item->hwnd == kNoWindow) continue;
    const int h = item->builtin ? dpi.ScaleY(kLine96) : item->height;
    if (item->builtin) {
      ws_.MoveWindow(item->hwnd, 0, y, client.width(), h, true);
    } else {
      // The frame places itself (and its plug-in) where it is told.
      Item::Place place{y, client.width(), h, client.height()};
      // Only a changed place is posted, which keeps repeated layouts from flooding the host's
      // queue.
      if (place != item->placed) {
        item->placed = place;
        ws_.PostMessage(item->hwnd, kTodayPlace,
                        TodayPack(static_cast<uint32_t>(y), static_cast<uint32_t>(client.width())),
                        static_cast<LParam>(TodayPack(static_cast<uint32_t>(h),
                                                      static_cast<uint32_t>(client.height()))));
      }
    }
    y += h;
  }
  ws_.InvalidateRect(hwnd_, nullptr, false);
}

bool TodayScreen::OpenOptions(const std::string& name) {
  for (auto& item : items_) {
    if (item->builtin || !SameTodayName(item->name, name)) continue;
    // A built-in line never matches, and an item without options answers false.
    if (!item->has_options) return false;
    // Asked before its host is there (just after a reload): passed on when it is.
    if (item->hwnd == kNoWindow) return item->options_asked = true;
    return ws_.PostMessage(item->hwnd, kTodayOpenOptions, 0, 0);
  }
  return false;
}

void TodayScreen::OpenSettings() {
  // The dialog runs its own modal loop, so another tap on the date strip could reach here while it
  // is open.
  if (settings_open_) return;
  std::vector<TodaySettingsItem> items;
  for (const auto& item : items_) {
    // Built-in lines are listed without options.
    items.push_back({ShownTodayName(item->name), !item->builtin && item->has_options});
  }
  if (!ui_) ui_ = std::make_unique<ui::Ui>(ws_);
  settings_open_ = true;
  // "Options..." goes the way devicectl's request goes.
  TodaySettingsDialog dialog(*ui_, std::move(items),
                             [this](const std::string& name) { OpenOptions(name); });
  dialog.DoModal(0);
  settings_open_ = false;
}

LResult TodayScreen::ScreenProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case kTodayItemHeight:
      // lParam carries the slot in its high 32 bits and the height in its low 32 bits.
      OnItemHeight(static_cast<Hwnd>(wparam), TodayHigh(static_cast<uint64_t>(lparam)),
                   static_cast<int>(TodayLow(static_cast<uint64_t>(lparam))));
      return 0;
    case kTodayItemTookSelection:
    case ui::TODAYM_TOOKSELECTION:
      // Select gets key 0, so nothing is posted back to the frame that reported the tap; focus
      // returns to the screen so that keys keep coming here.
      if (int index = IndexOf(static_cast<Hwnd>(wparam)); index >= 0 && index != selected_) {
        Select(index, 0);
      }
      ws_.SetFocus(hwnd_);
      return 0;
    case kTodayItemKeyLeft:
      // A key left by a frame that is no longer selected is dropped.
      if (Item* current = Selected(); current != nullptr && current->hwnd == wparam) {
        MoveSelection(static_cast<uint32_t>(lparam));
      }
      return 0;
    case ui::TODAYM_GETCOLOR:
      return TodayColour(wparam);
    case WM_KEYDOWN:
      OnKey(static_cast<uint32_t>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
      ws_.SetFocus(hwnd);
      return 0;
    case WM_SETTINGCHANGE:
      // 0xF2 ends the items and loads them again from the registry; any other setting change moves
      // the screen and the date strip and lays the items out again.
      if (wparam == 0xF2) {
        Reload();
      } else {  // the screen may have turned: the area and the items' width follow
        Rect area = ScreenArea();
        ws_.MoveWindow(hwnd, area.left, area.top, area.width(), area.height(), true);
        Rect date = DateArea();
        ws_.MoveWindow(date_hwnd_, date.left, date.top, date.width(), date.height(), true);
        Layout();
      }
      return 0;
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
      // The bytes are read as the name, cbData long, with no terminator needed; the reply is 1
      // when the request was posted or queued.
      if (data == nullptr || data->dwData != kTodayOptionsRequest) return 0;
      return OpenOptions(std::string(static_cast<const char*>(data->lpData), data->cbData)) ? 1
                                                                                            : 0;
    }
    case WM_PAINT:
      PaintTodayWindow(ws_, hwnd, [](gfx::DeviceContext& dc, const gfx::Dpi&, const Rect& client) {
        DrawTodayBackground(dc, client, 0, client.height());
      });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

LResult TodayScreen::LineProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_PAINT: {
      int index = IndexOf(hwnd);
      if (index < 0) return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
      const Item& item = *items_[static_cast<size_t>(index)];
      // The line's top inside the screen is found through screen coordinates, so that its slice of
      // the background lines up with the screen's own.
      const int top = ws_.ScreenToClient(hwnd_, ws_.ClientToScreen(hwnd, {0, 0})).y;
      const int total = ws_.GetClientRect(hwnd_).height();
      PaintTodayWindow(ws_, hwnd, [&](gfx::DeviceContext& dc, const gfx::Dpi& dpi, const Rect& c) {
        DrawTodayBackground(dc, c, top, total);
        DrawTodayLine(dc, dpi, c, item.text, item.line_selected);
      });
      return 0;
    }
    case WM_LBUTTONDOWN:
      Select(IndexOf(hwnd), 0);
      ws_.SetFocus(hwnd_);
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

LResult TodayScreen::DateProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_PAINT:
      PaintTodayWindow(ws_, hwnd, [&](gfx::DeviceContext& dc, const gfx::Dpi& dpi, const Rect& c) {
        DrawDateBanner(dc, dpi, {0, 0, c.width(), c.height()}, date_text_ ? date_text_() : "");
      });
      return 0;
    case WM_LBUTTONDOWN:
      // Opened from the loop: the tap is answered first, the settings run their own loop.
      ws_.PostTask([this] { OpenSettings(); });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

}  // namespace devicehost
