/*
 * Implements the per-thread Ui context. The constructor reads the screen's dpi and registers each
 * framework control class with a procedure that captures this Ui and passes every message to
 * ClassProcedure. The dialog font and base units are computed on first use and cached. The input
 * panel, the title bar OK and the wait cursor are each one popup window, made when first needed
 * and kept by handle; the destructor destroys any that remain. Listener and target lists are
 * vectors of handles with no duplicates.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/control_classes.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/window.h"

namespace ui {

Ui::Ui(platform::WindowSystem& ws, platform::Locale* locale) : ws_(ws), locale_(locale) {
  platform::ScreenInfo screen = ws_.GetScreenInfo();
  dpi_ = gfx::Dpi{screen.dpi_x, screen.dpi_y};
  RegisterClasses();
}

Ui::~Ui() {
  if (sip_window_ != 0) ws_.DestroyWindow(sip_window_);
  if (title_ok_window_ != 0) ws_.DestroyWindow(title_ok_window_);
  if (wait_window_ != 0) ws_.DestroyWindow(wait_window_);
}

void Ui::RegisterClasses() {
  for (const ControlClass& c : ControlClasses()) {
    auto make = c.make;
    platform::WindowClass wc;
    wc.name = c.name;
    // The lambda binds this Ui and the class's factory, so a control created by class name alone
    // still gets an object from `make` inside ClassProcedure.
    wc.proc = [this, make](Hwnd h, uint32_t m, WParam w, LParam l) {
      return ClassProcedure(*this, h, m, w, l, make);
    };
    // A class already registered by another Ui of this thread keeps its procedure.
    (void)ws_.RegisterClass(wc);
  }
}

Window* Ui::FromHandle(Hwnd hwnd) {
  // Other windows of the program may keep their own objects in the user data.
  if (hwnd == 0 || !IsFrameworkClass(ws_.GetClassName(hwnd))) return nullptr;
  return static_cast<Window*>(ws_.GetWindowUserData(hwnd));
}

std::shared_ptr<const gfx::Font> Ui::DialogFont() {
  // Made on the first call; if creation fails the cache stays empty, null is returned, and the
  // next call tries again.
  if (!dialog_font_) {
    gfx::LogFont lf;
    lf.face = "Tahoma";
    // Points to pixels, rounded to nearest (36 is half of 72): at 96 dpi, (8 * 96 + 36) / 72 = 11.
    lf.height = -((8 * dpi_.y + 36) / 72);  // 8 points
    auto font = gfx::Font::Create(lf);
    if (font.ok()) dialog_font_ = *font;
  }
  return dialog_font_;
}

gfx::Size Ui::DialogBaseUnits() {
  // A zero width means not yet computed; after that the pair is cached for the Ui's life.
  if (base_units_.cx == 0) {
    // Tahoma's average character width at 8 points is 5 pixels at 96 dpi. The installed face
    // that stands for it is about a fifth wider, and measuring it would push templates drawn for
    // a 240-pixel screen off its edge; so the width unit is Tahoma's, the height the cell's.
    auto font = DialogFont();
    base_units_ = {dpi_.ScaleX(5), font ? font->metrics().height : dpi_.ScaleY(13)};
  }
  return base_units_;
}

// Returns the previous focus. Moving the focus to the window that already has it sends nothing,
// and WM_KILLFOCUS goes only to an old window that still exists.
Hwnd Ui::SetFocus(Hwnd hwnd) {
  Hwnd old = ws_.GetFocus();
  if (old == hwnd) return old;
  ws_.SetFocus(hwnd);
  if (old != 0 && ws_.IsWindow(old)) ws_.SendMessage(old, platform::WM_KILLFOCUS, hwnd, 0);
  if (hwnd != 0) ws_.SendMessage(hwnd, platform::WM_SETFOCUS, old, 0);
  return old;
}

std::string Ui::NumberToText(double value) {
  if (locale_ != nullptr) return locale_->NumberToText(value);
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.15g", value);
  return buf;
}

bool Ui::TextToNumber(std::string_view text, double* value) {
  if (locale_ != nullptr) return locale_->TextToNumber(text, value);
  // Without a locale, spaces are trimmed from both ends and the rest must parse completely: " 1.5
  // " gives 1.5, while "1.5x" or all-space text give false and leave *value untouched.
  std::string s(text);
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  s = s.substr(b, e - b + 1);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

platform::Rect Ui::WorkArea() {
  platform::ScreenInfo s = ws_.GetScreenInfo();
  return {0, TaskbarHeight(), s.width, s.height};
}

void Ui::AddInputPanelListener(Hwnd hwnd) {
  if (std::find(sip_listeners_.begin(), sip_listeners_.end(), hwnd) == sip_listeners_.end())
    sip_listeners_.push_back(hwnd);
}

void Ui::RemoveInputPanelListener(Hwnd hwnd) { std::erase(sip_listeners_, hwnd); }

void Ui::SetInputPanel(bool up) {
  // A call that repeats the current state does nothing, so listeners hear only of real changes.
  if (up == sip_up_) return;
  sip_up_ = up;
  platform::ScreenInfo s = ws_.GetScreenInfo();
  int h = InputPanelHeight();
  // Made on the first change, or again if destroyed, resting on the menu bar: at 96 dpi on a
  // 320-pixel-high screen, y = 320 - 26 - 80 = 214.
  if (sip_window_ == 0 || !ws_.IsWindow(sip_window_)) {
    platform::CreateWindowParams p;
    p.class_name = kInputPanelClass;
    p.title = "Input Panel";
    p.style = platform::WS_POPUP;
    p.ex_style = platform::WS_EX_TOPMOST;
    p.x = 0;
    p.y = s.height - MenuBarHeight() - h;
    p.width = s.width;
    p.height = h;
    sip_window_ = ws_.CreateWindow(p);
  }
  if (sip_window_ != 0) ws_.ShowWindow(sip_window_, up ? platform::SW_SHOWNA : platform::SW_HIDE);
  // Iterates a copy, since a listener may add or remove listeners while handling the message; dead
  // handles are skipped but stay listed.
  for (Hwnd l : std::vector<Hwnd>(sip_listeners_)) {
    if (ws_.IsWindow(l)) ws_.SendMessage(l, platform::WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  }
}

void Ui::AddTitleOk(Hwnd target) {
  // Erasing first moves an existing target to the end, so it becomes the newest one that
  // title_ok_target returns.
  std::erase(title_ok_targets_, target);
  title_ok_targets_.push_back(target);
  if (title_ok_window_ == 0 || !ws_.IsWindow(title_ok_window_))
    title_ok_window_ = CreateTitleOkWindow(*this);
  if (title_ok_window_ != 0) {
    // Above the taskbar, which is topmost too.
    ws_.SetWindowPos(title_ok_window_, platform::HWND_TOPMOST, 0, 0, 0, 0,
                     platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE |
                         platform::SWP_SHOWWINDOW);
    ws_.InvalidateRect(title_ok_window_, nullptr, true);
  }
}

void Ui::RemoveTitleOk(Hwnd target) {
  // Unknown handles return early, which lets ClassProcedure call this for every destroyed window.
  // The OK window goes only when the last target leaves.
  if (std::find(title_ok_targets_.begin(), title_ok_targets_.end(), target) ==
      title_ok_targets_.end())
    return;
  std::erase(title_ok_targets_, target);
  if (title_ok_targets_.empty() && title_ok_window_ != 0) {
    Hwnd h = title_ok_window_;
    title_ok_window_ = 0;
    ws_.DestroyWindow(h);
  }
}

void Ui::BeginWait() {
  // Nested waits only count; the window is made once, for the outermost wait.
  if (waits_++ > 0) return;
  platform::ScreenInfo s = ws_.GetScreenInfo();
  int size = ScaleX(26);  // just the ring of dots
  platform::CreateWindowParams p;
  p.class_name = kWaitCursorClass;
  p.style = platform::WS_POPUP | platform::WS_VISIBLE;
  p.ex_style = platform::WS_EX_TOPMOST;
  // Centred: at 96 dpi on a 240-pixel-wide screen, x = (240 - 26) / 2 = 107.
  p.x = (s.width - size) / 2;
  p.y = (s.height - size) / 2;
  p.width = size;
  p.height = size;
  wait_window_ = ws_.CreateWindow(p);
  if (wait_window_ != 0) ws_.UpdateWindow(wait_window_);
}

void Ui::EndWait() {
  // An EndWait with no matching BeginWait is ignored, so the count never goes below zero.
  if (waits_ == 0 || --waits_ > 0) return;
  if (wait_window_ != 0) ws_.DestroyWindow(wait_window_);
  wait_window_ = 0;
}

}  // namespace ui
