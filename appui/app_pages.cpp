/*
 * Gives the application's pages and dialogs one shared set-up. AppUi translates window texts and
 * combo box items through an optional table, and restyles each direct child with a font, a height
 * limit and an even top edge. CLocalizedPropertyPage and CMyDialog run TranslateDialog, then
 * ApplyStyling, then UpdateData(false) from OnInitDialog. PageScroller derives a vertical range
 * from the lowest child and moves the children by the difference between the old and new offset.
 * Pages apply the computed position at once, while CMyDialog posts it to itself as a WM_VSCROLL.
 * Registered edit IDs raise and lower the input panel on their focus notifications.
 */
#include "appui/app_pages.h"

#include <algorithm>
#include <climits>

#include "platform/core/text.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/combo_box.h"

namespace appui {

using ui::Hwnd;

namespace {

// Visits direct children only: the first child, then each next sibling, until handle 0. The next
// sibling is fetched from c after f returns, so c must still exist by then.
template <typename F>
void ForEachChild(platform::WindowSystem& ws, Hwnd parent, F f) {
  for (Hwnd c = ws.GetWindow(parent, platform::GW_CHILD); c != 0;
       c = ws.GetWindow(c, platform::GW_HWNDNEXT)) {
    f(c);
  }
}

// Moves a child to a new rectangle given in screen coordinates.
void MoveOnScreen(platform::WindowSystem& ws, Hwnd hwnd, const platform::Rect& r) {
  // The top-left corner is converted from screen coordinates to the parent's client coordinates,
  // which MoveWindow takes. A window without a parent keeps screen coordinates. Width and height
  // carry over unchanged.
  platform::Point o{r.left, r.top};
  if (Hwnd parent = ws.GetParent(hwnd)) o = ws.ScreenToClient(parent, o);
  ws.MoveWindow(hwnd, o.x, o.y, r.width(), r.height(), true);
}

// Both ApplyStyling and ComputeRange skip children of these two classes.
bool IsFrameworkInternal(std::string_view cls) {
  return cls == ui::kScrollBarClass || cls == ui::kSipPrefClass;
}

}  // namespace

// --- Translation and styling ---

std::string AppUi::Translate(std::string_view text) const {
  // Empty text is never looked up, and an empty table entry counts as missing. With no table,
  // every text comes back as given.
  if (table_ != nullptr && !text.empty()) {
    const std::string* t = table_->Find(text);
    if (t != nullptr && !t->empty()) return *t;
  }
  return std::string(text);
}

void AppUi::TranslateDialog(ui::Window& dialog) const {
  platform::WindowSystem& ws = ui_.ws();
  auto translate_text = [&](Hwnd h) {
    std::string text = ws.GetWindowText(h);
    if (text.size() > 4095) text.resize(4095);  // what the platform's buffer holds
    std::string t = Translate(text);
    // An unchanged text is not written back.
    if (t == text) return;
    // A handle the framework wraps is set through its ui::Window object; a bare handle is set
    // through the window system.
    if (ui::Window* w = ui_.FromHandle(h))
      w->SetText(t);
    else
      ws.SetWindowText(h, t);
  };
  translate_text(dialog.hwnd());
  ForEachChild(ws, dialog.hwnd(), [&](Hwnd c) {
    translate_text(c);
    // Only combo boxes (class name compared without case) that the framework wraps as ui::ComboBox
    // have their items translated.
    if (!platform::EqualsIgnoreCase(ws.GetClassName(c), ui::kComboBoxClass)) return;
    auto* combo = dynamic_cast<ui::ComboBox*>(ui_.FromHandle(c));
    if (combo == nullptr) return;
    // The selection is read before any item is deleted and reinserted, then restored by index. For
    // example, selection 2 stays 2 even when item 2's text changed.
    int selection = combo->selection();
    for (int i = 0; i < combo->count(); ++i) {
      std::string item;
      if (!combo->ItemTextAt(i, &item)) continue;  // an item that cannot be read stays
      std::string t = Translate(item);
      if (t == item) continue;
      // The data is saved first and the new text is inserted at the same index, so indices and
      // item data stay as they were.
      intptr_t data = combo->ItemData(i);
      combo->DeleteString(i);
      combo->InsertString(i, t, data);
    }
    combo->SetSelection(selection);
  });
}

void AppUi::ApplyStyling(ui::Window& dialog) {
  platform::WindowSystem& ws = ui_.ws();
  gfx::Dpi dpi = ui_.dpi();
  ForEachChild(ws, dialog.hwnd(), [&](Hwnd c) {
    std::string cls = ws.GetClassName(c);
    if (IsFrameworkInternal(cls)) return;
    // Styling is chosen from the class name together with the style bits. A font is set only on
    // wrapped children, and only when the chosen font object exists.
    devicesupport::ControlStyling s = devicesupport::StylingFor(cls, ws.GetWindowStyle(c));
    if (s.font != devicesupport::ControlFont::kNone) {
      auto font = s.font == devicesupport::ControlFont::kBold ? fonts_.Bold() : fonts_.Normal();
      if (ui::Window* w = ui_.FromHandle(c); w != nullptr && font) w->SetFont(font);
    }
    // Height and top are changed on a copy of the screen rectangle. The window moves only if the
    // copy differs, so a control that is already right is left alone.
    platform::Rect r = ws.GetWindowRect(c);
    platform::Rect want = r;
    if (s.height_limit > 0) {
      want.bottom = want.top + devicesupport::AdjustedHeight(r.height(), s.height_limit, dpi);
    }
    if (s.even_top_edge) {
      // The top moves to EvenTop(r.top) and the adjusted height is kept, so the bottom shifts by
      // the same amount.
      int top = devicesupport::EvenTop(r.top);
      want = {want.left, top, want.right, top + want.height()};
    }
    if (want != r) MoveOnScreen(ws, c, want);
  });
}

// --- Sheets and pages ---

ui::LResult CMyPropertySheet::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  // Only the current-input-method setting change is swallowed, with result 0; every other setting
  // change reaches the sheet.
  if (msg == platform::WM_SETTINGCHANGE && wparam == ui::SPI_SETCURRENTIM) return 0;
  return ui::PropertySheet::WindowProc(msg, wparam, lparam);
}

