#include "devicehost/today_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicehost/shell_drawing.h"
#include "devicehost/today_settings.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/font.h"
#include "platform/gfx/scale.h"

namespace devicehost {

using namespace platform;

namespace {

constexpr int kTaskbar96 = 26, kBanner96 = 22, kMenuBar96 = 26, kLine96 = 22;
constexpr gfx::ColorRef kTextColour = gfx::Rgb(16, 16, 16);
constexpr gfx::ColorRef kHighlight = gfx::Rgb(49, 106, 197);
constexpr gfx::ColorRef kHighlightText = gfx::kWhite;
constexpr const char* kOptionsDialogClass = "TodayOptionsDialog";

struct BuiltinLine {
  const char* name;
  const char* text;
};
constexpr BuiltinLine kOwnerLine = {"Owner", "Tap here to set owner information"};
constexpr BuiltinLine kLaterLines[] = {{"Messages", "No unread messages"},
                                       {"Calendar", "No upcoming appointments"},
                                       {"Tasks", "No tasks"}};

std::shared_ptr<const gfx::Font> LineFont(int height) {
  gfx::LogFont lf;
  lf.height = -height;
  lf.face = "Tahoma";
  auto font = gfx::Font::Create(lf);
  return font.ok() ? font.value() : nullptr;
}

// An item's name without the quotes its key name may carry.
std::string ShownName(const std::string& key_name) {
  if (key_name.size() >= 2 && key_name.front() == '"' && key_name.back() == '"') {
    return key_name.substr(1, key_name.size() - 2);
  }
  return key_name;
}

// An item's name as a user gives it: the quotes some entries' key names carry are optional.
bool SameItemName(const std::string& key_name, const std::string& asked) {
  if (key_name == asked) return true;
  return key_name.size() == asked.size() + 2 && key_name.front() == '"' && key_name.back() == '"' &&
         key_name.compare(1, asked.size(), asked) == 0;
}

}  // namespace

struct TodayScreen::Item {
  std::string name;
  bool builtin = false;
  std::string text;  // a built-in line's text
  uint32_t order = 0;
  bool has_options = false;
  std::string dll;
  std::shared_ptr<Library> library;
  ui::TodayListItem record;
  Hwnd hwnd = kNoWindow;
  bool line_selected = false;
};

template <typename Fn>
auto TodayScreen::Call(const Item& item, Fn&& fn) {
  if (busy_) busy_(item.name);
  auto result = fn();
  if (busy_) busy_("");
  return result;
}

TodayScreen::TodayScreen(const ui::PluginPlatform& platform, std::vector<std::string> skip,
                         BusyHook busy, std::function<std::string()> date_text)
    : platform_(platform),
      ws_(platform.ws),
      skip_(std::move(skip)),
      busy_(std::move(busy)),
      date_text_(std::move(date_text)) {}

TodayScreen::~TodayScreen() {
  DestroyItems();
  if (hwnd_ != kNoWindow) ws_.DestroyWindow(hwnd_);
  if (date_hwnd_ != kNoWindow) ws_.DestroyWindow(date_hwnd_);
  // Detach the plug-ins before their facilities go.
  for (auto& [path, library] : libraries_) {
    if (auto* detach = library->FindAs<ui::PluginDetachFn>(ui::kPluginDetachExport)) detach();
  }
}

bool TodayScreen::Start(Hwnd desktop) {
  auto proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) { return ScreenProc(h, m, w, l); };
  auto line = [this](Hwnd h, uint32_t m, WParam w, LParam l) { return LineProc(h, m, w, l); };
  (void)ws_.RegisterClass({kTodayScreenClass, proc, -1});
  (void)ws_.RegisterClass({kTodayLineClass, line, -1});
  (void)ws_.RegisterClass(
      {kTodayDateClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return DateProc(h, m, w, l); }, -1});
  (void)ws_.RegisterClass(
      {kOptionsDialogClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return ws_.DefWindowProc(h, m, w, l); },
       -1});
  Rect area = ScreenArea();
  hwnd_ = ws_.CreateWindow({kTodayScreenClass, "Today", WS_CHILD | WS_VISIBLE, 0, area.left,
                            area.top, area.width(), area.height(), desktop, nullptr});
  if (hwnd_ == kNoWindow) return false;
  Rect date = DateArea();
  date_hwnd_ = ws_.CreateWindow({kTodayDateClass, "", WS_CHILD | WS_VISIBLE, 0, date.left, date.top,
                                 date.width(), date.height(), desktop, nullptr});
  LoadItems();
  Refresh();
  Layout();
  ws_.SetTimer(hwnd_, 1, kTodayRefreshMs);
  ws_.SetFocus(hwnd_);
  return true;
}

