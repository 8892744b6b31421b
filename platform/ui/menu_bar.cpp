/*
 * Draws and runs the bottom menu bar: a row of buttons that either send a command to the owner
 * window or open a drop-down MenuPopup above the bar. It also makes the small OK button over the
 * taskbar's right end. OpenMenu is the one place popups are made and destroyed; it leaves at most
 * one open, holding the pen capture. A tap on an item, a plain button or a path given to Choose
 * closes any open menu before the command goes to the owner. When settings change, the bar and the
 * OK button move to the screen's new edges.
 */
#include "platform/ui/menu_bar.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/ui/control_classes.h"

namespace ui {

// Blends each channel linearly, from (28, 70, 160) at y 0 to (8, 36, 104) at y equal to height;
// halfway gives (18, 53, 132). height is at least 1 so an empty rect cannot divide by zero.
gfx::ColorRef BarColourAt(int y, int height) {
  // The shell's blue, lighter at the top.
  int h = std::max(1, height);
  auto mix = [&](int a, int b) { return static_cast<uint8_t>(a + (b - a) * y / h); };
  return gfx::Rgb(mix(28, 8), mix(70, 36), mix(160, 104));
}

std::shared_ptr<const gfx::Font> BarFont(Ui& ui) {
  gfx::LogFont lf;
  lf.face = "Tahoma";
  lf.height = ui.ScaleY(13);
  lf.weight = 700;
  auto font = gfx::Font::Create(lf);
  // A font that cannot be created falls back to the dialog font.
  return font.ok() ? *font : ui.DialogFont();
}

namespace {

void FillBar(gfx::DeviceContext& dc, const gfx::Rect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    dc.FillRect({r.left, y, r.right, y + 1}, BarColourAt(y - r.top, r.height()));
}

}  // namespace

// The open menu of a drop-down button: a top-level window above the bar. It holds the pen while
// open, so a tap anywhere else closes it.
class MenuPopup : public Control {
 public:
  MenuPopup(Ui& ui, MenuBar& bar, int menu) : Control(ui), bar_(bar), menu_(menu) {}
  bool WantsFocus() const override { return false; }
  int row_height() const { return ui().ScaleY(20); }
  int separator_height() const { return ui().ScaleY(7); }
  const Menu& menu() const { return *bar_.menu(menu_); }

  int Height() const {
    // Starts at 2 for the frame's top and bottom pixels; rows begin at y 1 in ItemAt and Paint.
    int h = 2;
    for (const MenuItem& i : menu().items) h += i.separator ? separator_height() : row_height();
    return h;
  }
  int Width() const {
    // At least 60 scaled pixels, otherwise the widest item text plus 24; separators do not count.
    int w = ui().ScaleX(60);
    auto font = ui().DialogFont();
    for (const MenuItem& i : menu().items) {
      if (!i.separator && font) w = std::max(w, font->TextWidth(i.text) + ui().ScaleX(24));
    }
    return w;
  }
  int ItemAt(platform::Point p) const {
    if (!ClientRect().Contains(p)) return -1;
    int y = 1;
    for (size_t i = 0; i < menu().items.size(); ++i) {
      const MenuItem& item = menu().items[i];
      int h = item.separator ? separator_height() : row_height();
      // Separators and disabled items report -1, so they neither highlight nor get chosen.
      if (p.y >= y && p.y < y + h) return item.separator || !item.enabled ? -1 : int(i);
      y += h;
    }
    return -1;
  }

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override {
    // The popup holds the capture, so taps outside it arrive here too. Signed words keep points
    // left of or above it negative, and ItemAt rejects them.
    platform::Point p{platform::LoWordSigned(lparam), platform::HiWordSigned(lparam)};
    switch (msg) {
      case platform::WM_LBUTTONDOWN:
      case platform::WM_MOUSEMOVE:
        Track(ItemAt(p));
        return 0;
      case platform::WM_LBUTTONUP: {
        int item = ItemAt(p);
        if (item >= 0) {
          bar_.ChooseItem(menu_, item);
        } else if (!ClientRect().Contains(p)) {
          bar_.OpenMenu(-1);  // a tap elsewhere closes the menu
        }
        return 0;
      }
      case platform::WM_CANCELMODE:
        bar_.OpenMenu(-1);
        return 0;
      default:
        return Control::WindowProc(msg, wparam, lparam);
    }
  }