// An empty caption falls back to the template's title, and either one goes through Translate.
CLocalizedPropertyPage::CLocalizedPropertyPage(AppUi& app, const ui::DialogTemplate& tmpl,
                                               std::string_view caption)
    : ui::PropertyPage(app.ui(), tmpl, app.Translate(caption.empty() ? tmpl.title : caption)),
      app_(app) {}

bool CLocalizedPropertyPage::OnInitDialog() {
  app_.TranslateDialog(*this);
  app_.ApplyStyling(*this);
  UpdateData(false);
  return true;
}

// --- Scrolling ---

int PageScroller::ComputeRange() {
  platform::WindowSystem& ws = dialog_.ws();
  platform::Rect page = dialog_.ScreenRect();
  // INT_MIN means no counted child was found. The scroll info then stays default and position 0 is
  // returned.
  int lowest = INT_MIN;
  ForEachChild(ws, dialog_.hwnd(), [&](Hwnd c) {
    std::string cls = ws.GetClassName(c);
    if (IsFrameworkInternal(cls)) return;
    if (edits_only_ && !platform::EqualsIgnoreCase(cls, "Edit") &&
        !platform::EqualsIgnoreCase(cls, "CAPEDIT")) {
      return;
    }
    // Children sit where they are now, already shifted up by offset_. Adding offset_ back gives
    // their unscrolled bottom.
    lowest = std::max(lowest, ws.GetWindowRect(c).bottom);
  });
  ui::ScrollInfo info;
  int pos = 0;
  // Scrolling is set up only when the unscrolled lowest bottom lies below the page's bottom edge.
  // Example: page top 100, bottom 400, offset_ 0, lowest 520, ScaleY(4)=4. Then max = 4+0+520-100
  // = 424 and page = 300, so ScrollTo reaches at most 124.
  if (lowest != INT_MIN && page.bottom < offset_ + lowest) {
    info.max = dialog_.ui().ScaleY(4) + offset_ + lowest - page.top;
    info.page = page.height();
    // The focused control stays in view.
    Hwnd focus = ws.GetFocus();
    if (focus != 0 && ws.GetParent(focus) == dialog_.hwnd()) {
      // This is how far to scroll for a focused direct child to show. Example: focus bottom 450,
      // offset_ 0, page bottom 400 gives 50; a focus already above the bottom edge gives 0.
      pos = std::max(0, offset_ + ws.GetWindowRect(focus).bottom - page.bottom);
    }
    info.pos = pos;
  }
  // Runs even when no scrolling is needed, so the previous range is replaced by a default
  // ScrollInfo.
  dialog_.SetScrollInfo(info);
  return pos;
}

