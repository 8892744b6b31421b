/*
 * Runs one Today plug-in inside a frame window that is a child of the Today screen. Start loads
 * the library, lets it attach, calls its ordinal-240 initializer to create the item window inside
 * the frame, and starts a refresh timer. From then on, Proc answers the plug-in's requests
 * (colour, background, selection) and turns the screen's messages into the plug-in's
 * WM_TODAYCUSTOM messages. Refresh reports the item's height to the screen, which answers with
 * kTodayPlace, and advances the heartbeat shared with the supervisor.
 */
#include "devicehost/today_item_frame.h"

#include <cstdio>

#include "devicehost/today_drawing.h"
#include "devicehost/today_protocol.h"

namespace devicehost {

using namespace platform;

namespace {

constexpr const char* kOptionsDialogClass = "TodayOptionsDialog";
constexpr uint32_t kRefreshTimer = 1;

}  // namespace

TodayItemFrame::TodayItemFrame(const ui::PluginPlatform& platform, TodayEntry entry, Hwnd screen,
                               uint32_t slot, TodayHostBeat& beat)
    : platform_(platform),
      ws_(platform.ws),
      entry_(std::move(entry)),
      record_(entry_.Record()),
      screen_(screen),
      slot_(slot),
      beat_(beat) {}

TodayItemFrame::~TodayItemFrame() {
  // The plug-in may already have destroyed its own window, so this is checked before destroying
  // it.
  if (item_ != kNoWindow && ws_.IsWindow(item_)) ws_.DestroyWindow(item_);
  if (frame_ != kNoWindow) ws_.DestroyWindow(frame_);
  // Detached before its facilities go.
  if (library_) {
    if (auto* detach = library_->FindAs<ui::PluginDetachFn>(ui::kPluginDetachExport)) detach();
  }
}

bool TodayItemFrame::Start() {
  const char* name = entry_.name.c_str();
  auto loaded = platform_.libraries.Load(entry_.dll);  // the library's initializers run here
  if (!loaded.ok()) {
    std::fprintf(stderr, "todayhost: item %s: %s\n", name, loaded.status().ToString().c_str());
    return false;
  }
  library_ = std::move(loaded.value());
  if (auto* attach = library_->FindAs<ui::PluginAttachFn>(ui::kPluginAttachExport)) {
    // A refusal is only reported, and the item is still initialized.
    if (attach(&platform_) == 0) std::fprintf(stderr, "todayhost: item %s refused to attach\n", name);
  }
  auto* init = library_->FindOrdinalAs<ui::InitializeCustomItemFn>(ui::kInitializeCustomItemOrdinal);
  if (init == nullptr) {
    std::fprintf(stderr, "todayhost: item %s has no entry 240\n", name);
    return false;
  }
  (void)ws_.RegisterClass(
      {kTodayItemFrameClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return Proc(h, m, w, l); }, -1});
  (void)ws_.RegisterClass(
      {kOptionsDialogClass,
       [this](Hwnd h, uint32_t m, WParam w, LParam l) { return ws_.DefWindowProc(h, m, w, l); },
       -1});
  const int width = ws_.GetClientRect(screen_).width();
  // The frame has height 0 and no position until the screen places it with kTodayPlace. Its width
  // is the screen's client width.
  frame_ = ws_.CreateWindow({kTodayItemFrameClass, entry_.name, WS_CHILD | WS_VISIBLE, 0, 0, 0,
                             width, 0, screen_, nullptr});
  if (frame_ == kNoWindow) {
    std::fprintf(stderr, "todayhost: item %s: the Today screen refused its frame\n", name);
    return false;
  }
  // The plug-in creates its window as a child of frame_ and may fill in record_. Its hwnd is
  // stored for the later messages that carry record_.
  item_ = init(&record_, frame_);
  record_.hwnd = item_;
  if (item_ == kNoWindow) {
    std::fprintf(stderr, "todayhost: item %s made no window\n", name);
    return false;
  }
  Refresh();
  ws_.SetTimer(frame_, kRefreshTimer, kTodayRefreshMs);
  return true;
}

void TodayItemFrame::Refresh() {
  // Without the window server the frame has no place: the next devicehost starts it anew.
  if (!ws_.connected()) {
    ws_.Quit(0);
    return;
  }
  ++beat_.beat;
  const bool changed = ws_.SendMessage(item_, ui::WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                       reinterpret_cast<WParam>(&record_), 0) != 0;
  // The height goes to the screen the first time without condition. Later it goes only when the
  // plug-in says its cache changed and the height differs: cyp 20 the first time is posted, a
  // changed reply with 20 again is not, and 40 after that is.
  if (told_ && (!changed || record_.cyp == told_height_)) return;
  told_ = true;
  told_height_ = record_.cyp;
  ws_.PostMessage(screen_, kTodayItemHeight, frame_,
                  static_cast<LParam>(TodayPack(record_.cyp, slot_)));
}