 protected:
  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    dc.FillRect(r, colors::kWindow);
    dc.SelectFont(ui().DialogFont());
    dc.SetBkMode(gfx::BkMode::kTransparent);
    int y = 1;
    for (size_t i = 0; i < menu().items.size(); ++i) {
      const MenuItem& item = menu().items[i];
      if (item.separator) {
        int mid = y + separator_height() / 2;
        dc.FillRect({r.left + ui().ScaleX(4), mid, r.right - ui().ScaleX(4), mid + 1},
                    colors::kShadow);
        y += separator_height();
        continue;
      }
      gfx::Rect row{r.left + 1, y, r.right - 1, y + row_height()};
      bool hot = int(i) == hot_;
      if (hot) dc.FillRect(row, colors::kHighlight);
      dc.SetTextColor(!item.enabled ? colors::kGrayText
                      : hot         ? colors::kHighlightText
                                    : colors::kText);
      dc.DrawText(item.text, row.Inflate(-ui().ScaleX(8), 0),
                  gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
      y += row_height();
    }
    DrawFrame(dc, r, colors::kFrame);
  }

 private:
  void Track(int item) {
    // Repaints only when the highlighted item changes.
    if (item == hot_) return;
    hot_ = item;
    Invalidate();
  }
  MenuBar& bar_;
  int menu_;
  int hot_ = -1;
};

// The title bar's OK: a small button over the right end of the taskbar.
class TitleOkButton : public Control {
 public:
  using Control::Control;
  bool WantsFocus() const override { return false; }

 protected:
  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    int bar = ui().TaskbarHeight();
    for (int y = r.top; y < r.bottom; ++y)
      dc.FillRect({r.left, y, r.right, y + 1}, BarColourAt(y, bar));
    dc.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, gfx::Rgb(0, 16, 64));
    // A rounded button with "ok" on it.
    gfx::Rect b = r.Inflate(-ui().ScaleX(3), -ui().ScaleY(4));
    gfx::ColorRef face = pressed_ ? gfx::Rgb(0, 24, 88) : gfx::Rgb(48, 96, 196);
    int c = ui().ScaleX(2);
    // Two overlapping rectangles, each inset by c on one axis, leave the corners unfilled so the
    // button looks rounded.
    dc.FillRect({b.left + c, b.top, b.right - c, b.bottom}, face);
    dc.FillRect({b.left, b.top + c, b.right, b.bottom - c}, face);
    dc.FillRect({b.left + c, b.top, b.right - c, b.top + 1}, gfx::Rgb(150, 180, 235));
    dc.SelectFont(BarFont(ui()));
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.SetTextColor(gfx::kWhite);
    dc.DrawText("ok", b, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }
  void OnPenDown(platform::Point) override {
    pressed_ = true;
    Invalidate();
  }
  void OnPenMove(platform::Point p) override {
    if (pen_inside(p) != pressed_) {
      pressed_ = pen_inside(p);
      Invalidate();
    }
  }
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override {
    // The screen turned: the button goes to the taskbar's new right end.
    if (msg == platform::WM_SETTINGCHANGE) {
      gfx::Rect r = TitleOkRect(ui());
      platform::Rect want{r.left, r.top, r.right, r.bottom};
      if (ScreenRect() != want) Move(want);
      return 0;
    }
    return Control::WindowProc(msg, wparam, lparam);
  }
  void OnPenUp(platform::Point p) override {
    pressed_ = false;
    Invalidate();
    if (!pen_inside(p)) return;
    Hwnd target = ui().title_ok_target();
    // A sheet under a modal dialog is disabled: its OK waits.
    Window* w = ui().FromHandle(target);
    // A target the Ui does not know is still sent IDOK; only a known, disabled window is skipped.
    if (target == 0 || (w != nullptr && !w->enabled())) return;
    ws().SendMessage(target, platform::WM_COMMAND, MakeCommand(IDOK, 0), 0);
  }

