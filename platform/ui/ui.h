// The framework's context for one window thread: the window system, the screen's dpi, the user's
// locale, the dialog font, the input panel and the message box. Every window of the framework
// finds it through its object; a program makes one after it connected to the window system.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/locale.h"
#include "platform/core/window_system.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/scale.h"

namespace ui {

using platform::Hwnd;
using platform::LParam;
using platform::LResult;
using platform::WParam;

class Window;

// A message box as the framework shows it (texts already in the user's language).
struct MessageBoxRequest {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  unsigned flags = 0;  // MB_* of message_box.h
};

class Ui {
 public:
  // `ws` and `locale` (may be null: numbers then use the C conventions) must outlive this
  // object. Registers the framework's window classes with `ws`.
  explicit Ui(platform::WindowSystem& ws, platform::Locale* locale = nullptr);
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;
  ~Ui();

  platform::WindowSystem& ws() { return ws_; }
  platform::Locale* locale() { return locale_; }
  const gfx::Dpi& dpi() const { return dpi_; }
  int ScaleX(int n) const { return dpi_.ScaleX(n); }
  int ScaleY(int n) const { return dpi_.ScaleY(n); }
  platform::ScreenInfo screen() { return ws_.GetScreenInfo(); }

  // The framework's object behind one of its windows; null for any other window.
  Window* FromHandle(Hwnd hwnd);

  // The font of dialog templates ("Tahoma", 8 points) that controls start with, and the dialog
  // base units it gives (average character width, cell height).
  std::shared_ptr<const gfx::Font> DialogFont();
  gfx::Size DialogBaseUnits();

  // Moves the keyboard focus and tells both windows (WM_KILLFOCUS, then WM_SETFOCUS).
  Hwnd SetFocus(Hwnd hwnd);
  Hwnd GetFocus() { return ws_.GetFocus(); }

  // Numbers in the user's format (the locale's, else the C form with up to 15 digits).
  std::string NumberToText(double value);
  bool TextToNumber(std::string_view text, double* value);

  // The screen's work area for dialogs and sheets: below the taskbar, the full width.
  platform::Rect WorkArea();
  int TaskbarHeight() const { return dpi_.ScaleY(26); }
  int MenuBarHeight() const { return dpi_.ScaleY(26); }

  // --- The input panel (the on-screen keyboard) ---
  // Raised, it covers the bottom of the screen above the menu bar; windows that follow it get
  // WM_SETTINGCHANGE with SPI_SETSIPINFO and shrink their visible area.
  void SetInputPanel(bool up);
  bool input_panel_up() const { return sip_up_; }
  int InputPanelHeight() const { return dpi_.ScaleY(80); }
  // Windows told of input panel changes (pages and dialogs register themselves).
  void AddInputPanelListener(Hwnd hwnd);
  void RemoveInputPanelListener(Hwnd hwnd);

  // --- The title bar's OK ---
  // A sheet or full-screen dialog that shows the OK at the right end of the taskbar while it
  // lives; a tap on it sends the newest of them WM_COMMAND IDOK.
  void AddTitleOk(Hwnd target);
  void RemoveTitleOk(Hwnd target);
  Hwnd title_ok_target() const { return title_ok_targets_.empty() ? 0 : title_ok_targets_.back(); }
  Hwnd title_ok_window() const { return title_ok_window_; }

  // --- Message boxes ---
  // When set, message boxes are answered by this function instead of being shown (tests, and
  // programs without a screen). Returns the button id.
  std::function<int(const MessageBoxRequest&)> message_box_handler;

  // --- Automation ---
  // An automation request's answer waits here while its action runs; a modal loop sends it
  // first, so that the requester is not kept waiting for the dialog it opened.
  void SetAutomationReply(std::function<void()> send) { automation_reply_ = std::move(send); }
  void FlushAutomationReply() {
    auto send = std::move(automation_reply_);
    automation_reply_ = nullptr;
    if (send) send();
  }

  // --- Modal windows ---
  // The dialogs and boxes whose modal loops run, innermost last: only the innermost takes input
  // (and automation); the windows under it wait for it to end.
  void PushModal(Hwnd hwnd) { modal_windows_.push_back(hwnd); }
  void PopModal(Hwnd hwnd) {
    if (!modal_windows_.empty() && modal_windows_.back() == hwnd) modal_windows_.pop_back();
  }
  Hwnd innermost_modal() const { return modal_windows_.empty() ? 0 : modal_windows_.back(); }

  // --- The wait cursor: a count of nested waits ---
  // The first wait puts the cursor in the middle of the screen at once (the thread is about to
  // be busy, so it is drawn before BeginWait returns); the last one ending takes it away.
  void BeginWait();
  void EndWait();
  bool waiting() const { return waits_ > 0; }
  Hwnd wait_window() const { return wait_window_; }

 private:
  void RegisterClasses();

  platform::WindowSystem& ws_;
  platform::Locale* locale_;
  gfx::Dpi dpi_;
  std::shared_ptr<const gfx::Font> dialog_font_;
  gfx::Size base_units_;
  bool sip_up_ = false;
  int waits_ = 0;
  std::vector<Hwnd> sip_listeners_;
  Hwnd sip_window_ = 0;
  std::vector<Hwnd> title_ok_targets_;
  Hwnd title_ok_window_ = 0;
  Hwnd wait_window_ = 0;
  std::function<void()> automation_reply_;
  std::vector<Hwnd> modal_windows_;
};

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  explicit WaitCursor(Ui& ui) : ui_(ui) { ui_.BeginWait(); }
  ~WaitCursor() { ui_.EndWait(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Ui& ui_;
};

}  // namespace ui
