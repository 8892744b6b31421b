/*
 * Runs the Tallydash item on the Today screen through one TodayPlugin. The constructor reads
 * options, texts, icons and the font, then registers a window class whose procedure forwards every
 * message to g_current. Data flows in a loop: the refresh timer marks a refresh due, the shell's
 * refresh-cache query then sends a request to the service window found through WindowTree, and the
 * service answers with WM_COPYDATA, which OnReply decodes into figures_ before invalidating only
 * the changed regions. Taps and the shell's selection messages go through HitTest, TapActionAt and
 * Navigate to Perform.
 */
#include "today/today_item.h"

#include <cmath>
#include <cstring>

#include "common/settings.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/resources.h"
#include "platform/ui/ui.h"
#include "resources/images.h"

namespace today {

using namespace platform;

namespace {

// LoadOptions opens this key under the classes root; its default value, when it is text, is handed
// to BrowserPath together with whether the key opened.
constexpr const char* kBrowserKey = "\\http\\Shell\\Open\\Command";
constexpr const char* kPowerSettingsProgram = "\\Windows\\ctlpnl.exe";
// SHGetUIMetrics of "aygshell.dll": the platform's font size in pixels (metric 2).
using GetUiMetricsFn = int32_t(int32_t metric, void* buffer, uint32_t size, uint32_t* required);
constexpr int32_t kFontSizePixels = 2;

// Set by the constructor and cleared by the destructor only while it still points at that plug-in;
// between a detach and the next attach the class procedure returns 0 for every message.
TodayPlugin* g_current = nullptr;  // the one item of the process, for the class procedure

Rect ToPlatform(const gfx::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The service's window, found through the window system as every deliverable finds it. The
// item looks at each request, so the view asks only what the rule reads: the first top-level
// window of the taskbar's class (one question to the window server), then the children's titles.
class WindowTree : public WindowTreeView {
 public:
  explicit WindowTree(WindowSystem& ws) : ws_(ws) {}
  // Visits at most one window, the taskbar found by class with an empty title, and ignores the
  // visitor's return value.
  void ForEachTopLevel(const Visitor& visit) const override {
    Hwnd taskbar = ws_.FindWindow(common::kTaskbarClass, "");
    if (taskbar != kNoWindow) visit({taskbar, std::string(common::kTaskbarClass), ""});
  }
  // Walks the first child and then its siblings; the class is left empty and only the title is
  // filled, and the walk stops as soon as the visitor returns false.
  void ForEachChild(uint32_t parent, const Visitor& visit) const override {
    for (Hwnd h = ws_.GetWindow(parent, GW_CHILD); h != kNoWindow;
         h = ws_.GetWindow(h, GW_HWNDNEXT)) {
      if (!visit({h, "", ws_.GetWindowText(h)})) return;
    }
  }

 private:
  WindowSystem& ws_;
};

// The size is scaled by the DPI before loading; a failed load gives nullopt, so any icon member
// may be empty.
std::optional<gfx::Icon> Icon(const gfx::Dpi& dpi, int id, int w, int h) {
  auto icon = gfx::LoadIconResource(resources::TodayImages(), id, dpi.ScaleX(w), dpi.ScaleY(h));
  if (!icon.ok()) return std::nullopt;
  return std::move(icon.value());
}

}  // namespace

// The screen-size function handed to DeviceFacts asks the window system each time it is called.
TodayPlugin::TodayPlugin(const ui::PluginPlatform& platform)
    : platform_(platform),
      ws_(platform.ws),
      facts_(platform.profile,
             [&ws = platform.ws] {
               ScreenInfo s = ws.GetScreenInfo();
               return devicesupport::DeviceFacts::ScreenSize{s.width, s.height};
             }),
      identification_(facts_),
      backlight_({platform.registry, platform.devices, platform.power, platform.libraries,
                  platform.processes}),
      table_(common::LocalizationRules::kApplication) {
  // The DPI and the platform kind are read first because LoadIcons, CreateItemFont and every
  // Layout depend on them.
  ScreenInfo screen = ws_.GetScreenInfo();
  dpi_ = {screen.dpi_x, screen.dpi_y};
  modern_ = identification_.IsModernPlatform();
  LoadOptions();
  {
    common::SettingsKey product = common::ProductKey(platform.registry);
    language_dir_ = product.ReadText("languagedir", "");
    // Writes an empty value when none exists, so the key is present afterward; with an empty
    // language_dir_ the localization path becomes just "\localization.txt" before host_path
    // resolves it.
    if (!product.TryReadText("languagedir")) product.WriteText("languagedir", "");
  }
  if (platform.host_path) {
    std::string file = platform.host_path(language_dir_ + "\\localization.txt");
    // A failed load is ignored.
    if (!file.empty()) (void)table_.Load(file);
  }
  // Runs after the table is loaded so the translations reach texts_.
  LoadTexts();
  LoadIcons();
  request_msg_ = ws_.RegisterWindowMessage(common::kRequestDataMessage);
  connect_msg_ = ws_.RegisterWindowMessage(common::kConnectMessage);
  // The metric-change message may come back as 0 if registration fails; Proc checks for that.
  metric_change_msg_ = ws_.RegisterWindowMessage("SH_UIMETRIC_CHANGE");
  draw_over_msg_ = ws_.RegisterWindowMessage(common::kDrawIconOverPluginMessage);
  CreateItemFont();
  // Must be set before the class is registered and any window created, since the class procedure
  // reads it; the class name is texts_[1], the first loaded text.
  g_current = this;
  // A class registered by an earlier attach in this process stays: its procedure finds the
  // current plug-in through g_current, so registering it again is not needed.
  (void)ws_.RegisterClass({texts_[1],
                           [](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                             if (g_current == nullptr) return 0;
                             return g_current->Proc(h, m, w, l);
                           },
                           0xFFFFFF});
}

// The window is destroyed only if it still exists, and g_current is cleared only when it is this
// plug-in, so a newer plug-in stays hooked up.
TodayPlugin::~TodayPlugin() {
  if (item_ != kNoWindow && ws_.IsWindow(item_)) ws_.DestroyWindow(item_);
  if (g_current == this) g_current = nullptr;
}

void TodayPlugin::LoadOptions() {
  common::SettingsKey product = common::ProductKey(platform_.registry);
  TodayOptions o;
  // Any value missing from the product key falls back to the given default.
  auto dword = [&](const char* name, uint32_t def) {
    return product.TryReadDword(name).value_or(def);
  };
  o.refresh_rate = dword("todayrefreshrate", kDefaultRefreshRate);
  o.show_traffic = dword("todayshowtraffic", 1);
  o.traffic_type = dword("todaytraffictype", 0);
  o.show_cost = dword("todayshowcost", 1);
  o.show_speed = dword("todayshowspeed", 1);
  o.show_brightness = dword("todayshowbrightness", 1);
  o.show_battery = dword("todayshowbattery", 1);
  o.show_connect = dword("todayshowconnect", 1);
  o.show_ie = dword("todayshowie", 1);
  o.show_inbox = dword("todayshowinbox", 1);
  std::string mail = product.TryReadText("maillink").value_or("");
  o.mail_link = mail.empty() ? kDefaultMailLink : mail;
  // The link is cut to at most 259 characters, the same limit LoadTexts applies to each text.
  if (o.mail_link.size() > 259) o.mail_link.resize(259);
  options_ = o;
  // The browser: the classes root's open command for web addresses.
  Registry& reg = platform_.registry;
  bool opened = reg.OpenKey(RegRoot::kClassesRoot, kBrowserKey).ok();
  std::optional<std::string> command;
  if (opened) {
    auto v = reg.GetValue(RegRoot::kClassesRoot, kBrowserKey, "");
    if (v.ok() && v.value().type == RegType::kText) command = v.value().text;
  }
  browser_path_ = BrowserPath(opened, command);
}

void TodayPlugin::LoadTexts() {
  // Ids 1 to 21 are stored at the index equal to their id; ids 2 and 3 are format strings and go
  // through TranslateFormat, the rest through TranslateText.
  for (int id = 1; id < 22; ++id) {
    std::string english(EnglishText(id));
    std::string text =
        (id == 2 || id == 3) ? table_.TranslateFormat(english) : table_.TranslateText(english);
    if (text.size() > 259) text.resize(259);
    texts_.text[static_cast<size_t>(id)] = text;
  }
}

void TodayPlugin::LoadIcons() {
  own_icon_ = Icon(dpi_, 103, 16, 16);
  battery_icon_ = Icon(dpi_, 107, 16, 16);
  scale_icon_ = Icon(dpi_, 102, 43, 11);
  connected_icon_ = Icon(dpi_, 110, 16, 16);
  disconnected_icon_ = Icon(dpi_, 109, 16, 16);
}

void TodayPlugin::CreateItemFont() {
  // 11 pixels is kept when the library or the function is missing, the call fails, or it reports
  // 0.
  int n = 11;
  if (auto lib = platform_.libraries.Load("aygshell.dll"); lib.ok()) {
    if (auto* metrics = lib.value()->FindAs<GetUiMetricsFn>("SHGetUIMetrics")) {
      uint32_t value = 0, required = 0;
      if (metrics(kFontSizePixels, &value, sizeof(value), &required) >= 0 && value > 0) {
        n = static_cast<int>(value);
      }
    }
  }
  gfx::LogFont lf;
  // A negative height asks for that character height in pixels rather than a cell height.
  lf.height = -n;
  lf.weight = 400;
  lf.pitch_and_family = 0x20;
  lf.face = "Tahoma";
  auto font = gfx::Font::Create(lf);
  // font_ is null when creation fails.
  font_ = font.ok() ? font.value() : nullptr;
}

std::unique_ptr<gfx::Icon> TodayPlugin::TabIcon() {
  auto icon = Icon(dpi_, 118, 12, 11);
  // Returns null when the resource fails to load.
  if (!icon) return nullptr;
  return std::make_unique<gfx::Icon>(std::move(*icon));
}

Hwnd TodayPlugin::CreateItem(ui::TodayListItem* item, Hwnd parent, bool hosted) {
  // hosted_ is recorded even when the item is disabled and no window is made.
  hosted_ = hosted;
  if (item == nullptr || item->enabled == 0) return kNoWindow;
  parent_ = parent;
  ScreenInfo screen = ws_.GetScreenInfo();
  // Class and title are both texts_[1]; the window spans the screen width with height 0, and its
  // real height is given to the shell through cyp on the refresh-cache query.
  Hwnd hwnd = ws_.CreateWindow({texts_[1], texts_[1], WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0,
                                screen.width, 0, parent, nullptr});
  if (hwnd == kNoWindow) return kNoWindow;
  // OnCreate also sets item_ when WM_CREATE reaches Proc.
  item_ = hwnd;
  ws_.ShowWindow(hwnd, SW_SHOWNORMAL);
  ws_.UpdateWindow(hwnd);
  return hwnd;
}

// The lookup runs only while the cache is empty; SendDataRequest empties it when a send gets no
// reply.
Hwnd TodayPlugin::Service() {
  if (service_ == kNoWindow) {
    WindowTree tree(ws_);
    service_ = common::FindServiceWindow(tree).value_or(kNoWindow);
  }
  return service_;
}

// A reply counts when WM_COPYDATA reaches Proc during the synchronous send and bumps replies_.
// Returns false only with no item window or no service found; after two sends it returns true
// whether or not either was answered.
bool TodayPlugin::SendDataRequest() {
  if (item_ == kNoWindow) return false;
  // One message to the window found last time; a service that ended (no reply) is looked up
  // again and asked once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Hwnd service = Service();
    if (service == kNoWindow) return false;
    const uint64_t replies = replies_;
    ws_.SendMessage(service, request_msg_, item_, options_.traffic_type);
    if (replies_ != replies) return true;
    service_ = kNoWindow;
  }
  return true;
}

void TodayPlugin::Invalidate(const gfx::Rect& r, bool erase) {
  Rect pr = ToPlatform(r);
  ws_.InvalidateRect(item_, &pr, erase);
}

void TodayPlugin::ReadLevel() { level_ = backlight_.CurrentLevel(devicesupport::kCurrentSource); }

// Null input and undecodable replies are dropped; ApplyReply updates figures_ and reports which
// parts changed.
void TodayPlugin::OnReply(const CopyDataStruct* data) {
  if (data == nullptr || data->lpData == nullptr) return;
  auto reply =
      common::DecodeDataReply({static_cast<const unsigned char*>(data->lpData), data->cbData});
  if (!reply.ok()) return;
  Changes c = ApplyReply(figures_, reply.value(), options_, platform_.locale, texts_);
  if (c.connection) {
    // The connection icon is a 16 by 16 square, scaled, one scaled pixel below the row top at
    // connection_x.
    int y = positions_.row_top + dpi_.ScaleY(1);
    Invalidate({positions_.connection_x, y, positions_.connection_x + dpi_.ScaleX(16),
                y + dpi_.ScaleY(16)},
               true);
  }
  // The traffic area comes from a fresh Layout rather than from positions_.
  if (c.traffic) Invalidate(Layout(dpi_, modern_).TrafficRect(), true);
  if (c.battery) Invalidate(positions_.gauge, false);
  // The brightness level is polled on each reply and the panel redrawn only when it differs from
  // the stored level.
  if (options_.show_brightness) {
    int level = backlight_.CurrentLevel(devicesupport::kCurrentSource);
    if (level != level_) {
      level_ = level;
      Invalidate(positions_.panel, false);
    }
  }
}

void TodayPlugin::OnCreate(Hwnd hwnd) {
  item_ = hwnd;
  // The rate is in seconds: a clamped rate of 30 sets a 30000 ms timer.
  options_.refresh_rate = ClampInterval(options_.refresh_rate);
  timer_interval_ = options_.refresh_rate;
  ws_.SetTimer(hwnd, kRefreshTimer, timer_interval_ * 1000);
  selection_ = Element::kNone;
  ReadLevel();
  // Positions depend on the options, so they are computed after the options are loaded.
  positions_ = ComputePositions(Layout(dpi_, modern_), options_);
}

void TodayPlugin::OnScrollTimer(Hwnd hwnd) {
  // The Today screen here does not scroll: its position is always the top.
  if (parent_ != kNoWindow && (ws_.GetWindowStyle(parent_) & WS_VSCROLL) == 0) {
    // Only runs when the parent lacks the vertical-scroll style; it scrolls to the top, ends the
    // scroll, then repaints the parent.
    ws_.SendMessage(parent_, WM_VSCROLL, ui::kScrollTop, 0);
    ws_.SendMessage(parent_, WM_VSCROLL, ui::kScrollEnd, 0);
    ws_.InvalidateRect(parent_, nullptr, false);
    ws_.UpdateWindow(parent_);
  }
  // The scroll timer is killed in every case, so it fires once per change of the window's
  // rectangle.
  ws_.KillTimer(hwnd, kScrollTimer);
}

LResult TodayPlugin::Proc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  options_.refresh_rate = ClampInterval(options_.refresh_rate);
  // When interval_changed_ is set, the refresh timer is restarted at the clamped rate on the next
  // message of any kind.
  if (interval_changed_) {
    interval_changed_ = false;
    timer_interval_ = options_.refresh_rate;
    ws_.KillTimer(hwnd, kRefreshTimer);
    ws_.SetTimer(hwnd, kRefreshTimer, timer_interval_ * 1000);
  }
  // The msg != 0 test keeps a failed registration from matching.
  if (msg == metric_change_msg_ && msg != 0) {
    CreateItemFont();
    ws_.InvalidateRect(hwnd, nullptr, true);
  }
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
    case WM_DESTROY:
      ws_.KillTimer(hwnd, kRefreshTimer);
      ws_.KillTimer(hwnd, kScrollTimer);
      // item_ is cleared only when it names this window.
      if (item_ == hwnd) item_ = kNoWindow;
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased and leaves the drawing to Paint.
      return 1;
    case ui::WM_WINDOWPOSCHANGED: {
      Rect r = ws_.GetWindowRect(hwnd);
      // The one-shot scroll timer starts only when the rectangle really changed.
      if (r != window_rect_) {
        window_rect_ = r;
        ws_.SetTimer(hwnd, kScrollTimer, kScrollTimerMs);
      }
      return 0;
    }
    case WM_COPYDATA:
      // Counted before decoding, so SendDataRequest treats even an undecodable reply as an answer.
      ++replies_;
      OnReply(reinterpret_cast<const CopyDataStruct*>(lparam));
      ws_.UpdateWindow(hwnd);
      return 1;
    case WM_TIMER:
      // The refresh timer only marks a refresh due; the request goes out on the shell's next
      // refresh-cache query.
      if (wparam == kRefreshTimer) refresh_due_ = true;
      if (wparam == kScrollTimer) OnScrollTimer(hwnd);
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
    case WM_LBUTTONDOWN:
      return OnTapDown(hwnd, wparam, lparam);
    case WM_LBUTTONUP:
      return OnTapUp(hwnd, wparam, lparam);
    case ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
      // A request is also sent while no data has arrived yet. Returns 0 when cyp already holds the
      // height, otherwise sets cyp and returns 1.
      if (refresh_due_ || !figures_.HasData()) SendDataRequest();
      uint32_t height = static_cast<uint32_t>(ItemHeight(dpi_, options_));
      auto* item = reinterpret_cast<ui::TodayListItem*>(wparam);
      if (item != nullptr && item->cyp == height) return 0;
      if (item != nullptr) item->cyp = height;
      return 1;
    }
    case ui::WM_TODAYCUSTOM_RECEIVEDSELECTION:
      selection_ = ReceivedSelection(options_, static_cast<uint32_t>(wparam));
      ws_.InvalidateRect(hwnd, nullptr, true);
      return 1;
    case ui::WM_TODAYCUSTOM_LOSTSELECTION:
      selection_ = Element::kNone;
      ws_.InvalidateRect(hwnd, nullptr, false);
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
    case ui::WM_TODAYCUSTOM_USERNAVIGATION: {
      ws_.InvalidateRect(hwnd, nullptr, false);
      // When Navigate has no next element, 0 is returned and the selection is left as it was.
      auto next = Navigate(options_, selection_, static_cast<uint32_t>(wparam));
      if (!next) return 0;
      selection_ = *next;
      return 1;
    }
    case ui::WM_TODAYCUSTOM_ACTION:
      // The brightness panel steps the level; any other selection runs its tap action with x 0.
      if (selection_ == Element::kBrightnessPanel) {
        StepBacklight();
      } else {
        Perform(ActionOf(selection_), 0);
      }
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