 private:
  bool pressed_ = false;
};

gfx::Rect TitleOkRect(Ui& ui) {
  int w = ui.screen().width;
  // The rightmost 30 scaled pixels of the screen's top strip, as tall as the taskbar.
  return {w - ui.ScaleX(30), 0, w, ui.TaskbarHeight()};
}

Hwnd CreateTitleOkWindow(Ui& ui) {
  auto* ok = new TitleOkButton(ui);
  gfx::Rect r = TitleOkRect(ui);
  platform::CreateWindowParams p;
  p.class_name = kTitleOkClass;
  p.title = "ok";
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  p.x = r.left;
  p.y = r.top;
  p.width = r.width();
  p.height = r.height();
  // The object is deleted here only when its window could not be made; after GiveToWindow this
  // code keeps no pointer to it.
  if (!ok->CreateEx(p)) {
    delete ok;
    return 0;
  }
  ok->GiveToWindow();
  return ok->hwnd();
}

MenuBar::~MenuBar() {
  if (popup_ != nullptr && popup_->hwnd() != 0) ws().DestroyWindow(popup_->hwnd());
}

// Drops every '&' and everything from the first tab, so "&File\tCtrl+F" shows as "File". Buttons
// and items store only this text, and Choose matches against it.
std::string MenuBar::DisplayText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') break;
    if (c != '&') out += c;
  }
  return out;
}

MenuBar* MenuBar::Create(Ui& ui, Window& owner) {
  if (owner.hwnd() == 0) return nullptr;
  // An owner has at most one bar; a second call returns the existing bar unchanged.
  if (MenuBar* old = owner.menu_bar()) return old;
  platform::ScreenInfo s = ui.screen();
  int h = ui.MenuBarHeight();
  auto* bar = new MenuBar(ui);
  platform::CreateWindowParams p;
  p.class_name = kMenuBarClass;
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  p.x = 0;
  p.y = s.height - h;
  p.width = s.width;
  p.height = h;
  p.parent = owner.hwnd();
  if (!bar->CreateEx(p)) {
    delete bar;
    return nullptr;
  }
  bar->GiveToWindow();
  bar->owner_ = owner.hwnd();
  bar->SetFont(BarFont(ui), false);
  owner.set_menu_bar(bar->hwnd());
  // The owner ends where the bar begins.
  platform::Rect r = owner.ScreenRect();
  // On a 320-pixel screen with a 26-pixel bar, the bar starts at y 294, so an owner reaching 320
  // is cut to 294. max stops an owner that lies wholly below the bar's top from getting a negative
  // height.
  if (r.bottom > p.y) owner.Move({r.left, r.top, r.right, std::max(r.top, p.y)});
  return bar;
}

int MenuBar::AddMenu(Menu menu) {
  menu.text = DisplayText(menu.text);
  for (MenuItem& i : menu.items) i.text = DisplayText(i.text);
  // Menu and button indexes differ once plain buttons sit between menus. The command uses the menu
  // index, and the return value is the button index.
  int index = static_cast<int>(menus_.size());
  int button = button_count();
  buttons_.push_back({menu.text, kMenuButtonCommandBase + index, true, index});
  menus_.push_back(std::move(menu));
  Invalidate();
  return button;
}

int MenuBar::AddButton(std::string text, int command, bool enabled) {
  buttons_.push_back({DisplayText(text), command, enabled, -1});
  Invalidate();
  return button_count() - 1;
}

void MenuBar::EnableButton(int index, bool enabled) {
  if (index < 0 || index >= button_count() || buttons_[index].enabled == enabled) return;
  buttons_[index].enabled = enabled;
  Invalidate();
}

const Menu* MenuBar::menu(int index) const {
  return index >= 0 && index < int(menus_.size()) ? &menus_[index] : nullptr;
}