void TodayItemFrame::Place(WParam wparam, LParam lparam) {
  // wparam packs top (low) and width (high), and lparam packs height (low) and screen height
  // (high). top_ and screen_height_ are kept for drawing the background.
  const int top = static_cast<int>(TodayLow(wparam)), width = static_cast<int>(TodayHigh(wparam));
  const int height = static_cast<int>(TodayLow(static_cast<uint64_t>(lparam)));
  top_ = top;
  screen_height_ = static_cast<int>(TodayHigh(static_cast<uint64_t>(lparam)));
  ws_.MoveWindow(frame_, 0, top, width, height, true);
  Rect old = ws_.GetWindowRect(item_);
  ws_.MoveWindow(item_, 0, 0, width, height, true);
  // Told after it moved on the screen, as the Today screen tells an item.
  if (ws_.GetWindowRect(item_) != old) ws_.SendMessage(item_, ui::WM_WINDOWPOSCHANGED, 0, 0);
}

void TodayItemFrame::OpenOptions() {
  auto* proc = library_->FindOrdinalAs<ui::OptionsDialogProcFn>(ui::kOptionsDialogProcOrdinal);
  if (proc == nullptr) return;
  Hwnd dialog = ws_.CreateWindow({kOptionsDialogClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr});
  // The dialog is created with the default procedure only. The plug-in's own procedure is called
  // directly and returns when the options close, and Refresh afterwards reports any new height.
  proc(dialog, WM_INITDIALOG, 0, 0);  // runs the options until they are closed
  if (ws_.IsWindow(dialog)) ws_.DestroyWindow(dialog);
  Refresh();
}

LResult TodayItemFrame::ToItem(uint32_t msg, WParam wparam) {
  return ws_.SendMessage(item_, msg, wparam, 0);
}

LResult TodayItemFrame::Proc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    // What the plug-in asks of its parent.
    case ui::TODAYM_GETCOLOR:
      return TodayColour(wparam);
    case ui::TODAYM_DRAWWATERMARK: {
      auto* info = reinterpret_cast<ui::TodayDrawWatermarkInfo*>(lparam);
      if (info == nullptr || info->dc == nullptr) return 0;
      // The offset is the asking window's top within the frame, so its background continues the
      // screen's. With the frame at 100 and a child at 12 inside it, the gradient is drawn from
      // 112.
      int offset = info->hwnd == frame_ || info->hwnd == kNoWindow
                       ? 0
                       : ws_.ScreenToClient(frame_, ws_.ClientToScreen(info->hwnd, {0, 0})).y;
      DrawTodayBackground(*info->dc, info->rect, top_ + offset, screen_height_);
      return 1;
    }
    case ui::TODAYM_TOOKSELECTION:
      // Sent, not posted: the screen has the selection and the focus before the plug-in goes on
      // with the tap, so a key that follows the tap finds them (the screen only posts to items,
      // so it never waits on this process).
      ws_.SendMessage(screen_, kTodayItemTookSelection, frame_, 0);
      return 0;
    case WM_TIMER:
      if (wparam == kRefreshTimer) Refresh();
      return 0;
    // What the screen asks of the item.
    case kTodayPlace:
      Place(wparam, lparam);
      return 0;
    case kTodaySelect:
      ToItem(ui::WM_TODAYCUSTOM_RECEIVEDSELECTION, wparam);
      return 0;
    case kTodayDeselect:
      ToItem(ui::WM_TODAYCUSTOM_LOSTSELECTION, 0);
      return 0;
    case kTodayNavigate:
      // A zero answer means the item did not take the key, so the key is handed back to the screen
      // in lparam.
      if (ToItem(ui::WM_TODAYCUSTOM_USERNAVIGATION, wparam) == 0) {
        ws_.PostMessage(screen_, kTodayItemKeyLeft, frame_, static_cast<LParam>(wparam));
      }
      return 0;
    case kTodayAction:
      ToItem(ui::WM_TODAYCUSTOM_ACTION, 0);
      return 0;
    case kTodayOpenOptions:
      if (entry_.has_options) OpenOptions();
      return 0;
    case WM_PAINT:
      PaintTodayWindow(ws_, hwnd, [&](gfx::DeviceContext& dc, const gfx::Dpi&, const Rect& c) {
        DrawTodayBackground(dc, c, top_, screen_height_);
      });
      return 0;
    default:
      return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  }
}

}  // namespace devicehost