LResult TodayPlugin::OnTapDown(Hwnd hwnd, WParam wparam, LParam lparam) {
  if (modern_) {
    // Only on the modern platform: the parent is told the item took the selection when nothing was
    // selected or on OS class 3, and the selection moves only when HitTest finds an element.
    if (selection_ == Element::kNone || identification_.IsOsClass3()) {
      ws_.PostMessage(parent_, ui::TODAYM_TOOKSELECTION, hwnd, 0);
    }
    // The coordinates are the signed low and high 16 bits of lparam: 0x0014000A gives x 10, y 20.
    int x = static_cast<int16_t>(lparam & 0xFFFF),
        y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
    if (auto e = HitTest(dpi_, positions_, options_, x, y)) selection_ = *e;
  }
  ws_.InvalidateRect(hwnd, nullptr, false);
  return ws_.DefWindowProc(hwnd, WM_LBUTTONDOWN, wparam, lparam);
}

LResult TodayPlugin::OnTapUp(Hwnd hwnd, WParam wparam, LParam lparam) {
  int x = static_cast<int16_t>(lparam & 0xFFFF), y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
  TapAction action = TapActionAt(dpi_, positions_, options_, x, y);
  // In hosted mode a tap on the item's own icon goes to the parent instead, converted from item to
  // screen to parent coordinates.
  if (action == TapAction::kOwnIcon && hosted_) {
    Point p = ws_.ScreenToClient(parent_, ws_.ClientToScreen(hwnd, {x, y}));
    return ws_.SendMessage(parent_, WM_LBUTTONUP, wparam, MakeLParam(p.x, p.y));
  }
  Perform(action, x);
  return ws_.DefWindowProc(hwnd, WM_LBUTTONUP, wparam, lparam);
}