gfx::Rect MenuBar::ButtonRect(int index) const {
  // Buttons sized to their texts from the left; one button alone takes the left half, as the
  // phone's soft keys do.
  int pad = ui().ScaleX(10);
  // With one or two buttons each is at least half the bar wide: on a 240-pixel bar, two short
  // texts give 0 to 120 and 120 to 240. An index out of range gives an empty rect.
  int min_w = ClientRect().width() / 2;
  int x = 0;
  for (int i = 0; i < button_count(); ++i) {
    int w = (font() ? font()->TextWidth(buttons_[i].text) : 0) + 2 * pad;
    if (buttons_[i].menu >= 0) w += ui().ScaleX(10);  // the arrow
    if (button_count() <= 2) w = std::max(w, min_w);
    if (i == index) return {x, 0, x + w, ClientRect().height()};
    x += w;
  }
  return {};
}

int MenuBar::ButtonAt(platform::Point p) const {
  for (int i = 0; i < button_count(); ++i) {
    gfx::Rect r = ButtonRect(i);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  return -1;
}

void MenuBar::OpenMenu(int index) {
  // Asking for the menu already open does nothing, so closing must pass -1.
  if (index == open_) return;
  if (popup_ != nullptr) {
    Hwnd h = popup_->hwnd();
    // popup_ is cleared before the capture is released and the window destroyed. A nested
    // OpenMenu(-1) from the popup's own messages therefore finds nothing left to close.
    popup_ = nullptr;
    if (ws().GetCapture() == h) ws().ReleaseCapture();
    ws().DestroyWindow(h);
  }
  open_ = -1;
  Invalidate();
  // A plain button or an out-of-range index only closes the open menu.
  if (index < 0 || index >= button_count() || buttons_[index].menu < 0) return;
  auto* popup = new MenuPopup(ui(), *this, buttons_[index].menu);
  gfx::Rect b = ButtonRect(index);
  platform::Rect me = ScreenRect();
  platform::CreateWindowParams p;
  p.class_name = kMenuPopupClass;
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  p.width = std::min(popup->Width(), me.width());
  p.height = popup->Height();
  // The popup sits directly above the bar, left-aligned with its button. It is shifted left if it
  // would pass the bar's right edge, and it is never wider than the bar.
  p.x = std::clamp(me.left + b.left, 0, me.right - p.width);
  p.y = me.top - p.height;
  p.parent = hwnd();
  if (!popup->CreateEx(p)) {
    delete popup;
    return;
  }
  popup->GiveToWindow();
  popup_ = popup;
  open_ = index;
  ws().SetCapture(popup->hwnd());
}

void MenuBar::SendCommand(int command) {
  if (owner_ != 0 && ws().IsWindow(owner_))
    ws().SendMessage(owner_, platform::WM_COMMAND, MakeCommand(command, 0), 0);
}

void MenuBar::ChooseItem(int menu_index, int item_index) {
  const Menu* m = menu(menu_index);
  if (m == nullptr || item_index < 0 || item_index >= int(m->items.size())) return;
  int command = m->items[item_index].command;
  // The menu closes before the command is sent, so the owner's handler runs with no popup or
  // capture left.
  OpenMenu(-1);
  SendCommand(command);
}

// The path is a button's display text, optionally followed by '/' and an item's text, as in
// "File/Open". A menu name alone opens that menu, and a plain button given an item fails. Only the
// first item with matching text is checked, so a disabled one hides any later enabled duplicate.
platform::Status MenuBar::Choose(std::string_view path) {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  int button = -1;
  for (int i = 0; i < button_count() && button < 0; ++i) {
    if (buttons_[i].text == first) button = i;
  }
  if (button < 0) return platform::Status::NotFound("no menu " + std::string(first));
  const ButtonEntry& b = buttons_[button];
  if (!b.enabled) return platform::Status::InvalidArgument(std::string(first) + " is disabled");
  if (b.menu < 0) {
    if (slash != std::string_view::npos)
      return platform::Status::NotFound(std::string(first) + " is a button, not a menu");
    OpenMenu(-1);
    SendCommand(b.command);
    return platform::Status::Ok();
  }
  if (slash == std::string_view::npos) {
    OpenMenu(button);  // the menu opens, as a tap on its button
    return platform::Status::Ok();
  }
  std::string_view rest = path.substr(slash + 1);
  const Menu& m = menus_[b.menu];
  for (size_t i = 0; i < m.items.size(); ++i) {
    if (m.items[i].separator || m.items[i].text != rest) continue;
    if (!m.items[i].enabled)
      return platform::Status::InvalidArgument(std::string(path) + " is disabled");
    // The menu opens first, as a tap would, and ChooseItem closes it again.
    OpenMenu(button);
    ChooseItem(b.menu, static_cast<int>(i));
    return platform::Status::Ok();
  }
  return platform::Status::NotFound("no item " + std::string(rest) + " in " + std::string(first));
}

bool MenuBar::OwnerTakesInput() const {
  Window* w = ui().FromHandle(owner_);
  // An owner that the Ui does not know counts as taking input.
  return w == nullptr || w->enabled();
}

void MenuBar::OnPenDown(platform::Point p) {
  // The bar of a sheet under a modal dialog takes no taps.
  pressed_ = OwnerTakesInput() ? ButtonAt(p) : -1;
  if (pressed_ >= 0 && !buttons_[pressed_].enabled) pressed_ = -1;
  Invalidate();
}

void MenuBar::OnPenUp(platform::Point p) {
  int button = ButtonAt(p);
  // A button acts only when the pen is released over the button it went down on. A menu button
  // toggles its menu.
  bool same = button == pressed_ && button >= 0;
  pressed_ = -1;
  Invalidate();
  if (!same) return;
  if (buttons_[button].menu >= 0) {
    OpenMenu(open_ == button ? -1 : button);
  } else {
    OpenMenu(-1);
    SendCommand(buttons_[button].command);
  }
}

LResult MenuBar::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == platform::WM_DESTROY) OpenMenu(-1);
  // SPI_SETSIPINFO goes on to Control::WindowProc; other setting changes close the menu and
  // re-place the bar.
  if (msg == platform::WM_SETTINGCHANGE && wparam != SPI_SETSIPINFO) {
    // The screen turned: the bar goes across its new bottom; an open menu closes.
    OpenMenu(-1);
    platform::ScreenInfo s = ui().screen();
    platform::Rect want{0, s.height - ui().MenuBarHeight(), s.width, s.height};
    if (ScreenRect() != want) Move(want);
    return 0;
  }
  return Control::WindowProc(msg, wparam, lparam);
}

