/*
 * A property sheet: a full-width top-level window with a tab strip along its bottom and one page
 * shown above it at a time. Pages are added as pointers and get their windows only when first
 * shown. The sheet treats only created pages as live: OK applies each of them in order and stops
 * at the first that fails, and Cancel calls every one's OnCancel. Pages forward their OK and
 * Cancel commands to the sheet. The sheet resizes to the work area above the menu bar, and above
 * the input panel when that is up.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/automation.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/tab_control.h"

namespace ui {

PropertyPage::PropertyPage(Ui& ui, const DialogTemplate& tmpl, std::string caption)
    : Dialog(ui, tmpl), caption_(caption.empty() ? tmpl.title : std::move(caption)) {}

// Applying runs the page's own OK exchange and reports whether it failed. PressOk clears
// exchange_failed_ before each call.
bool PropertyPage::OnApply() {
  OnOK();
  return !exchange_failed();
}

void PropertyPage::OnExchangeFailed(Hwnd) {
  // A page that is not shown (OK checks every created page) is brought up before its message.
  if (sheet_ != nullptr && sheet_->active_page() != this) sheet_->ShowPage(sheet_->IndexOf(this));
}

LResult PropertyPage::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  // Enter, escape and the OK/Cancel commands of a page belong to its sheet.
  if (msg == platform::WM_COMMAND && CommandCode(wparam) == 0 &&
      (CommandId(wparam) == IDOK || CommandId(wparam) == IDCANCEL) && sheet_ != nullptr &&
      ui().FromHandle(static_cast<Hwnd>(lparam)) == nullptr) {
    return ws().SendMessage(sheet_->hwnd(), msg, wparam, lparam);
  }
  return Dialog::WindowProc(msg, wparam, lparam);
}

PropertySheet::PropertySheet(Ui& ui, std::string caption, int initial_page)
    : ModalWindow(ui), initial_(initial_page) {
  caption_ = std::move(caption);
}

PropertySheet::~PropertySheet() {
  if (hwnd() != 0) ui().RemoveInputPanelListener(hwnd());
}

void PropertySheet::AddPage(PropertyPage* page) {
  // Pages may be added before or after Create. Once the tabs exist, a tab is added at once; before
  // that, Create adds tabs for every page.
  page->sheet_ = this;
  pages_.push_back(page);
  if (tabs_ != nullptr) tabs_->AddTab(page->caption());
}

int PropertySheet::IndexOf(const PropertyPage* page) const {
  for (int i = 0; i < page_count(); ++i) {
    if (pages_[i] == page) return i;
  }
  return -1;
}

platform::Rect PropertySheet::PageRect() {
  platform::Rect c = ClientRect();
  // The tabs take a scaled 22-pixel strip at the bottom, and the page gets the rest, never below
  // zero. A 240x268 client at scale 1 gives pages 240x246.
  int tab_h = ui().ScaleY(22);
  return {0, 0, c.width(), std::max(0, c.height() - tab_h)};
}

void PropertySheet::Layout() {
  if (hwnd() == 0) return;
  platform::Rect work = ui().WorkArea();
  int bottom = work.bottom - ui().MenuBarHeight();
  if (ui().input_panel_up()) {
    // With the input panel up, the bottom is measured from the screen's bottom, above both the
    // menu bar and the panel.
    bottom = ui().screen().height - ui().MenuBarHeight() - ui().InputPanelHeight();
  }
  // std::max keeps the height from going negative when little room is left.
  platform::Rect want{work.left, work.top, work.right, std::max(work.top, bottom)};
  if (ScreenRect() != want) Move(want);
  platform::Rect pages = PageRect();
  platform::Rect c = ClientRect();
  if (tabs_ != nullptr) tabs_->Move({0, pages.bottom, c.width(), c.height()});
  for (PropertyPage* p : pages_) {
    if (p->hwnd() != 0 && p->RectInParent() != pages) p->Move(pages);
  }
}

bool PropertySheet::Create(Hwnd owner) {
  ended_ = false;
  platform::Rect work = ui().WorkArea();
  platform::CreateWindowParams p;
  p.class_name = kDialogClass;
  p.title = caption_;
  p.style = platform::WS_POPUP;
  p.x = work.left;
  p.y = work.top;
  p.width = work.width();
  p.height = work.height() - ui().MenuBarHeight();
  p.parent = owner;
  if (!CreateEx(p)) return false;
  platform::CreateWindowParams t;
  t.class_name = kTabClass;
  t.style = platform::WS_CHILD | platform::WS_VISIBLE;
  t.parent = hwnd();
  Hwnd th = ws().CreateWindow(t);
  tabs_ = dynamic_cast<TabControl*>(ui().FromHandle(th));
  if (tabs_ == nullptr) return false;
  tabs_->set_id(0x3020);
  for (PropertyPage* page : pages_) tabs_->AddTab(page->caption());
  Layout();
  ui().AddInputPanelListener(hwnd());
  ui().AddTitleOk(hwnd());
  // The starting page is clamped into range: asking for page 5 of 3 shows page 2.
  if (!pages_.empty()) ShowPage(std::clamp(initial_, 0, page_count() - 1));
  OnInitDialog();
  // OnInitDialog may end and destroy the sheet, in which case Create reports failure.
  if (hwnd() == 0) return false;
  ws().ShowWindow(hwnd(), platform::SW_SHOW);
  ws().SetActiveWindow(hwnd());
  // Focus moves into the page only when no window holds it.
  if (active_page() != nullptr && ws().GetFocus() == 0) active_page()->NextTabStop(false);
  return true;
}

void PropertySheet::DestroyAfterModal() {
  if (hwnd() != 0) ui().RemoveInputPanelListener(hwnd());
  for (PropertyPage* p : pages_) {
    if (p->hwnd() != 0) ui().RemoveInputPanelListener(p->hwnd());
  }
  Destroy();
  for (PropertyPage* p : pages_) p->Destroy();
}

bool PropertySheet::ShowPage(int index) {
  // Unlike SetActivePage, this does not ask the current page whether it may be left.
  if (index < 0 || index >= page_count() || hwnd() == 0) return false;
  PropertyPage* page = pages_[index];
  if (page->hwnd() == 0) {
    // Created when first shown.
    if (!page->Create(hwnd(), true, PageRect())) return false;
  }
  PropertyPage* old = active_page();
  active_ = index;
  if (tabs_ != nullptr) tabs_->SetSelection(index);
  page->OnSetActive();
  ws().ShowWindow(page->hwnd(), platform::SW_SHOW);
  // The old page is hidden only after the new one is shown.
  if (old != nullptr && old != page && old->hwnd() != 0) {
    ws().ShowWindow(old->hwnd(), platform::SW_HIDE);
  }
  Hwnd focus = ws().GetFocus();
  // The page's first tab stop gets focus unless focus is already on one of its direct children.
  if (focus == 0 || ws().GetParent(focus) != page->hwnd()) page->NextTabStop(false);
  return true;
}

bool PropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= page_count()) return false;
  if (index == active_) return true;
  if (active_page() != nullptr && !active_page()->OnKillActive()) return false;
  return ShowPage(index);
}

void PropertySheet::PressOk() {
  // The page shown must first agree to be left. After that, pages are applied in order, and the
  // first failure shows its page and keeps the sheet open.
  if (active_page() != nullptr && !active_page()->OnKillActive()) return;
  for (PropertyPage* p : pages_) {
    if (p->hwnd() == 0) continue;  // a page never shown is never saved
    p->exchange_failed_ = false;
    if (!p->OnApply()) {
      if (p != active_page()) ShowPage(IndexOf(p));
      return;
    }
  }
  EndDialog(IDOK);
}

void PropertySheet::PressCancel() {
  for (PropertyPage* p : pages_) {
    // Cancel never stops early: each created page gets OnCancel before the sheet ends.
    if (p->hwnd() != 0) p->OnCancel();
  }
  EndDialog(IDCANCEL);
}

// A hook for subclasses; returning true keeps the default OK/Cancel handling from running.
bool PropertySheet::OnCommand(int, uint16_t, Hwnd) { return false; }

LResult PropertySheet::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case platform::WM_COMMAND: {
      int id = CommandId(wparam);
      uint16_t code = CommandCode(wparam);
      if (OnCommand(id, code, static_cast<Hwnd>(lparam))) return 0;
      // Code 0 covers both a button click and a command from a key or the menu bar.
      if (id == IDOK && code == 0) PressOk();
      if (id == IDCANCEL && code == 0) PressCancel();
      return 0;
    }
    case platform::WM_NOTIFY: {
      auto* h = reinterpret_cast<NotifyHeader*>(lparam);
      if (tabs_ != nullptr && h->from == tabs_->hwnd()) {
        if (h->code == TCN_SELCHANGING) {
          // A nonzero answer keeps the tab strip from changing its selection.
          return (active_page() != nullptr && !active_page()->OnKillActive()) ? 1 : 0;
        }
        if (h->code == TCN_SELCHANGE) ShowPage(tabs_->selection());
      }
      return 0;
    }
    case platform::WM_CLOSE:
      PressCancel();
      return 0;
    case platform::WM_KEYDOWN:
      if (wparam == platform::VK_RETURN) PressOk();
      if (wparam == platform::VK_ESCAPE) PressCancel();
      return 0;
    case platform::WM_SETTINGCHANGE:
      // The input panel came or went, or the screen turned.
      if (wparam != SPI_SETCURRENTIM) Layout();
      return 0;
    case platform::WM_COPYDATA:
      if (IsAutomationRequest(lparam)) return ServeAutomationRequest(ui(), hwnd(), wparam, lparam);
      return 0;
    default:
      return Window::WindowProc(msg, wparam, lparam);
  }
}

platform::Status PropertySheet::AutomationAction(std::string_view verb, std::string_view arg) {
  if (verb == "page") {
    std::string a(arg);
    char* end = nullptr;
    long n = std::strtol(a.c_str(), &end, 10);
    // The argument must be an entire decimal number within range, so "" and "1x" are both refused;
    // with three pages, "3" gets "page must be 0 to 2".
    if (a.empty() || *end != '\0' || n < 0 || n >= page_count()) {
      return platform::Status::InvalidArgument("page must be 0 to " +
                                               std::to_string(page_count() - 1));
    }
    // As a tap on the tab: the page shown may refuse to be left (its message says why).
    if (tabs_ != nullptr && n != active_) tabs_->Choose(static_cast<int>(n));
    return platform::Status::Ok();
  }
  return ModalWindow::AutomationAction(verb, arg);
}

}  // namespace ui
