/*
 * Runs the shell's notification service: a hidden request window takes copy-data messages whose
 * operation code adds or removes a bubble, queues a message box, lists the state, answers the
 * first box or presses a bubble's command. Requests that change `state_` then call Refresh, which
 * sizes, shows or hides one topmost box window near the bottom of the screen. That window shows
 * the first queued message box if there is one, otherwise the most recently added bubble, and its
 * paint and tap handlers read the same state and the cached HTML layout. Start must run before any
 * request arrives, since it registers both window classes and creates both windows.
 */
#include "devicehost/shell_bubbles.h"

#include <algorithm>
#include <charconv>

#include "devicehost/shell.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/scale.h"

namespace devicehost {
namespace {

using namespace platform;
using namespace platform::linux_backend;

constexpr const char* kBoxClass = "TbShellBox";
// Timer id on the request window that polls once a second for boxes whose reply window has gone.
constexpr uint32_t kBoxWatchTimer = 1;
// Sizes ending in 96 are pixels at 96 dpi; every use passes them through dpi.ScaleX or dpi.ScaleY.
constexpr int kBoxHeight96 = 120;
constexpr int kButtonWidth96 = 56;
constexpr int kButtonHeight96 = 22;
constexpr int kPad96 = 6;
constexpr int kTitleHeight96 = 20;
constexpr gfx::ColorRef kTitleStrip = gfx::Rgb(214, 227, 247);
constexpr gfx::ColorRef kFrame = gfx::Rgb(64, 64, 64);

// "cmd:N" names the command a bubble's button sends; anything else is no command.
std::optional<uint32_t> CommandOfName(std::string_view name) {
  constexpr std::string_view kPrefix = "cmd:";
  // substr clamps its count to the name's length, so a name shorter than the prefix compares
  // unequal instead of failing.
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  uint32_t n = 0;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, n);
  // Rejects an empty number, trailing characters and values too large for uint32_t: "cmd:42" gives
  // 42, while "cmd:" and "cmd:42x" give nothing.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return n;
}

}  // namespace

// Each handle is still kNoWindow when Start failed to create that window or was never called, so
// only windows that exist are destroyed.
ShellBubbles::~ShellBubbles() {
  if (box_window_ != kNoWindow) ws_.DestroyWindow(box_window_);
  if (request_window_ != kNoWindow) ws_.DestroyWindow(request_window_);
}

// Both classes are registered before any window is created. Their procedures capture `this`, which
// is why the destructor destroys the windows.
Status ShellBubbles::Start() {
  WindowClass requests;
  requests.name = std::string(kShellServiceClass);
  requests.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) {
    return RequestProc(h, m, w, l);
  };
  if (Status s = ws_.RegisterClass(requests); !s.ok()) return s;
  WindowClass box;
  box.name = kBoxClass;
  box.proc = [this](Hwnd h, uint32_t m, WParam w, LParam l) { return BoxProc(h, m, w, l); };
  box.background = 0xFFFFFF;
  if (Status s = ws_.RegisterClass(box); !s.ok()) return s;
  // The request window only receives messages; nothing here ever shows it.
  request_window_ =
      ws_.CreateWindow({.class_name = requests.name, .title = "shell", .style = WS_POPUP});
  ScreenInfo screen = ws_.GetScreenInfo();
  gfx::Dpi dpi{screen.dpi_x, screen.dpi_y};
  int height = dpi.ScaleY(kBoxHeight96);
  // The box is inset by 4 scaled pixels on each side and sits 30 scaled pixels above the bottom of
  // the screen. At 96 dpi on a 240x320 screen that gives x 4, width 232, height 120 and y 170. It
  // is created without being shown and stays hidden until Refresh.
  box_window_ = ws_.CreateWindow({.class_name = kBoxClass,
                                  .title = "Notification",
                                  .style = WS_POPUP | WS_BORDER,
                                  .ex_style = WS_EX_TOPMOST,
                                  .x = dpi.ScaleX(4),
                                  .y = screen.height - height - dpi.ScaleY(30),
                                  .width = screen.width - dpi.ScaleX(8),
                                  .height = height});
  // Both windows are checked together. If only one was created, it stays in its handle and the
  // destructor removes it.
  if (request_window_ == kNoWindow || box_window_ == kNoWindow) {
    return Status::Unavailable("cannot create the shell's notification windows");
  }
  return Status::Ok();
}