void MenuBar::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  FillBar(dc, r);
  dc.FillRect({r.left, r.top, r.right, r.top + 1}, gfx::Rgb(0, 16, 64));
  dc.SelectFont(font());
  dc.SetBkMode(gfx::BkMode::kTransparent);
  for (int i = 0; i < button_count(); ++i) {
    gfx::Rect b = ButtonRect(i);
    const ButtonEntry& e = buttons_[i];
    if (i == pressed_ || i == open_) dc.FillRect(b.Inflate(0, -1), gfx::Rgb(0, 24, 88));
    gfx::ColorRef text = e.enabled ? gfx::kWhite : gfx::Rgb(140, 160, 200);
    dc.SetTextColor(text);
    gfx::Rect t = b;
    // Menu buttons reserve 10 scaled pixels on the right for the up arrow, which starts 2 pixels
    // inside the text area.
    if (e.menu >= 0) t.right -= ui().ScaleX(10);
    dc.DrawText(e.text, t,
                gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
    if (e.menu >= 0) {
      int aw = ui().ScaleX(7);
      gfx::Rect a{t.right - ui().ScaleX(2), r.top + (r.height() - aw) / 2,
                  t.right - ui().ScaleX(2) + aw, r.top + (r.height() + aw) / 2};
      DrawUpArrow(dc, a, text);
    }
    // A divider is drawn after every button except the last.
    if (i + 1 < button_count()) {
      dc.FillRect({b.right, r.top + ui().ScaleY(5), b.right + 1, r.bottom - ui().ScaleY(5)},
                  gfx::Rgb(120, 150, 210));
    }
  }
}

}  // namespace ui
