/*
 * Edits the taskbar icon bars, one page per bar, in a sheet that owns the pages. Each page reads
 * its bar from the product settings key when its dialog is set up. It runs the bar through
 * ApplyBarTypeRules, which may change the bar and decides which controls are enabled, and shows
 * the result through ShowControls. Changing the type or the unit reruns the rules on the edited
 * values. Only OnOK writes the bar back and flushes the key, and only when every field passes the
 * data exchange.
 */
#include "app/options/customize_icon.h"

#include "app/options/option_templates.h"
#include "app/options/options_sheet.h"
#include "common/settings.h"
#include "devicesupport/dialog_styling.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/menu_bar.h"

namespace options {
namespace {

constexpr int kTitleStripHeight = 23;
// The list index is stored straight into bar_.type, so this order has to match the numbering of
// the kBar type constants that ApplyBarTypeRules switches on.
const char* const kTypeItems[] = {"Speed", "Session Traffic", "Day Traffic", "Month Traffic",
                                  "Battery"};
// Only item 0 ever changes: ShowControls replaces it with the translated first unit item of the
// bar's type, so MB and KB stay at indices 1 and 2.
const char* const kUnitItems[] = {"%inclusive", "MB", "KB"};

// Fills the first %d of the translated caption with the bar's number counted from one, so index 0
// gives "Icon Bar 1" in English; a translation without %d is used unchanged.
std::string CaptionOf(const OptionsContext& context, int bar_index) {
  std::string caption = context.app.Translate("Icon Bar %d");
  const size_t at = caption.find("%d");
  if (at != std::string::npos) caption.replace(at, 2, std::to_string(bar_index + 1));
  return caption;
}

}  // namespace

// Example: a Speed bar saved with unit 2 comes back with unit 0 and its reset flag cleared. Its
// value box is enabled, its unit list and check box are disabled, and "Kbit/sec" becomes the first
// unit item. Unknown types take the Battery rules.
BarControls ApplyBarTypeRules(common::IconBarSettings& bar) {
  BarControls c;
  switch (bar.type) {
    case common::kBarSpeed:
      bar.data_unit = 0;
      bar.reset_when_full = 0;
      c = {true, false, false, "Kbit/sec"};
      break;
    case common::kBarSessionTraffic:
      if (bar.data_unit == common::kBarUnitNone) bar.data_unit = 0;
      // With unit 0 the full value is pinned to 100, which the disabled value box then only shows.
      if (bar.data_unit == 0) bar.full_row_value = 100.0;
      c = {true, true, true, "Block"};
      ApplyBarUnitRule(bar, c);
      break;
    case common::kBarDayTraffic:
    case common::kBarMonthTraffic:
      if (bar.data_unit == common::kBarUnitNone) bar.data_unit = 0;
      c = {true, true, true, "%inclusive"};
      break;
    case common::kBarBattery:
    default:
      bar.data_unit = 0;
      bar.full_row_value = 100.0;
      bar.reset_when_full = 0;
      c = {false, false, false, "%"};
      break;
  }
  return c;
}

// Leaves every other type alone and touches only the value box and check box, so callers can pass
// in the enable states already on screen.
void ApplyBarUnitRule(common::IconBarSettings& bar, BarControls& controls) {
  if (bar.type != common::kBarSessionTraffic) return;
  const bool blocks = bar.data_unit == 0;
  controls.full_enabled = !blocks;
  controls.reset_enabled = !blocks;
  if (blocks) bar.reset_when_full = 1;
}

// --- The page ---

CCustomizeIconPage::CCustomizeIconPage(const OptionsContext& context, int bar_index)
    : appui::CMyPropertyPage(context.app, IconBarTemplate(), CaptionOf(context, bar_index),
                             /*scrollable=*/true, /*wants_input_panel=*/true),
      context_(context),
      bar_index_(bar_index) {
  // The caption is translated already; an empty translation of the number would lose it.
  RaiseInputPanelFor(kBarFull);
}

// The lists are filled before anything selects an index in them; a missing settings value reaches
// ParseIconBar as null.
bool CCustomizeIconPage::OnInitDialog() {
  if (auto* types = Item<ui::ComboBox>(kBarType)) {
    for (const char* t : kTypeItems) types->AddString(t);
  }
  if (auto* units = Item<ui::ComboBox>(kBarUnit)) {
    for (const char* u : kUnitItems) units->AddString(u);
  }
  {
    common::SettingsKey base = common::ProductKey(context_.registry);
    const std::optional<std::string> text = base.TryReadText(common::IconBarValueName(bar_index_));
    bar_ = common::ParseIconBar(bar_index_, text ? &*text : nullptr);
  }
  appui::CMyPropertyPage::OnInitDialog();
  // The rules may change bar_ (a Speed bar's unit, for one); the change is shown now but stored
  // only by OnOK.
  BarControls controls = ApplyBarTypeRules(bar_);
  ShowControls(controls);
  return true;
}

// The unit list is rebuilt before UpdateData(false), so bar_.data_unit is selected in the finished
// list; the enable states are set last.
void CCustomizeIconPage::ShowControls(const BarControls& controls) {
  if (auto* units = Item<ui::ComboBox>(kBarUnit)) {
    units->DeleteString(0);
    units->InsertString(0, app().Translate(controls.first_unit_item));
  }
  UpdateData(false);
  if (ui::Control* c = GetDlgItem(kBarFull)) c->Enable(controls.full_enabled);
  if (ui::Control* c = GetDlgItem(kBarUnit)) c->Enable(controls.unit_enabled);
  if (ui::Control* c = GetDlgItem(kBarReset)) c->Enable(controls.reset_enabled);
}

void CCustomizeIconPage::DoDataExchange(ui::DataExchange& dx) {
  dx.ComboIndex(kBarType, bar_.type);
  dx.ComboIndex(kBarUnit, bar_.data_unit);
  // A value outside 1..100000 fails the exchange, which stops OnOK from saving.
  dx.Number(kBarFull, bar_.full_row_value, 1, 100000);
  dx.Check(kBarReset, bar_.reset_when_full);
}

bool CCustomizeIconPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kBarType && code == ui::CBN_SELCHANGE) {
    UpdateData(true);
    // The type counts even when the value above it failed its check.
    if (auto* types = Item<ui::ComboBox>(kBarType)) bar_.type = types->selection();
    ShowControls(ApplyBarTypeRules(bar_));
    return true;
  }
  // Starts from the enable states now on screen, so for any type but Session Traffic nothing
  // changes. Example: a Session Traffic bar switched from MB to Block gets its reset flag set,
  // UpdateData(false) shows that check, and the value box and check box are disabled.
  if (id == kBarUnit && code == ui::CBN_SELCHANGE) {
    UpdateData(true);
    if (auto* units = Item<ui::ComboBox>(kBarUnit)) bar_.data_unit = units->selection();
    BarControls controls;
    controls.unit_enabled = GetDlgItem(kBarUnit)->enabled();
    controls.full_enabled = GetDlgItem(kBarFull)->enabled();
    controls.reset_enabled = GetDlgItem(kBarReset)->enabled();
    ApplyBarUnitRule(bar_, controls);
    UpdateData(false);
    GetDlgItem(kBarFull)->Enable(controls.full_enabled);
    GetDlgItem(kBarReset)->Enable(controls.reset_enabled);
    return true;
  }
  return appui::CMyPropertyPage::OnCommand(id, code, from);
}

