/*
 * Builds a dialog window from its template, then its controls in template order. Their handles are
 * kept in controls_, which serves as the tab order, for lookup by id and for radio groups. Create
 * runs OnInitDialog once the controls exist; its default loads the members through
 * UpdateData(false). OnOK saves through UpdateData(true) and ends the dialog only when every check
 * passed. WindowProc turns keys into focus moves or IDOK/IDCANCEL commands, refits a top-level
 * dialog when settings change, and places a vertical scroll bar that is made on first use.
 */
#include "platform/ui/dialog.h"

#include <cstdio>

#include "platform/ui/automation.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"

namespace ui {

Dialog::Dialog(Ui& ui, const DialogTemplate& tmpl) : ModalWindow(ui), tmpl_(tmpl) {}

Dialog::~Dialog() {
  if (hwnd() != 0) ui().RemoveInputPanelListener(hwnd());
}

platform::Rect Dialog::MapDialogRect(int x, int y, int cx, int cy) const {
  gfx::Size base = ui().DialogBaseUnits();
  // Converts with rounding half away from zero: x uses base.cx / 4 and y uses base.cy / 8. With
  // base.cx 6, x 3 gives (18 + 2) / 4 = 5 and x -3 gives (-18 - 2) / 4 = -5. Width and height are
  // converted separately and added to the converted origin.
  auto mx = [&](int v) { return (v * base.cx + (v >= 0 ? 2 : -2)) / 4; };
  auto my = [&](int v) { return (v * base.cy + (v >= 0 ? 4 : -4)) / 8; };
  int l = mx(x), t = my(y);
  return {l, t, l + mx(cx), t + my(cy)};
}

bool Dialog::Create(Hwnd parent, bool child, platform::Rect child_rect) {
  ended_ = false;
  platform::Rect r = child_rect;
  if (!child) r = ScreenPlace();
  platform::CreateWindowParams p;
  p.class_name = tmpl_.window_class;
  p.title = tmpl_.title;
  // Only the template's low 16 style bits are copied; whether the window is a child or a popup
  // comes from the child argument.
  p.style = (child ? platform::WS_CHILD : platform::WS_POPUP) | (tmpl_.style & 0xFFFF);
  p.x = r.left;
  p.y = r.top;
  p.width = r.width();
  p.height = r.height();
  p.parent = parent;
  if (!CreateEx(p)) return false;
  // An unknown class or a window with no Control destroys the half-built dialog.
  if (!CreateControls()) {
    Destroy();
    return false;
  }
  ui().AddInputPanelListener(hwnd());
  if (!child && !(tmpl_.style & DS_CENTER)) ui().AddTitleOk(hwnd());
  bool focus_first = OnInitDialog();
  if (hwnd() == 0) return false;  // ended during its initialisation
  if (!child) {
    ws().ShowWindow(hwnd(), platform::SW_SHOW);
    ws().SetActiveWindow(hwnd());
    // The first tab stop gets the focus only when OnInitDialog asked for it and either nothing or
    // a window unknown to the Ui holds the focus. A focus that OnInitDialog set on a known control
    // is kept.
    if (focus_first && ws().GetFocus() == 0)
      NextTabStop(false);
    else if (focus_first && ui().FromHandle(ws().GetFocus()) == nullptr)
      NextTabStop(false);
  }
  return true;
}

platform::Rect Dialog::ScreenPlace() {
  platform::Rect work = ui().WorkArea();
  if (tmpl_.style & DS_CENTER) {
    platform::Rect size = MapDialogRect(0, 0, tmpl_.cx, tmpl_.cy);
    // The size is capped at the work area and then centred. With a work area from (0, 26) to (240,
    // 294) and a 300 by 100 pixel dialog, w is 240, x is 0 and y is 26 + 84 = 110.
    int w = std::min(size.width(), work.width()), h = std::min(size.height(), work.height());
    int x = work.left + (work.width() - w) / 2, y = work.top + (work.height() - h) / 2;
    return {x, y, x + w, y + h};
  }
  // A full-screen dialog ends at its menu bar, or where the input panel begins.
  int bottom = work.bottom - (menu_bar() != nullptr ? ui().MenuBarHeight() : 0);
  if (ui().input_panel_up())
    bottom = ui().screen().height - ui().MenuBarHeight() - ui().InputPanelHeight();
  // max keeps the rectangle from inverting when the input panel starts above the work area's top.
  return {work.left, work.top, work.right, std::max(work.top, bottom)};
}

void Dialog::FitToScreen() {
  if (hwnd() == 0) return;
  platform::Rect want = ScreenPlace();
  if (ScreenRect() != want) Move(want);
}

bool Dialog::CreateControls() {
  Hwnd previous = 0;
  std::vector<Hwnd> group_boxes;
  for (const ControlTemplate& c : tmpl_.controls) {
    // An empty canonical name means the class is unknown, and that aborts the whole dialog.
    std::string_view cls = CanonicalClassName(c.class_name);
    if (cls.empty()) {
      std::fprintf(stderr, "dialog %d: unknown control class \"%s\"\n", tmpl_.id,
                   c.class_name.c_str());
      return false;
    }
    platform::Rect r = MapDialogRect(c.x, c.y, c.cx, c.cy);
    platform::CreateWindowParams p;
    p.class_name = std::string(cls);
    p.title = c.text;
    p.style = c.style | platform::WS_CHILD | (c.hidden ? 0 : platform::WS_VISIBLE);
    p.x = r.left;
    p.y = r.top;
    p.width = r.width();
    p.height = r.height();
    p.parent = hwnd();
    Hwnd h = ws().CreateWindow(p);
    Control* control = ControlFromHandle(ui(), h);
    if (control == nullptr) return false;
    control->set_id(c.id);
    // A control whose NaturalHeight differs from the template keeps its template top and takes its
    // own height.
    if (int h2 = control->NaturalHeight(r.height()); h2 != r.height()) {
      control->Move({r.left, r.top, r.right, r.top + h2});
    }
    // Tab order is template order; group boxes lie under the controls they frame.
    ws().SetWindowPos(h, platform::HWND_BOTTOM, 0, 0, 0, 0,
                      platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE);
    if (cls == kButtonClass && (c.style & BS_TYPEMASK) == BS_GROUPBOX) group_boxes.push_back(h);
    controls_.push_back(h);
    // Each control is given the handle of the control made just before it, or 0 for the first.
    control->OnAddedToDialog(previous);
    previous = h;
  }
  // Group boxes are sent to the bottom again after all controls exist, so each lies under every
  // control, not only under those made before it.
  for (Hwnd g : group_boxes) {
    ws().SetWindowPos(g, platform::HWND_BOTTOM, 0, 0, 0, 0,
                      platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE);
  }
  return true;
}

void Dialog::AdoptControl(Hwnd hwnd, int id) {
  // The id is set only on a handle known as a Control, but the handle joins the tab order either
  // way; GetDlgItem and NextTabStop skip handles with no Control.
  if (Control* c = ControlFromHandle(ui(), hwnd)) c->set_id(id);
  controls_.push_back(hwnd);
}

void Dialog::SetScrollInfo(const ScrollInfo& info) {
  if (hwnd() == 0) return;
  if (scroll_bar_ == nullptr || scroll_bar_->hwnd() == 0) {
    // Without WS_VSCROLL no bar is made and the call does nothing.
    if (!(style() & platform::WS_VSCROLL)) return;
    platform::CreateWindowParams p;
    p.class_name = kScrollBarClass;
    p.style = platform::WS_CHILD;
    p.parent = hwnd();
    scroll_bar_ = dynamic_cast<ScrollBar*>(ui().FromHandle(ws().CreateWindow(p)));
    if (scroll_bar_ == nullptr) return;
    PlaceScrollBar();
  }
  scroll_bar_->SetInfo(info);
  bool show = (style() & platform::WS_VSCROLL) && scroll_bar_->HasRange();
  if (show != scroll_bar_->visible()) scroll_bar_->Show(show);
}

ScrollInfo Dialog::scroll_info() const {
  return scroll_bar_ != nullptr && scroll_bar_->hwnd() != 0 ? scroll_bar_->info() : ScrollInfo{};
}

bool Dialog::scroll_bar_shown() const {
  return scroll_bar_ != nullptr && scroll_bar_->hwnd() != 0 && scroll_bar_->visible();
}

void Dialog::PlaceScrollBar() {
  if (scroll_bar_ == nullptr || scroll_bar_->hwnd() == 0) return;
  platform::Rect c = ClientRect();
  int w = scroll_bar_->Width();
  // The bar spans the client height at the right edge and is raised to the top, so children moved
  // by ScrollChildren pass under it.
  scroll_bar_->Move({c.right - w, 0, c.right, c.height()});
  ws().SetWindowPos(scroll_bar_->hwnd(), platform::HWND_TOP, 0, 0, 0, 0,
                    platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE);
}

void Dialog::ScrollChildren(int dy) {
  if (dy == 0 || hwnd() == 0) return;
  Hwnd bar = scroll_bar_ != nullptr ? scroll_bar_->hwnd() : 0;
  for (Hwnd c = ws().GetWindow(hwnd(), platform::GW_CHILD); c != 0;
       c = ws().GetWindow(c, platform::GW_HWNDNEXT)) {
    if (c == bar) continue;
    platform::Rect r = ws().GetWindowRect(c);
    // GetWindowRect is in screen coordinates, so each child's corner is converted to client
    // coordinates before shifting by dy.
    platform::Point o = ws().ScreenToClient(hwnd(), {r.left, r.top});
    ws().MoveWindow(c, o.x, o.y + dy, r.width(), r.height(), true);
  }
  Invalidate();
}

Control* Dialog::GetDlgItem(int id) const {
  for (Hwnd h : controls_) {
    Control* c = ControlFromHandle(ui(), h);
    if (c != nullptr && c->id() == id) return c;
  }
  return nullptr;
}

bool Dialog::UpdateData(bool save) {
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  exchange_failed_ = dx.failed();
  if (!dx.failed()) return true;
  // The failed id may name no control, for example after a page's own Fail. The message then still
  // shows, but no control gets the focus.
  Control* c = GetDlgItem(dx.failed_id());
  Hwnd offending = c ? c->hwnd() : 0;
  OnExchangeFailed(offending);
  MessageBox(ui(), hwnd(), dx.message(), "", MB_OK | MB_ICONEXCLAMATION);
  if (offending != 0) GotoControl(offending);
  return false;
}

void Dialog::GotoControl(Hwnd control) {
  ui().SetFocus(control);
  // An edit also gets all its text selected, so typing replaces the rejected value.
  if (auto* e = dynamic_cast<Edit*>(ControlFromHandle(ui(), control))) e->SetSel(0, -1);
}

void Dialog::NextTabStop(bool backwards) {
  std::vector<Hwnd> stops;
  for (Hwnd h : controls_) {
    Control* c = ControlFromHandle(ui(), h);
    if (c && c->enabled() && c->visible() && c->WantsFocus() &&
        (c->style() & platform::WS_TABSTOP)) {
      stops.push_back(h);
    }
  }
  if (stops.empty()) return;
  Hwnd focus = ws().GetFocus();
  auto it = std::find(stops.begin(), stops.end(), focus);
  size_t i;
  // If the focus is on no stop, forward goes to the first stop and backward to the last. Otherwise
  // the index wraps: with 3 stops, forward from 2 gives (2 + 1) % 3 = 0 and backward from 0 gives
  // (0 + 3 - 1) % 3 = 2.
  if (it == stops.end()) {
    i = backwards ? stops.size() - 1 : 0;
  } else {
    size_t at = static_cast<size_t>(it - stops.begin());
    i = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  GotoControl(stops[i]);
}

platform::Status Dialog::AutomationAction(std::string_view verb, std::string_view arg) {
  if (verb == "page") return platform::Status::InvalidArgument("a dialog has no pages");
  return ModalWindow::AutomationAction(verb, arg);
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::OnCommand(int, uint16_t, Hwnd) { return false; }

bool Dialog::OnNotify(int, NotifyHeader*, LResult*) { return false; }

void Dialog::Paint(gfx::DeviceContext& dc) { dc.FillRect(ToGfx(ClientRect()), colors::kWindow); }

platform::Rect Dialog::VisibleClientRect() {
  platform::Rect r = ClientRect();
  if (!ui().input_panel_up()) return r;
  platform::ScreenInfo s = ui().screen();
  // The panel's screen top minus the client origin gives the cut in client coordinates. With a
  // 320-pixel screen, a 26-pixel menu bar, an 80-pixel panel and the client at screen y 26,
  // sip_top is 214 and the bottom becomes 188.
  int sip_top = s.height - ui().MenuBarHeight() - ui().InputPanelHeight();
  platform::Point o = ws().ClientToScreen(hwnd(), {0, 0});
  r.bottom = std::max(r.top, std::min(r.bottom, sip_top - o.y));
  return r;
}

LResult Dialog::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case platform::WM_COMMAND: {
      int id = CommandId(wparam);
      uint16_t code = CommandCode(wparam);
      // OnCommand sees every command first. Only unhandled IDOK or IDCANCEL with notification code
      // 0 reach OnOK or OnCancel.
      if (OnCommand(id, code, static_cast<Hwnd>(lparam))) return 0;
      if (id == IDOK && code == 0) OnOK();
      if (id == IDCANCEL && code == 0) OnCancel();
      return 0;
    }
    case platform::WM_NOTIFY: {
      LResult result = 0;
      // The bool from OnNotify is ignored; the message returns whatever was put in result, 0 by
      // default.
      OnNotify(static_cast<int>(wparam), reinterpret_cast<NotifyHeader*>(lparam), &result);
      return result;
    }
    case platform::WM_CLOSE:
      OnCancel();
      return 0;
    case platform::WM_KEYDOWN:
      switch (wparam) {
        case platform::VK_TAB:
        case platform::VK_DOWN:
          NextTabStop(false);
          return 0;
        case platform::VK_UP:
          NextTabStop(true);
          return 0;
        case platform::VK_RETURN:
          // Enter and Escape are sent as commands rather than calling OnOK or OnCancel, so an
          // OnCommand override sees them as it sees the buttons' commands.
          Send(platform::WM_COMMAND, MakeCommand(IDOK, 0), 0);
          return 0;
        case platform::VK_ESCAPE:
          Send(platform::WM_COMMAND, MakeCommand(IDCANCEL, 0), 0);
          return 0;
        default:
          return 0;
      }
    case platform::WM_SETTINGCHANGE:
      // The input panel came or went, or the screen turned: a top-level dialog takes its place
      // on the screen anew (its WM_SIZE lays the content out).
      if (wparam != SPI_SETCURRENTIM && !(style() & platform::WS_CHILD)) FitToScreen();
      return 0;
    case platform::WM_COPYDATA:
      if (IsAutomationRequest(lparam)) return ServeAutomationRequest(ui(), hwnd(), wparam, lparam);
      return 0;
    case platform::WM_SIZE:
      PlaceScrollBar();
      return 0;
    default:
      return Window::WindowProc(msg, wparam, lparam);
  }
}

}  // namespace ui