Rect TodayScreen::ScreenArea() {
  ScreenInfo s = ws_.GetScreenInfo();
  gfx::Dpi dpi{s.dpi_x, s.dpi_y};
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
  auto add_line = [&](const BuiltinLine& l) {
    auto item = std::make_unique<Item>();
    item->name = l.name;
    item->builtin = true;
    item->text = l.text;
    item->hwnd = ws_.CreateWindow({kTodayLineClass, l.text, WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                   ws_.GetClientRect(hwnd_).width(), 0, hwnd_, nullptr});
    items_.push_back(std::move(item));
  };
  add_line(kOwnerLine);
  std::vector<std::unique_ptr<Item>> plugins;
  Registry& reg = platform_.registry;
  auto names = reg.ListSubkeys(RegRoot::kLocalMachine, kTodayItemsKey);
  for (const std::string& name : names.ok() ? names.value() : std::vector<std::string>{}) {
    std::string key = std::string(kTodayItemsKey) + "\\" + name;
    auto dword = [&](const char* value, uint32_t def) {
      auto v = reg.GetValue(RegRoot::kLocalMachine, key, value);
      return v.ok() && v.value().type == RegType::kDword ? v.value().dword : def;
    };
    auto dll = reg.GetValue(RegRoot::kLocalMachine, key, "DLL");
    if (!dll.ok() || dll.value().type != RegType::kText || dll.value().text.empty()) continue;
    if (dword("Type", kTodayCustomItemType) != kTodayCustomItemType) continue;
    if (dword("Enabled", 1) == 0) continue;
    if (std::find(skip_.begin(), skip_.end(), name) != skip_.end()) {
      std::fprintf(stderr, "todayhost: item %s is not loaded: it failed in an entry before\n",
                   name.c_str());
      continue;
    }
    auto item = std::make_unique<Item>();
    item->name = name;
    item->dll = dll.value().text;
    item->order = dword("Order", 0);
    item->has_options = dword("Options", 0) != 0;
    std::snprintf(item->record.name, sizeof(item->record.name), "%s", name.c_str());
    std::snprintf(item->record.dll, sizeof(item->record.dll), "%s", item->dll.c_str());
    item->record.type = kTodayCustomItemType;
    item->record.order = item->order;
    item->record.enabled = 1;
    item->record.options = item->has_options ? 1 : 0;
    LoadPlugin(*item);
    if (item->hwnd != kNoWindow) plugins.push_back(std::move(item));
  }
  std::stable_sort(plugins.begin(), plugins.end(),
                   [](const auto& a, const auto& b) { return a->order < b->order; });
  for (auto& p : plugins) items_.push_back(std::move(p));
  for (const BuiltinLine& l : kLaterLines) add_line(l);
}

void TodayScreen::LoadPlugin(Item& item) {
  std::shared_ptr<Library>& library = libraries_[item.dll];
  if (!library) {
    auto loaded = platform_.libraries.Load(item.dll);
    if (!loaded.ok()) {
      std::fprintf(stderr, "todayhost: item %s: %s\n", item.name.c_str(),
                   loaded.status().ToString().c_str());
      libraries_.erase(item.dll);
      return;
    }
    library = std::move(loaded.value());
    if (auto* attach = library->FindAs<ui::PluginAttachFn>(ui::kPluginAttachExport)) {
      if (Call(item, [&] { return attach(&platform_); }) == 0) {
        std::fprintf(stderr, "todayhost: item %s refused to attach\n", item.name.c_str());
      }
    }
  }
  item.library = library;
  auto* init = library->FindOrdinalAs<ui::InitializeCustomItemFn>(ui::kInitializeCustomItemOrdinal);
  if (init == nullptr) {
    std::fprintf(stderr, "todayhost: item %s has no entry 240\n", item.name.c_str());
    return;
  }
  item.hwnd = Call(item, [&] { return init(&item.record, hwnd_); });
  item.record.hwnd = item.hwnd;
}