void CCustomizeIconPage::OnOK() {
  // On a failed check nothing is written and the base OnOK is not reached.
  if (!UpdateData(true)) return;
  common::SettingsKey base = common::ProductKey(context_.registry);
  base.WriteText(common::IconBarValueName(bar_index_), common::FormatIconBar(bar_));
  base.Flush();
  appui::CMyPropertyPage::OnOK();
}

void CCustomizeIconPage::Paint(gfx::DeviceContext& dc) {
  appui::CMyPropertyPage::Paint(dc);
  // Drawn after the base paint so it sits on top, and shifted by the negative scroll offset so it
  // moves with the scrolled content.
  devicesupport::DrawTitleStrip(dc, app().Translate("Customize Icon"), kTitleStripHeight,
                                -scroll_offset(),
                                {ui().dpi(), ClientRect().width(), ui::colors::kWindow});
}

ui::LResult CCustomizeIconPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  // Help is reported as handled even when no help callback is set.
  if (msg == ui::WM_HELP) {
    if (context_.show_help) context_.show_help("icon_customize");
    return 1;
  }
  return appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
}

// --- The sheet ---

CCustomizeIconSheet::CCustomizeIconSheet(const OptionsContext& context)
    : ui::PropertySheet(context.app.ui(), std::string()), context_(context) {
  // The pages stay owned by pages_; AddPage only receives raw pointers, one per bar.
  for (int i = 0; i < common::kIconBarCount; ++i) {
    pages_[i] = std::make_unique<CCustomizeIconPage>(context, i);
    AddPage(pages_[i].get());
  }
}

// The window is destroyed here, in the body, while pages_ still holds the pages, because members
// are destroyed only after the body runs.
CCustomizeIconSheet::~CCustomizeIconSheet() { Destroy(); }

bool CCustomizeIconSheet::OnInitDialog() {
  if (ui::MenuBar* bar = ui::MenuBar::Create(ui(), *this)) {
    bar->AddButton(context_.app.Translate("Cancel"), ui::IDCANCEL);
  }
  return true;
}

ui::LResult CCustomizeIconSheet::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (msg == ui::WM_HELP) {
    if (context_.show_help) context_.show_help("icon_customize");
    return 1;
  }
  return ui::PropertySheet::WindowProc(msg, wparam, lparam);
}

}  // namespace options