void PageScroller::OnScroll(ui::WParam wparam) {
  // The low word holds the scroll code and the high word the thumb position, so track positions
  // are limited to 0..65535.
  int code = static_cast<int>(wparam & 0xFFFF);
  int track = static_cast<int>((wparam >> 16) & 0xFFFF);
  if (std::optional<int> pos = PositionFor(code, track)) ScrollTo(*pos);
}

// Results may lie outside the range; ScrollTo clamps them. For example, SB_BOTTOM's info.max comes
// down to max - page.
std::optional<int> PageScroller::PositionFor(int code, int track_pos) const {
  ui::ScrollInfo info = dialog_.scroll_info();
  int line = dialog_.ui().ScaleY(8);
  switch (code) {
    case ui::SB_LINEUP:
      return offset_ - line;
    case ui::SB_LINEDOWN:
      return offset_ + line;
    case ui::SB_PAGEUP:
      return offset_ - info.page;
    case ui::SB_PAGEDOWN:
      return offset_ + info.page;
    case ui::SB_THUMBTRACK:
      return track_pos;
    case ui::SB_TOP:
      return info.min;
    case ui::SB_BOTTOM:
      return info.max;
    default:
      return std::nullopt;  // the end of a drag is not acted on
  }
}

void PageScroller::ScrollTo(int pos) {
  ui::ScrollInfo info = dialog_.scroll_info();
  // Clamps to [min, max - page]. The std::max keeps the upper bound no lower than min, which
  // std::clamp requires, so a page taller than the range always lands on min. Example: min 0, max
  // 424, page 300 turns 500 into 124.
  pos = std::clamp(pos, info.min, std::max(info.min, info.max - info.page));
  // Redraw is off while the children move, and the single Invalidate at the end repaints once.
  dialog_.Send(ui::WM_SETREDRAW, 0);
  // Going from offset 0 to 50 moves every child by -50, which is up the screen.
  dialog_.ScrollChildren(offset_ - pos);
  offset_ = pos;
  dialog_.Send(ui::WM_SETREDRAW, 1);
  info.pos = pos;
  dialog_.SetScrollInfo(info);
  dialog_.Invalidate();
}

// --- The pages' base ---

CMyPropertyPage::CMyPropertyPage(AppUi& app, const ui::DialogTemplate& tmpl,
                                 std::string_view caption, bool scrollable, bool wants_input_panel)
    : CLocalizedPropertyPage(app, tmpl, caption),
      scrollable_(scrollable),
      wants_input_panel_(wants_input_panel) {}

namespace {
void MakeSipPref(ui::Ui& ui, Hwnd parent) {
  // An invisible child that makes the input panel follow the focus of edits.
  platform::CreateWindowParams p;
  p.class_name = ui::kSipPrefClass;
  p.style = platform::WS_CHILD;
  p.parent = parent;
  ui.ws().CreateWindow(p);
}
}  // namespace

// Base initialisation comes first, so the range is measured from the final, styled positions.
// offset_ is set to 0 because the children have not been scrolled yet.
bool CMyPropertyPage::OnInitDialog() {
  CLocalizedPropertyPage::OnInitDialog();
  if (wants_input_panel_) MakeSipPref(ui(), hwnd());
  if (scrollable_) {
    set_style(style() | platform::WS_VSCROLL);
    scroller_.set_offset(0);
    UpdateScrollRange();
  }
  return true;
}

// Pages apply the computed position at once; CMyDialog posts it instead.
void CMyPropertyPage::UpdateScrollRange() { scroller_.ScrollTo(scroller_.ComputeRange()); }

// The input panel is lowered both before and after the base activation, so the page starts with it
// down whatever the base does in between.
bool CMyPropertyPage::OnSetActive() {
  ui().SetInputPanel(false);
  bool ok = CLocalizedPropertyPage::OnSetActive();
  ui().SetInputPanel(false);
  if (scrollable_) {
    scroller_.set_offset(0);
    UpdateScrollRange();
  }
  return ok;
}