void TodayScreen::DestroyItems() {
  for (auto& item : items_) {
    if (item->hwnd != kNoWindow && ws_.IsWindow(item->hwnd)) {
      Call(*item, [&] { return ws_.DestroyWindow(item->hwnd); });
    }
  }
  items_.clear();
  selected_ = -1;
}

void TodayScreen::Reload() {
  DestroyItems();
  LoadItems();
  Refresh();
  Layout();
}

void TodayScreen::Refresh() {
  bool changed = false;
  for (auto& item : items_) {
    if (item->builtin || item->hwnd == kNoWindow) continue;
    LResult r = Call(*item, [&] {
      return ws_.SendMessage(item->hwnd, ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                             reinterpret_cast<WParam>(&item->record), 0);
    });
    changed = changed || r != 0;
  }
  if (changed) Layout();
}

void TodayScreen::Layout() {
  ScreenInfo s = ws_.GetScreenInfo();
  gfx::Dpi dpi{s.dpi_x, s.dpi_y};
  int width = ws_.GetClientRect(hwnd_).width();
  int y = 0;
  for (auto& item : items_) {
    if (item->hwnd == kNoWindow) continue;
    int h = item->builtin ? dpi.ScaleY(kLine96) : static_cast<int>(item->record.cyp);
    Rect old = ws_.GetWindowRect(item->hwnd);
    ws_.MoveWindow(item->hwnd, 0, y, width, h, true);
    if (!item->builtin && ws_.GetWindowRect(item->hwnd) != old) {
      Call(*item, [&] { return ws_.SendMessage(item->hwnd, ui::WM_WINDOWPOSCHANGED, 0, 0); });
    }
    y += h;
  }
  ws_.InvalidateRect(hwnd_, nullptr, false);
}

std::vector<TodayScreen::ItemView> TodayScreen::Items() const {
  std::vector<ItemView> v;
  for (const auto& item : items_) {
    v.push_back({item->name, item->hwnd, ws_.GetClientRect(item->hwnd).height()});
  }
  return v;
}

int TodayScreen::IndexOf(Hwnd hwnd) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->hwnd == hwnd) return static_cast<int>(i);
  }
  return -1;
}

void TodayScreen::Select(int index, uint32_t key) {
  if (selected_ >= 0 && selected_ < static_cast<int>(items_.size()) && selected_ != index) {
    Item& old = *items_[static_cast<size_t>(selected_)];
    if (old.builtin) {
      old.line_selected = false;
      ws_.InvalidateRect(old.hwnd, nullptr, false);
    } else {
      Call(old, [&] { return ws_.SendMessage(old.hwnd, ui::WM_TODAYCUSTOM_LOSTSELECTION, 0, 0); });
    }
  }
  selected_ = index;
  if (index < 0) return;
  Item& now = *items_[static_cast<size_t>(index)];
  if (now.builtin) {
    now.line_selected = true;
    ws_.InvalidateRect(now.hwnd, nullptr, false);
  } else if (key != 0) {
    Call(now,
         [&] { return ws_.SendMessage(now.hwnd, ui::WM_TODAYCUSTOM_RECEIVEDSELECTION, key, 0); });
  }
}

void TodayScreen::OnTookSelection(Hwnd item) {
  int index = IndexOf(item);
  if (index < 0) return;
  if (index != selected_) Select(index, 0);
  ws_.SetFocus(hwnd_);
}

void TodayScreen::OnKey(uint32_t key) {
  int n = static_cast<int>(items_.size());
  Item* current =
      selected_ >= 0 && selected_ < n ? items_[static_cast<size_t>(selected_)].get() : nullptr;
  if (current != nullptr && !current->builtin &&
      (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT)) {
    LResult moved = Call(*current, [&] {
      return ws_.SendMessage(current->hwnd, ui::WM_TODAYCUSTOM_USERNAVIGATION, key, 0);
    });
    if (moved != 0) return;
  }
  if (key == VK_UP || key == VK_DOWN) {
    int next = selected_ < 0 ? (key == VK_DOWN ? 0 : n - 1) : selected_ + (key == VK_DOWN ? 1 : -1);
    if (next >= 0 && next < n) Select(next, key);
  } else if (key == VK_RETURN && current != nullptr && !current->builtin) {
    Call(*current, [&] { return ws_.SendMessage(current->hwnd, ui::WM_TODAYCUSTOM_ACTION, 0, 0); });
  }
}

