// The object behind a window of the framework: the class procedure finds it through the window's
// user data and passes every message to WindowProc. Controls are owned by their windows (made by
// the class procedure, deleted at WM_DESTROY); dialogs and sheets are owned by the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/gfx/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace ui {

class Dialog;
class MenuBar;

class Window {
 public:
  explicit Window(Ui& ui) : ui_(ui) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Destroys the window when it still exists.
  virtual ~Window();

  Hwnd hwnd() const { return hwnd_; }
  Ui& ui() const { return ui_; }
  platform::WindowSystem& ws() const { return ui_.ws(); }

  // Creates the window with this object behind it. False when the window system refused.
  bool CreateEx(const platform::CreateWindowParams& params);
  // After CreateEx: the window owns this object from now on (deleted at WM_DESTROY).
  void GiveToWindow() { owned_by_window_ = true; }
  void Destroy();

  // A message for this window; the default handling is Default().
  virtual LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam);
  LResult Default(uint32_t msg, WParam wparam, LParam lparam);
  LResult Send(uint32_t msg, WParam wparam = 0, LParam lparam = 0) {
    return ws().SendMessage(hwnd_, msg, wparam, lparam);
  }

  std::string text() const { return ws().GetWindowText(hwnd_); }
  void SetText(std::string_view text);
  bool visible() const { return ws().IsWindowVisible(hwnd_); }
  void Show(bool show) { ws().ShowWindow(hwnd_, show ? platform::SW_SHOW : platform::SW_HIDE); }
  bool enabled() const { return enabled_; }
  // Disabled windows take no pen or key input and draw grey; WM_ENABLE tells the window.
  void Enable(bool enable);
  platform::Rect ScreenRect() const { return ws().GetWindowRect(hwnd_); }
  platform::Rect ClientRect() const { return ws().GetClientRect(hwnd_); }
  // The rectangle in the parent's client coordinates (the screen's for a top-level window).
  platform::Rect RectInParent() const;
  void Move(const platform::Rect& r, bool repaint = true);
  void Invalidate() { ws().InvalidateRect(hwnd_, nullptr, true); }
  uint32_t style() const { return style_; }
  void set_style(uint32_t style) { style_ = style; }

  // The children in tab order (a dialog's template order); others list them in Z order.
  virtual std::vector<Hwnd> ChildOrder() const;

  // Automation: the dialog whose controls are listed (a sheet's active page), and the dialog
  // actions "ok", "cancel", "page N", "menu PATH".
  virtual Dialog* AutomationDialog() { return nullptr; }
  virtual platform::Status AutomationAction(std::string_view verb, std::string_view arg);

  // The menu bar shown under this window (MenuBar::Create), destroyed with it; null when none.
  MenuBar* menu_bar() const;
  void set_menu_bar(Hwnd bar) { menu_bar_ = bar; }

  const std::shared_ptr<const gfx::Font>& font() const { return font_; }
  void SetFont(std::shared_ptr<const gfx::Font> font, bool redraw = true);

 protected:
  // Painting: WM_PAINT calls Paint with a context on the window's surface.
  virtual void Paint(gfx::DeviceContext& dc);
  virtual void OnCreate(const platform::CreateStruct&) {}
  void PaintNow();

 private:
  friend class Ui;
  friend LResult ClassProcedure(Ui& ui, Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam,
                                const std::function<Window*(Ui&)>& make);
  Ui& ui_;
  Hwnd hwnd_ = 0;
  bool owned_by_window_ = false;
  bool enabled_ = true;
  uint32_t style_ = 0;
  Hwnd menu_bar_ = 0;
  std::shared_ptr<const gfx::Font> font_;
};

// The procedure of every framework class: attaches the object given as the create parameter, or
// one made by `make` when there is none (a control created by class name), and dispatches.
LResult ClassProcedure(Ui& ui, Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam,
                       const std::function<Window*(Ui&)>& make);

// Colours of the phone's dialogs.
namespace colors {
inline constexpr gfx::ColorRef kWindow = gfx::kWhite;
inline constexpr gfx::ColorRef kText = gfx::kBlack;
inline constexpr gfx::ColorRef kGrayText = gfx::Rgb(128, 128, 128);
inline constexpr gfx::ColorRef kFrame = gfx::Rgb(0, 0, 0);
inline constexpr gfx::ColorRef kShadow = gfx::Rgb(128, 128, 128);
inline constexpr gfx::ColorRef kFace = gfx::Rgb(214, 211, 206);
inline constexpr gfx::ColorRef kHighlight = gfx::Rgb(0, 0, 156);
inline constexpr gfx::ColorRef kHighlightText = gfx::kWhite;
inline constexpr gfx::ColorRef kTabFace = gfx::Rgb(236, 236, 236);
}  // namespace colors

// Converts between the window system's rectangles and the raster's.
inline gfx::Rect ToGfx(const platform::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace ui