// x is used only by kSetLevel.
void TodayPlugin::Perform(TapAction action, int x) {
  switch (action) {
    case TapAction::kNone:
      return;
    case TapAction::kOwnIcon:
    case TapAction::kStartMainApplication:
      StartMainApplication();
      return;
    case TapAction::kStartMail:
      StartProgram(options_.mail_link);
      return;
    case TapAction::kStartBrowser:
      StartProgram(browser_path_);
      return;
    case TapAction::kToggleConnection:
      ToggleConnection();
      return;
    case TapAction::kOpenPowerSettings:
      backlight_.OpenPowerSettings();
      return;
    case TapAction::kSetLevel:
      SetLevelFromX(x);
      return;
  }
}

void TodayPlugin::StartMainApplication() {
  // The main program is looked for in the language directory; a failed start is ignored.
  std::string path = language_dir_ + "\\Tallyband.exe";
  (void)platform_.processes.ShellOpen(path, "", ShowState::kShow);
}

void TodayPlugin::StartProgram(const std::string& path) {
  if (path.empty()) return;
  (void)platform_.processes.Start(path, "");
}

void TodayPlugin::ToggleConnection() {
  if (Hwnd service = Service(); service != kNoWindow) {
    // Sends 1 when the figures say disconnected and 0 otherwise, then requests fresh data to show
    // the result.
    ws_.SendMessage(service, connect_msg_, figures_.connected == 0 ? 1 : 0, 0);
  }
  SendDataRequest();
}

void TodayPlugin::SetLevelFromX(int x) {
  int n = backlight_.LevelCount();
  // LevelFromX maps the tap's x inside the brightness panel to one of the device's levels; a
  // failed set opens the backlight control panel, and the level is read back before redrawing.
  int level = LevelFromX(dpi_, positions_.panel, x, n, backlight_.AutomaticAvailable());
  if (!backlight_.SetLevel(level, devicesupport::kCurrentSource)) {
    backlight_.OpenBacklightControlPanel();
  }
  ReadLevel();
  Invalidate(positions_.panel, false);
  ws_.UpdateWindow(item_);
}

void TodayPlugin::StepBacklight() {
  // StepLevel picks the next level from the current one; a failed set opens the control panel, as
  // in SetLevelFromX.
  int level = StepLevel(backlight_.CurrentLevel(devicesupport::kCurrentSource),
                        backlight_.LevelCount(), backlight_.AutomaticAvailable());
  if (!backlight_.SetLevel(level, devicesupport::kCurrentSource)) {
    backlight_.OpenBacklightControlPanel();
  }
  ReadLevel();
  ws_.InvalidateRect(item_, nullptr, false);
  ws_.UpdateWindow(item_);
}

}  // namespace today