bool TodayScreen::OpenOptions(const std::string& name) {
  for (auto& item : items_) {
    if (item->builtin || !SameItemName(item->name, name) || !item->library) continue;
    if (!item->has_options) return false;
    auto* proc =
        item->library->FindOrdinalAs<ui::OptionsDialogProcFn>(ui::kOptionsDialogProcOrdinal);
    if (proc == nullptr) return false;
    Hwnd dialog = ws_.CreateWindow({kOptionsDialogClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr});
    Call(*item, [&] { return proc(dialog, WM_INITDIALOG, 0, 0); });
    if (ws_.IsWindow(dialog)) ws_.DestroyWindow(dialog);
    Refresh();
    return true;
  }
  return false;
}

void TodayScreen::OpenSettings() {
  if (settings_open_) return;
  std::vector<TodaySettingsItem> items;
  for (const auto& item : items_) {
    items.push_back({ShownName(item->name), !item->builtin && item->has_options && item->library});
  }
  settings_open_ = true;
  // "Options..." goes the way devicectl's request goes: opened from the loop, after the tap.
  TodaySettingsDialog dialog(platform_.ui, std::move(items), [this](const std::string& name) {
    ws_.PostTask([this, name] { OpenOptions(name); });
  });
  dialog.DoModal(0);
  settings_open_ = false;
}

void TodayScreen::DrawWatermark(gfx::DeviceContext& dc, const Rect& rect, Hwnd item) {
  // Our own background: a light sky blending from white into pale blue down the screen, with
  // a soft band of colour across its lower part, continuous behind every item.
  Point offset =
      item == hwnd_ ? Point{0, 0} : ws_.ScreenToClient(hwnd_, ws_.ClientToScreen(item, {0, 0}));
  int total = std::max(1, ws_.GetClientRect(hwnd_).height());
  for (int y = rect.top; y < rect.bottom; ++y) {
    int sy = y + offset.y;
    int t = std::clamp(sy * 255 / total, 0, 255);
    int band = std::abs(sy - total * 3 / 4) < total / 8
                   ? 12 - std::abs(sy - total * 3 / 4) * 12 / (total / 8 + 1)
                   : 0;
    dc.FillRect(
        gfx::Rect{rect.left, y, rect.right, y + 1},
        gfx::Rgb(static_cast<uint8_t>(255 - t * 18 / 255 - band),
                 static_cast<uint8_t>(255 - t * 10 / 255 - band / 2), static_cast<uint8_t>(255)));
  }
}

LResult TodayScreen::ScreenProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case ui::TODAYM_GETCOLOR:
      if (wparam == ui::TODAYCOLOR_HIGHLIGHT) return kHighlight;
      if (wparam == ui::TODAYCOLOR_HIGHLIGHTEDTEXT) return kHighlightText;
      return kTextColour;
    case ui::TODAYM_DRAWWATERMARK: {
      auto* info = reinterpret_cast<ui::TodayDrawWatermarkInfo*>(lparam);
      if (info == nullptr || info->dc == nullptr) return 0;
      DrawWatermark(*info->dc, info->rect, info->hwnd);
      return 1;
    }
    case ui::TODAYM_TOOKSELECTION:
      OnTookSelection(static_cast<Hwnd>(wparam));
      return 0;
    case WM_KEYDOWN:
      OnKey(static_cast<uint32_t>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
      ws_.SetFocus(hwnd);
      return 0;
    case WM_TIMER:
      if (date_text_ && date_hwnd_ != kNoWindow && date_text_() != shown_date_) {
        ws_.InvalidateRect(date_hwnd_, nullptr, false);
      }
      Refresh();
      return 0;
    case WM_SETTINGCHANGE:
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
      if (data == nullptr || data->dwData != kTodayOptionsRequest) return 0;
      std::string name(static_cast<const char*>(data->lpData), data->cbData);
      for (const auto& item : items_) {
        if (SameItemName(item->name, name) && item->has_options && !item->builtin) {
          // Opened after the answer: the sheet runs its own loop until it is closed.
          ws_.PostTask([this, name] { OpenOptions(name); });
          return 1;
        }
      }
      return 0;
    }
    case WM_PAINT: {
      PaintStruct ps = ws_.BeginPaint(hwnd);
      if (ps.surface.pixels != nullptr) {
        gfx::Bitmap bitmap = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width,
                                               ps.surface.height, ps.surface.stride);
        gfx::DeviceContext dc(&bitmap);
        DrawWatermark(dc, ws_.GetClientRect(hwnd), hwnd);
      }
      ws_.EndPaint(hwnd, ps);
      return 0;
    }
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