// On success this sends SB_THUMBTRACK with a track position of 0 in the high word, which OnScroll
// turns into ScrollTo(0).
bool CMyPropertyPage::OnKillActive() {
  ui().SetInputPanel(false);
  bool ok = CLocalizedPropertyPage::OnKillActive();
  ui().SetInputPanel(false);
  // Leaving, the page goes back to its top (a page kept for its bad data stays where it is, so
  // the control in question stays in view).
  if (ok && scrollable_) Send(platform::WM_VSCROLL, ui::SB_THUMBTRACK, 0);
  return ok;
}

bool CMyPropertyPage::OnCommand(int id, uint16_t code, Hwnd from) {
  // Only edit IDs registered with RaiseInputPanelFor act. The notification reaches the base class
  // either way.
  if (sip_edits_.count(id)) {
    if (code == ui::EN_SETFOCUS) ui().SetInputPanel(true);
    if (code == ui::EN_KILLFOCUS) ui().SetInputPanel(false);
  }
  return CLocalizedPropertyPage::OnCommand(id, code, from);
}

ui::LResult CMyPropertyPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  switch (msg) {
    case platform::WM_SIZE: {
      // The base handles the resize first, so the range uses the new size. This step is skipped
      // while hwnd() is 0.
      ui::LResult r = CLocalizedPropertyPage::WindowProc(msg, wparam, lparam);
      if (scrollable_ && hwnd() != 0) UpdateScrollRange();
      return r;
    }
    case platform::WM_VSCROLL: {
      if (!scrollable_) {
        ui::LResult r = Default(msg, wparam, lparam);
        Invalidate();
        return r;
      }
      // Returns 0, so the base class never sees a scroll on a scrollable page.
      scroller_.OnScroll(wparam);
      return 0;
    }
    default:
      return CLocalizedPropertyPage::WindowProc(msg, wparam, lparam);
  }
}

// --- Plain dialogs ---

CMyDialog::CMyDialog(AppUi& app, const ui::DialogTemplate& tmpl, bool scrollable,
                     bool wants_input_panel)
    : ui::Dialog(app.ui(), tmpl),
      app_(app),
      scrollable_(scrollable),
      wants_input_panel_(wants_input_panel) {}

bool CMyDialog::OnInitDialog() {
  app_.TranslateDialog(*this);
  app_.ApplyStyling(*this);
  UpdateData(false);
  if (wants_input_panel_) MakeSipPref(ui(), hwnd());
  if (scrollable_) {
    set_style(style() | platform::WS_VSCROLL);
    scroller_.set_offset(0);
    UpdateScrollRange();
  }
  return true;
}

void CMyDialog::UpdateScrollRange() {
  // The new position arrives as a posted scroll, once the dialog has settled.
  int pos = scroller_.ComputeRange();
  // Packs pos into the high word with SB_THUMBTRACK in the low word, the form OnScroll unpacks;
  // for example, pos 50 gives (50<<16)|SB_THUMBTRACK. WindowProc later hands it to OnScroll, and
  // ScrollTo clamps it.
  ws().PostMessage(hwnd(), platform::WM_VSCROLL,
                   static_cast<ui::WParam>((uint32_t(pos) << 16) | ui::SB_THUMBTRACK), 0);
}

bool CMyDialog::OnCommand(int id, uint16_t code, Hwnd from) {
  if (sip_edits_.count(id)) {
    if (code == ui::EN_SETFOCUS) ui().SetInputPanel(true);
    if (code == ui::EN_KILLFOCUS) ui().SetInputPanel(false);
  }
  return ui::Dialog::OnCommand(id, code, from);
}

ui::LResult CMyDialog::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  switch (msg) {
    case platform::WM_SIZE: {
      ui::LResult r = ui::Dialog::WindowProc(msg, wparam, lparam);
      if (scrollable_ && hwnd() != 0) UpdateScrollRange();
      return r;
    }
    case platform::WM_VSCROLL: {
      if (!scrollable_) {
        ui::LResult r = Default(msg, wparam, lparam);
        Invalidate();
        return r;
      }
      scroller_.OnScroll(wparam);
      return 0;
    }
    default:
      return ui::Dialog::WindowProc(msg, wparam, lparam);
  }
}

}  // namespace appui
