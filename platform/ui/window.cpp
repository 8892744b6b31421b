/*
 * Implements the object side of framework windows. ClassProcedure attaches an object to its handle
 * at WM_CREATE, either the one passed by CreateEx or one made by the class's factory, and keeps it
 * in the window's user data. Afterwards it drops pen and key input for disabled windows and
 * dispatches to WindowProc. At WM_DESTROY it removes the title OK target, destroys the menu bar,
 * detaches the object and deletes it when the window owns it. Painting runs WM_PAINT, then
 * PaintNow, then Paint on a bitmap that wraps the window system's surface.
 */
#include "platform/ui/window.h"

#include "platform/ui/control.h"
#include "platform/ui/menu_bar.h"

namespace ui {

Window::~Window() { Destroy(); }

bool Window::CreateEx(const platform::CreateWindowParams& params) {
  platform::CreateWindowParams p = params;
  // ClassProcedure attaches this object during WM_CREATE, so hwnd_ is already set when
  // CreateWindow returns; success needs the returned handle to match it.
  p.create_param = this;
  style_ = params.style;
  Hwnd h = ws().CreateWindow(p);
  return h != 0 && h == hwnd_;
}

void Window::Destroy() {
  // Objects owned by their window are deleted at WM_DESTROY, so Destroy leaves them alone.
  if (hwnd_ != 0 && !owned_by_window_) {
    Hwnd h = hwnd_;
    ws().DestroyWindow(h);
    // A window of another thread cannot be destroyed from here; forget it either way.
    if (ws().GetWindowUserData(h) == this) ws().SetWindowUserData(h, nullptr);
    hwnd_ = 0;
  }
}

LResult Window::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case platform::WM_PAINT:
      PaintNow();
      return 0;
    case platform::WM_ERASEBKGND:
      return 1;  // Paint fills everything
    default:
      return Default(msg, wparam, lparam);
  }
}

LResult Window::Default(uint32_t msg, WParam wparam, LParam lparam) {
  return ws().DefWindowProc(hwnd_, msg, wparam, lparam);
}

void Window::SetText(std::string_view text) {
  // Equal text is skipped, which avoids a repaint.
  if (ws().GetWindowText(hwnd_) == text) return;
  ws().SetWindowText(hwnd_, text);
  Invalidate();
}

void Window::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  style_ = enable ? (style_ & ~platform::WS_DISABLED) : (style_ | platform::WS_DISABLED);
  // Disabling the focused window drops the focus, so keys do not go to a window that refuses
  // input.
  if (!enable && ws().GetFocus() == hwnd_) ui_.SetFocus(0);
  Send(platform::WM_ENABLE, enable ? 1 : 0, 0);
  Invalidate();
}

platform::Rect Window::RectInParent() const {
  platform::Rect r = ScreenRect();
  Hwnd parent = ws().GetParent(hwnd_);
  if (parent == 0) return r;
  // Subtracts the parent's client origin on screen: a window at screen (30, 60) in a parent whose
  // client area starts at (10, 40) lies at (20, 20).
  platform::Point o = ws().ClientToScreen(parent, {0, 0});
  return {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

void Window::Move(const platform::Rect& r, bool repaint) {
  ws().MoveWindow(hwnd_, r.left, r.top, r.width(), r.height(), repaint);
}

MenuBar* Window::menu_bar() const {
  if (menu_bar_ == 0) return nullptr;
  // Null when the handle is no framework window or its object is not a MenuBar.
  return dynamic_cast<MenuBar*>(ui_.FromHandle(menu_bar_));
}

platform::Status Window::AutomationAction(std::string_view verb, std::string_view arg) {
  if (verb == "menu") {
    MenuBar* bar = menu_bar();
    if (bar == nullptr) return platform::Status::NotFound("the window has no menu bar");
    return bar->Choose(arg);
  }
  return platform::Status::InvalidArgument(std::string(verb) + " does not apply to this window");
}

std::vector<Hwnd> Window::ChildOrder() const {
  std::vector<Hwnd> out;
  for (Hwnd c = ws().GetWindow(hwnd_, platform::GW_CHILD); c != 0;
       c = ws().GetWindow(c, platform::GW_HWNDNEXT)) {
    out.push_back(c);
  }
  return out;
}

void Window::SetFont(std::shared_ptr<const gfx::Font> font, bool redraw) {
  font_ = std::move(font);
  if (redraw) Invalidate();
}

void Window::Paint(gfx::DeviceContext& dc) { dc.FillRect(ToGfx(ClientRect()), colors::kWindow); }

void Window::PaintNow() {
  platform::PaintStruct ps = ws().BeginPaint(hwnd_);
  // EndPaint runs even when there is no surface, so every BeginPaint is paired.
  if (ps.surface.pixels != nullptr) {
    gfx::Bitmap bitmap = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext dc(&bitmap);
    Paint(dc);
  }
  ws().EndPaint(hwnd_, ps);
}

namespace {
bool InputAllowed(Ui& ui, Hwnd hwnd) {
  // Walks up the parent chain: any disabled framework ancestor blocks input, and windows without a
  // framework object do not.
  for (Hwnd h = hwnd; h != 0; h = ui.ws().GetParent(h)) {
    Window* w = ui.FromHandle(h);
    if (w != nullptr && !w->enabled()) return false;
  }
  return true;
}
}  // namespace

LResult ClassProcedure(Ui& ui, Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam,
                       const std::function<Window*(Ui&)>& make) {
  platform::WindowSystem& ws = ui.ws();
  auto* w = static_cast<Window*>(ws.GetWindowUserData(hwnd));
  // Only WM_CREATE attaches an object; messages that come before it go to DefWindowProc.
  if (w == nullptr && msg == platform::WM_CREATE) {
    const auto* cs = reinterpret_cast<const platform::CreateStruct*>(lparam);
    w = static_cast<Window*>(cs->create_param);
    if (w == nullptr) {
      // With neither a create parameter nor a factory, -1 fails the creation.
      if (!make) return -1;
      w = make(ui);
      w->owned_by_window_ = true;
    }
    w->hwnd_ = hwnd;
    w->style_ = cs->style;
    // The dialog font becomes the default only for objects that have no font of their own.
    if (!w->font_) w->font_ = ui.DialogFont();
    ws.SetWindowUserData(hwnd, w);
    w->OnCreate(*cs);
  }
  if (w == nullptr) return ws.DefWindowProc(hwnd, msg, wparam, lparam);
  // A disabled window, or one in a disabled dialog, takes no input.
  if (!InputAllowed(ui, hwnd) &&
      ((msg >= platform::WM_MOUSEMOVE && msg <= platform::WM_LBUTTONDBLCLK) ||
       (msg >= platform::WM_KEYDOWN && msg <= platform::WM_CHAR))) {
    return 0;
  }
  LResult r = w->WindowProc(msg, wparam, lparam);
  // Cleanup runs after the object's own WM_DESTROY handling. Clearing the user data sends any
  // later message to DefWindowProc instead of to a deleted object.
  if (msg == platform::WM_DESTROY) {
    ui.RemoveTitleOk(hwnd);
    if (w->menu_bar_ != 0) {
      Hwnd bar = w->menu_bar_;
      w->menu_bar_ = 0;
      ws.DestroyWindow(bar);
    }
    ws.SetWindowUserData(hwnd, nullptr);
    w->hwnd_ = 0;
    if (w->owned_by_window_) delete w;
  }
  return r;
}

}  // namespace ui