LResult TodayScreen::LineProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case WM_PAINT:
      PaintLine(hwnd);
      return 0;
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
      PaintDate(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      // Opened from the loop: the tap is answered first, the settings run their own loop.
      ws_.PostTask([this] { OpenSettings(); });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

void TodayScreen::PaintDate(Hwnd hwnd) {
  PaintStruct ps = ws_.BeginPaint(hwnd);
  if (ps.surface.pixels != nullptr) {
    ScreenInfo s = ws_.GetScreenInfo();
    gfx::Dpi dpi{s.dpi_x, s.dpi_y};
    gfx::Bitmap bitmap = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext dc(&bitmap);
    Rect client = ws_.GetClientRect(hwnd);
    Gradient(dc, gfx::Rect{0, 0, client.width(), client.height()}, gfx::Rgb(214, 228, 250),
             gfx::Rgb(160, 190, 236));
    shown_date_ = date_text_ ? date_text_() : std::string();
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.SetTextColor(gfx::Rgb(0, 32, 96));
    gfx::LogFont lf;
    lf.height = -dpi.ScaleY(11);
    lf.weight = 700;
    lf.face = "Tahoma";
    if (auto font = gfx::Font::Create(lf); font.ok()) dc.SelectFont(font.value());
    dc.DrawText(shown_date_, gfx::Rect{dpi.ScaleX(6), 0, client.width(), client.height()},
                gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  }
  ws_.EndPaint(hwnd, ps);
}

void TodayScreen::PaintLine(Hwnd hwnd) {
  PaintStruct ps = ws_.BeginPaint(hwnd);
  int index = IndexOf(hwnd);
  if (ps.surface.pixels != nullptr && index >= 0) {
    const Item& item = *items_[static_cast<size_t>(index)];
    ScreenInfo s = ws_.GetScreenInfo();
    gfx::Dpi dpi{s.dpi_x, s.dpi_y};
    gfx::Bitmap bitmap = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext dc(&bitmap);
    Rect client = ws_.GetClientRect(hwnd);
    DrawWatermark(dc, client, hwnd);
    int h = client.height();
    if (item.line_selected) {
      dc.FillRect(gfx::Rect{dpi.ScaleX(2), dpi.ScaleY(1), client.width() - dpi.ScaleX(2),
                            h - dpi.ScaleY(3)},
                  kHighlight);
    }
    dc.FillRect(gfx::Rect{dpi.ScaleX(8), dpi.ScaleY(4), dpi.ScaleX(16), dpi.ScaleY(12)},
                gfx::Rgb(96, 140, 210));
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.SetTextColor(item.line_selected ? kHighlightText : kTextColour);
    if (auto font = LineFont(dpi.ScaleY(11))) dc.SelectFont(font);
    dc.DrawText(item.text, gfx::Rect{dpi.ScaleX(24), 0, client.width(), dpi.ScaleY(16)},
                gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
    dc.FillRect(gfx::Rect{dpi.ScaleX(4), h - dpi.ScaleY(3), client.width() - dpi.ScaleX(4),
                          h - dpi.ScaleY(2)},
                gfx::Rgb(220, 226, 236));
  }
  ws_.EndPaint(hwnd, ps);
}

}  // namespace devicehost