LResult ShellBubbles::RequestProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_TIMER && wparam == kBoxWatchTimer) {
    // A box whose asking program has ended (its reply window is gone) goes with it, as the
    // phone's boxes go with their process.
    const size_t before = state_.boxes.size();
    // Drops every box whose reply window no longer exists.
    std::erase_if(state_.boxes,
                  [&](const MessageBoxRequest& b) { return !ws_.IsWindow(b.reply_window); });
    // Polling stops once no box is queued. The next message-box request re-arms the timer.
    if (state_.boxes.empty()) ws_.KillTimer(hwnd, kBoxWatchTimer);
    // Refreshes only when a box was dropped, so the window is not repainted every second.
    if (state_.boxes.size() != before) Refresh();
    return 0;
  }
  if (msg != WM_COPYDATA) return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
  // dwData carries the operation and lpData/cbData carry its encoded payload.
  const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
  std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data->lpData), data->cbData);
  return Handle(static_cast<ShellOp>(data->dwData), bytes);
}

LResult ShellBubbles::Handle(ShellOp op, std::span<const uint8_t> bytes) {
  switch (op) {
    case ShellOp::kAddBubble: {
      auto bubble = DecodeBubble(bytes);
      if (!bubble) return 0;
      // A bubble with the same id and class replaces the earlier one and moves to the end, so it
      // becomes the shown bubble.
      Remove(bubble->id, bubble->class_id);
      state_.bubbles.push_back(std::move(*bubble));
      Refresh();
      return 1;
    }
    case ShellOp::kRemoveBubble: {
      auto ref = DecodeBubbleRef(bytes);
      bool removed = ref && Remove(ref->id, ref->class_id);
      if (removed) Refresh();
      return removed ? 1 : 0;
    }
    case ShellOp::kMessageBox: {
      auto box = DecodeMessageBox(bytes);
      // A box with no reply window is refused, because its answer could not be delivered.
      if (!box || box->reply_window == kNoWindow) return 0;
      state_.boxes.push_back(std::move(*box));
      // Every new box re-arms the same single one-second watch timer.
      ws_.SetTimer(request_window_, kBoxWatchTimer, 1000);
      Refresh();
      return 1;
    }
    case ShellOp::kList: {
      auto reply = DecodeU32(bytes);
      if (!reply) return 0;
      std::string payload = EncodeShellState(state_);
      CopyDataStruct out{static_cast<uint64_t>(ShellOp::kListReply),
                         static_cast<uint32_t>(payload.size()), payload.data()};
      // SendMessage returns only after the receiver has handled the message, so `payload` and
      // `out` are still alive while it reads them.
      ws_.SendMessage(*reply, WM_COPYDATA, request_window_, reinterpret_cast<LParam>(&out));
      return 1;
    }
    case ShellOp::kAnswer: {
      auto answer = DecodeU32(bytes);
      // The answer arrives as an unsigned 32-bit value and is passed on as an int.
      return answer && Answer(static_cast<int>(*answer)) ? 1 : 0;
    }
    case ShellOp::kPress: {
      auto ref = DecodeBubbleRef(bytes);
      return ref && Press(ref->id, ref->class_id, ref->command) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Only an exact id and class match is removed, and only the first one. Adding a bubble already
// removes its duplicate.
bool ShellBubbles::Remove(uint32_t id, const std::string& class_id) {
  auto it = std::find_if(state_.bubbles.begin(), state_.bubbles.end(),
                         [&](const auto& b) { return b.id == id && b.class_id == class_id; });
  if (it == state_.bubbles.end()) return false;
  state_.bubbles.erase(it);
  return true;
}

bool ShellBubbles::Press(uint32_t id, const std::string& class_id, uint32_t command) {
  for (const BubbleNotification& b : state_.bubbles) {
    // An empty class_id matches any class, and the first bubble with that id in insertion order
    // wins. The command travels in wParam and the bubble id in lParam.
    if (b.id != id || (!class_id.empty() && b.class_id != class_id)) continue;
    // The sink may be busy or gone: the shell does not wait for it.
    ws_.SendNotifyMessage(b.sink, WM_COMMAND, command, static_cast<LParam>(id));
    return true;
  }
  return false;
}

bool ShellBubbles::Answer(int answer) {
  if (state_.boxes.empty()) return false;
  // Boxes are answered first in, first out, which matches the box that Paint and Tap show. The box
  // is copied before it is erased because its token and reply window are still needed.
  MessageBoxRequest box = state_.boxes.front();
  state_.boxes.erase(state_.boxes.begin());
  // The reply carries the box's token so the asker can match it with its request.
  std::string payload = EncodeBoxAnswer({box.token, answer});
  CopyDataStruct out{static_cast<uint64_t>(ShellOp::kAnswerReply),
                     static_cast<uint32_t>(payload.size()), payload.data()};
  ws_.SendNotifyMessage(box.reply_window, WM_COPYDATA, request_window_,
                        reinterpret_cast<LParam>(&out));
  Refresh();
  return true;
}

Point ShellBubbles::HtmlOrigin() const {
  ScreenInfo screen = ws_.GetScreenInfo();
  gfx::Dpi dpi{screen.dpi_x, screen.dpi_y};
  // One pad in from the left and one pad below the title strip: (6, 26) at 96 dpi.
  return {dpi.ScaleX(kPad96), dpi.ScaleY(kTitleHeight96) + dpi.ScaleY(kPad96)};
}

void ShellBubbles::Refresh() {
  bool any = !state_.boxes.empty() || !state_.bubbles.empty();
  if (box_window_ == kNoWindow) return;
  if (!any) {
    layout_.reset();
    shown_html_.clear();
    ws_.ShowWindow(box_window_, SW_HIDE);
    return;
  }
  ScreenInfo screen = ws_.GetScreenInfo();
  gfx::Dpi dpi{screen.dpi_x, screen.dpi_y};
  Rect window = ws_.GetWindowRect(box_window_);
  Rect client = ws_.GetClientRect(box_window_);
  // The non-client height is the window's height minus its client height, for example a 120-pixel
  // window with a 118-pixel client gives 2.
  int frame_h = (window.bottom - window.top) - client.bottom;
  // A message box keeps this fixed height; only bubbles are resized.
  int height = dpi.ScaleY(kBoxHeight96);
  if (state_.boxes.empty()) {
    // A bubble: its HTML decides the height, from a few lines up to most of the screen.
    const BubbleNotification& top = state_.bubbles.back();
    // The HTML is laid out again only when none is cached or the shown bubble's HTML changed. Its
    // width is the client width minus a pad on each side.
    if (!layout_ || shown_html_ != top.html) {
      layout_ = std::make_unique<ui::HtmlLayout>(ui::HtmlLayout::Options{
          .default_face = "Tahoma", .default_font_px = dpi.ScaleY(11), .dpi = dpi.y});
      layout_->SetSource(top.html, client.right - 2 * dpi.ScaleX(kPad96));
      shown_html_ = top.html;
    }
    int content = HtmlOrigin().y + layout_->height() + dpi.ScaleY(kPad96);
    // When HtmlCommand(top.html) is false, the bubble gets its own Close button row, so that row
    // and a pad are added.
    if (!HtmlCommand(top.html)) content += dpi.ScaleY(kButtonHeight96) + dpi.ScaleY(kPad96);
    // Example at 96 dpi: origin 26, layout 40 and pad 6 give 72. Adding 28 for the button row
    // gives 100, plus a frame of 2 gives 102. That is clamped to the range 60 to 160 on a
    // 320-pixel screen, so the height stays 102.
    height = std::clamp(content + frame_h, dpi.ScaleY(60), screen.height / 2);
  }
  int bottom = screen.height - dpi.ScaleY(30);
  // The window is moved only when its height or bottom differs, and it keeps its left edge and
  // width.
  if (window.bottom - window.top != height || window.bottom != bottom) {
    ws_.SetWindowPos(box_window_, kNoWindow, window.left, bottom - height,
                     window.right - window.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Shown without activation so the foreground program keeps focus. The invalidation with erase
  // makes Paint redraw the new contents.
  ws_.ShowWindow(box_window_, SW_SHOWNOACTIVATE);
  ws_.InvalidateRect(box_window_, nullptr, true);
}

Rect ShellBubbles::ButtonRect(int index) const {
  Rect client = ws_.GetClientRect(box_window_);
  ScreenInfo screen = ws_.GetScreenInfo();
  gfx::Dpi dpi{screen.dpi_x, screen.dpi_y};
  int w = dpi.ScaleX(kButtonWidth96), h = dpi.ScaleY(kButtonHeight96), gap = dpi.ScaleX(6);
  // Buttons are right-aligned on the bottom row, with index 0 rightmost and each later index w+gap
  // further left. At 96 dpi with a 230x118 client, index 0 is {168, 90, 224, 112} and index 1 is
  // {106, 90, 162, 112}.
  int right = client.right - gap - index * (w + gap);
  return Rect{right - w, client.bottom - h - gap, right, client.bottom - gap};
}

LResult ShellBubbles::BoxProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_PAINT) {
    PaintWindow(ws_, hwnd, [this](gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                  const PaintStruct& ps) { Paint(dc, dpi, ps); });
    return 0;
  }
  if (msg == WM_LBUTTONUP) {
    // The click position is unpacked from lparam as signed words in client coordinates.
    Tap({LoWordSigned(lparam), HiWordSigned(lparam)});
    return 0;
  }
  return ws_.DefWindowProc(hwnd, msg, wparam, lparam);
}

void ShellBubbles::Tap(Point p) {
  // A queued box takes priority over bubbles, the same choice Refresh and Paint make.
  if (!state_.boxes.empty()) {
    // The low four bits of the box type pick its buttons. For yes/no boxes index 0 is No and index
    // 1 is Yes; any other type has a single OK at index 0. Taps outside the buttons are ignored.
    bool yes_no = (state_.boxes.front().type & 0x0F) == MB_YESNO;
    if (ButtonRect(0).Contains(p))
      Answer(yes_no ? IDNO : IDOK);
    else if (yes_no && ButtonRect(1).Contains(p))
      Answer(IDYES);
    return;
  }
  if (state_.bubbles.empty()) return;
  const BubbleNotification& top = state_.bubbles.back();
  // When HtmlCommand(top.html) is false, only a tap on the Close button does anything, and it
  // closes the bubble.
  if (!HtmlCommand(top.html)) {
    if (!ButtonRect(0).Contains(p)) return;
    Remove(top.id, top.class_id);  // a bubble without buttons is closed by its own button
    Refresh();
    return;
  }
  if (!layout_) return;
  // The bubble's buttons are in its HTML: a tap on one sends its command.
  Point origin = HtmlOrigin();
  // The layout works in coordinates relative to the HTML origin and returns the name of the tapped
  // element. Only names of the form "cmd:N" press a command.
  std::string name = layout_->Tap(p.x - origin.x, p.y - origin.y);
  if (auto command = CommandOfName(name)) Press(top.id, top.class_id, *command);
}

void ShellBubbles::Paint(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const PaintStruct& ps) {
  int w = ps.surface.width, h = ps.surface.height;
  // A bubble is painted only when no box is queued, which matches Tap's priority.
  bool bubble = state_.boxes.empty() && !state_.bubbles.empty();
  dc.FillRect(gfx::Rect{0, 0, w, h}, bubble ? gfx::kWhite : gfx::Rgb(255, 255, 225));
  if (bubble) {
    // The bubble's title on its strip, the HTML below it, the buttons inside the HTML.
    const BubbleNotification& b = state_.bubbles.back();
    int title_h = dpi.ScaleY(kTitleHeight96);
    dc.FillRect(gfx::Rect{0, 0, w, title_h}, kTitleStrip);
    // A one-pixel line along the bottom edge of the title strip.
    dc.FillRect(gfx::Rect{0, title_h - 1, w, title_h}, gfx::Rgb(160, 176, 208));
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.SetTextColor(gfx::kBlack);
    if (auto font = ShellFont(dpi.ScaleY(12), true)) dc.SelectFont(font);
    int pad = dpi.ScaleX(kPad96);
    dc.DrawText(b.title, gfx::Rect{pad, 0, w - pad, title_h},
                gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
    if (layout_) {
      Point origin = HtmlOrigin();
      // The clip rectangle starts below the title strip, so the HTML never draws over the title.
      layout_->Draw(dc, origin.x, origin.y, gfx::Rect{0, title_h, w, h});
    }
    if (!HtmlCommand(b.html)) {
      Rect r = ButtonRect(0);
      gfx::Rect br{r.left, r.top, r.right, r.bottom};
      dc.SelectPen(gfx::Pen::Solid(kFrame));
      dc.SelectBrush(gfx::Brush::Solid(gfx::Rgb(220, 220, 220)));
      dc.Rectangle(br);
      if (auto font = ShellFont(dpi.ScaleY(11), false)) dc.SelectFont(font);
      dc.DrawText("Close", br, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
    }
    dc.SelectPen(gfx::Pen::Solid(kFrame));
    dc.SelectBrush(gfx::Brush::Null());
    // The frame is drawn last so the content cannot cover it.
    dc.Rectangle(gfx::Rect{0, 0, w, h});
    return;
  }
  dc.SelectPen(gfx::Pen::Solid(kFrame));
  dc.SelectBrush(gfx::Brush::Null());
  dc.Rectangle(gfx::Rect{0, 0, w, h});
  std::string title, text;
  std::vector<std::string> buttons;
  // With nothing queued, the title, text and buttons stay empty; Refresh hides the window in that
  // state.
  if (!state_.boxes.empty()) {
    const MessageBoxRequest& box = state_.boxes.front();
    title = box.caption;
    text = box.text;
    // The order "No", "Yes" follows ButtonRect's indices, where index 0 is the rightmost button,
    // and it matches Tap's mapping of index 0 to IDNO.
    if ((box.type & 0x0F) == MB_YESNO)
      buttons = {"No", "Yes"};
    else
      buttons = {"OK"};
  }
  int pad = dpi.ScaleX(6);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(gfx::kBlack);
  if (auto font = ShellFont(dpi.ScaleY(12), true)) dc.SelectFont(font);
  dc.DrawText(title, gfx::Rect{pad, pad, w - pad, pad + dpi.ScaleY(16)},
              gfx::kDtLeft | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  if (auto font = ShellFont(dpi.ScaleY(11), false)) dc.SelectFont(font);
  Rect first = ButtonRect(0);
  // The text wraps in the space between the title line and the top of the button row.
  dc.DrawText(text, gfx::Rect{pad, pad + dpi.ScaleY(20), w - pad, first.top - pad},
              gfx::kDtLeft | gfx::kDtWordBreak | gfx::kDtNoPrefix);
  for (size_t i = 0; i < buttons.size(); ++i) {
    Rect r = ButtonRect(static_cast<int>(i));
    gfx::Rect b{r.left, r.top, r.right, r.bottom};
    // The brush is selected for each button; the pen is still the frame pen chosen above.
    dc.SelectBrush(gfx::Brush::Solid(gfx::Rgb(220, 220, 220)));
    dc.Rectangle(b);
    dc.DrawText(buttons[i], b, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
}

}  // namespace devicehost
