// The Connection, Day Warn, Month Warn, Icon and Pop-up pages.
#include <cstdlib>

#include "app/options/customize_icon.h"
#include "app/options/option_pages.h"
#include "common/messages.h"
#include "common/settings.h"
#include "devicesupport/device_identification.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/data_exchange.h"

namespace options {
namespace {

// The subkeys of this local-machine key are the names offered in the connection list.
constexpr char kConnectionsKey[] =
    "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
constexpr uint32_t kSliderVersion = 524;

}  // namespace

// --- Connection ---

COptionsConnectionPage::COptionsConnectionPage(COptionsSheet& sheet)
    : COptionsPage(sheet, ConnectionTemplate(), "Connection", /*scrollable=*/false) {}

bool COptionsConnectionPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  platform::Registry& registry = options().registry();
  auto* list = Item<ui::ComboBox>(kConnection);
  { common::SettingsKey key(registry, platform::RegRoot::kLocalMachine, kConnectionsKey); }
  auto names = registry.ListSubkeys(platform::RegRoot::kLocalMachine, kConnectionsKey);
  // When the key cannot be listed, the list stays empty, and any stored connection then shows as
  // not counted.
  if (names.ok()) {
    for (const std::string& name : *names) {
      if (!name.empty() && name.size() <= 260) list->AddString(name);
    }
  }
  common::SettingsKey profile = common::ActiveProfileKey(registry);
  // Without a stored entry, the page starts on "GPRS".
  connection_ = profile.ReadText(common::kConnectionEntryValue, "GPRS");
  // A stored connection that is not in the list cannot be counted: it shows as off.
  counting_ = list->FindExact(connection_) < 0 ? 0 : profile.ReadDword("countingenabled", 1) != 0;
  // Pushes connection_ and counting_ into the controls; the same exchange also sets the list's
  // enabled state.
  UpdateData(false);
  return true;
}

void COptionsConnectionPage::DoDataExchange(ui::DataExchange& dx) {
  dx.ComboText(kConnection, connection_);
  dx.Check(kCountingEnabled, counting_);
  // Runs on every exchange in both directions, so the list's enabling always follows the latest
  // counting_.
  EnableItem(kConnection, counting_ != 0);
}

bool COptionsConnectionPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kCountingEnabled && code == ui::BN_CLICKED) {
    // Reading the controls re-runs DoDataExchange, which is how the click enables or disables the
    // list.
    UpdateData(true);
    return true;
  }
  return COptionsPage::OnCommand(id, code, from);
}

void COptionsConnectionPage::OnOK() {
  // A failed validation returns without the base OnOK, so nothing from this page is written.
  if (!UpdateData(true)) return;
  common::SettingsKey profile = common::ActiveProfileKey(options().registry());
  profile.WriteText(common::kConnectionEntryValue, connection_);
  profile.WriteDword("countingenabled", counting_ != 0 ? 1 : 0);
  COptionsPage::OnOK();
}

// --- Day Warn and Month Warn ---

namespace {
const char* const kWarningUnits[] = {"%inc.", "MB", "KB"};
}  // namespace

// One class serves both pages: the month page uses kMonthRows and numbers its warning values from
// kFirstMonthWarning, the day page from 0.
COptionsWarningPage::COptionsWarningPage(COptionsSheet& sheet, bool month)
    : COptionsPage(sheet, month ? MonthWarnTemplate() : DayWarnTemplate(),
                   month ? "Month Warn" : "Day Warn", /*scrollable=*/true),
      rows_(month ? kMonthRows : kDayRows),
      first_index_(month ? common::kFirstMonthWarning : 0) {
  for (int i = 0; i < 3; ++i) RaiseInputPanelFor(rows_[i].edit);
}

// The rules and unit lists are set up before the base initialisation; this page makes no
// UpdateData(false) call of its own.
bool COptionsWarningPage::OnInitDialog() {
  {
    common::SettingsKey profile = common::ActiveProfileKey(options().registry());
    for (int i = 0; i < 3; ++i) {
      const int index = first_index_ + i;
      const std::optional<std::string> text = profile.TryReadText(common::WarningValueName(index));
      // A missing value is passed as null, leaving the default to ParseWarningRule.
      rules_[i] = common::ParseWarningRule(index, text ? &*text : nullptr);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (auto* units = Item<ui::ComboBox>(rows_[i].unit)) {
      // Items go in kWarningUnits order, so the exchanged unit index 0, 1 or 2 means %inc., MB or
      // KB.
      for (const char* u : kWarningUnits) units->AddString(u);
    }
  }
  COptionsPage::OnInitDialog();
  // Rows 2 and 3 go exactly below the row before them.
  for (int i = 1; i < 3; ++i) {
    const ui::Control* prev_edit = GetDlgItem(rows_[i - 1].edit);
    if (prev_edit == nullptr) continue;
    // The step is the previous edit's height plus 2 scaled pixels: with a 20-pixel edit at a 2x
    // scale it is 24, so a row whose edit sits at top 40 puts the next row at 64.
    const int step = prev_edit->RectInParent().height() + ui().ScaleY(2);
    for (auto [prev_id, id] : {std::pair{rows_[i - 1].check, rows_[i].check},
                               std::pair{rows_[i - 1].edit, rows_[i].edit},
                               std::pair{rows_[i - 1].unit, rows_[i].unit}}) {
      ui::Control* prev = GetDlgItem(prev_id);
      ui::Control* c = GetDlgItem(id);
      if (prev == nullptr || c == nullptr) continue;
      platform::Rect r = c->RectInParent();
      const platform::Rect p = prev->RectInParent();
      // Each control keeps its own height and horizontal extent; only its top changes.
      c->Move({r.left, p.top + step, r.right, p.top + step + r.height()});
    }
  }
  // The rows have moved, so the scroll range is recomputed from the new layout.
  UpdateScrollRange();
  ApplyEnabling();
  return true;
}

void COptionsWarningPage::DoDataExchange(ui::DataExchange& dx) {
  for (int i = 0; i < 3; ++i) {
    // Thresholds must lie in 1..100000; during a check-box click they are not exchanged at all.
    if (!toggling_) dx.Number(rows_[i].edit, rules_[i].value, 1, 100000);
    dx.Check(rows_[i].check, rules_[i].enabled);
    dx.ComboIndex(rows_[i].unit, rules_[i].unit);
  }
}

void COptionsWarningPage::ApplyEnabling() {
  for (int i = 0; i < 3; ++i) {
    const auto* check = Item<ui::Button>(rows_[i].check);
    // Enabling is taken from the check boxes' current state, not from rules_.
    const bool on = check != nullptr && check->checked();
    EnableItem(rows_[i].edit, on);
    EnableItem(rows_[i].unit, on);
  }
}

bool COptionsWarningPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  for (int i = 0; i < 3; ++i) {
    if (id == rows_[i].check && code == ui::BN_CLICKED) {
      // A half-typed number must not block the click: the thresholds stay out of this move.
      toggling_ = true;
      UpdateData(true);
      toggling_ = false;
      ApplyEnabling();
      return true;
    }
  }
  return COptionsPage::OnCommand(id, code, from);
}

void COptionsWarningPage::OnOK() {
  // The rows are written only after all three validate, each under its own warning value name.
  if (!UpdateData(true)) return;
  common::SettingsKey profile = common::ActiveProfileKey(options().registry());
  for (int i = 0; i < 3; ++i) {
    profile.WriteText(common::WarningValueName(first_index_ + i),
                      common::FormatWarningRule(rules_[i]));
  }
  COptionsPage::OnOK();
}

// --- Icon ---

COptionsIconPage::COptionsIconPage(COptionsSheet& sheet)
    : COptionsPage(sheet, IconTemplate(), "Icon", /*scrollable=*/false) {}

bool COptionsIconPage::ScreenIsLandscape() {
  const platform::ScreenInfo s = ui().screen();
  // Orientation comes from the screen class of the current screen size, not from the page's own
  // size.
  return devicesupport::IsLandscapeClass(devicesupport::ScreenClassOf(s.width, s.height));
}

int COptionsIconPage::StoredPosition() {
  common::SettingsKey base = common::ProductKey(options().registry());
  // Each orientation has its own value, with defaults 180 and 120; the int32_t cast makes a
  // negative position written by OnOK read back as negative.
  const auto value = static_cast<int32_t>(landscape_ ? base.ReadDword("iconpos_w", 180)
                                                     : base.ReadDword("iconpos", 120));
  // Stored values are in 96-dpi units, converted with rounding: 120 at 192 dpi gives (120 * 192 +
  // 48) / 96 = 240.
  return static_cast<int>((int64_t{value} * ui().dpi().x + 48) / 96);
}

void COptionsIconPage::SetUpSlider(int position) {
  auto* slider = Item<ui::Trackbar>(kIconPosition);
  if (slider == nullptr) return;
  slider->Send(ui::CCM_SETVERSION, kSliderVersion, 0);
  const int width = ClientRect().width();
  // The range and the slider width depend on the current client width, so both are rebuilt after
  // every resize.
  slider->SetRange(ui().ScaleX(2), width - ui().ScaleX(38), /*redraw=*/false);
  platform::Rect r = slider->RectInParent();
  slider->Move({r.left, r.top, r.left + width - ui().ScaleX(20), r.bottom});
  // A position beyond the new range end is clamped to it.
  slider->SetPosition(std::min(slider->range_max(), position));
}

bool COptionsIconPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  show_icon_ = common::ProductKey(options().registry()).ReadDword("showicon", 0) != 0;
  landscape_ = ScreenIsLandscape();
  // landscape_ must be set before StoredPosition, which picks the value by it.
  SetUpSlider(StoredPosition());
  UpdateData(false);
  ApplyEnabling();
  return true;
}

void COptionsIconPage::DoDataExchange(ui::DataExchange& dx) { dx.Check(kShowIcon, show_icon_); }

void COptionsIconPage::ApplyEnabling() {
  EnableItem(kCustomize, show_icon_ != 0);
  EnableItem(kIconPosition, show_icon_ != 0);
}

ui::LResult COptionsIconPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (msg == platform::WM_SIZE) {
    // The base handles the resize first, so ClientRect already gives the new width.
    const ui::LResult r = COptionsPage::WindowProc(msg, wparam, lparam);
    if (auto* slider = Item<ui::Trackbar>(kIconPosition)) {
      const bool now_landscape = ScreenIsLandscape();
      int position = slider->position();
      // On an orientation change the slider jumps to the other orientation's stored position;
      // otherwise the current position is kept within the new range.
      if (now_landscape != landscape_) {
        landscape_ = now_landscape;
        position = StoredPosition();
      }
      SetUpSlider(position);
    }
    return r;
  }
  return COptionsPage::WindowProc(msg, wparam, lparam);
}

bool COptionsIconPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kShowIcon && code == ui::BN_CLICKED) {
    UpdateData(true);
    ApplyEnabling();
    return true;
  }
  if (id == kCustomize && code == ui::BN_CLICKED) {
    // The service hears of an icon change as soon as that sheet ends with OK, whatever this
    // Options sheet later ends with.
    CCustomizeIconSheet sheet(context());
    if (sheet.DoModal(hwnd()) == ui::IDOK && context().notify_service) {
      context().notify_service(common::kIconChangedMessage);
    }
    return true;
  }
  return COptionsPage::OnCommand(id, code, from);
}

void COptionsIconPage::OnOK() {
  if (!UpdateData(true)) return;
  common::SettingsKey base = common::ProductKey(options().registry());
  base.WriteDword("showicon", show_icon_ != 0 ? 1 : 0);
  if (const auto* slider = Item<ui::Trackbar>(kIconPosition)) {
    const int pos = slider->position();
    const int dpi = ui().dpi().x;
    // Inverse of StoredPosition, rounding half away from zero: 240 at 192 dpi gives (240 * 96 +
    // 96) / 192 = 120, and -240 gives -120.
    const int64_t magnitude = (int64_t{std::abs(pos)} * 96 + dpi / 2) / dpi;
    const auto stored = static_cast<int32_t>(pos < 0 ? -magnitude : magnitude);
    // Only the current orientation's value is written.
    base.WriteDword(landscape_ ? "iconpos_w" : "iconpos", static_cast<uint32_t>(stored));
  }
  COptionsPage::OnOK();
}

// --- Pop-up ---

COptionsPopupPage::COptionsPopupPage(COptionsSheet& sheet)
    : COptionsPage(sheet, PopupTemplate(), "Pop-up", /*scrollable=*/false) {}

bool COptionsPopupPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  popup_type_ =
      static_cast<int>(common::ProductKey(options().registry()).ReadDword("popuptype", 0));
  // Anything outside 0..3, the range of the four radio buttons, becomes 0.
  if (popup_type_ < 0 || popup_type_ > 3) popup_type_ = 0;
  UpdateData(false);
  for (int i = 1; i < 4; ++i) {
    // Each radio is placed 2 scaled pixels below the previous one and keeps its own height.
    ui::Control* prev = GetDlgItem(kPopupToday + i - 1);
    ui::Control* c = GetDlgItem(kPopupToday + i);
    if (prev == nullptr || c == nullptr) continue;
    const platform::Rect p = prev->RectInParent();
    const platform::Rect r = c->RectInParent();
    const int top = p.top + p.height() + ui().ScaleY(2);
    c->Move({r.left, top, r.right, top + r.height()});
  }
  return true;
}

void COptionsPopupPage::DoDataExchange(ui::DataExchange& dx) { dx.Radio(kPopupToday, popup_type_); }

void COptionsPopupPage::OnOK() {
  if (!UpdateData(true)) return;
  // A negative type from the exchange is not written, so the stored one stays.
  if (popup_type_ >= 0) {
    common::ProductKey(options().registry())
        .WriteDword("popuptype", static_cast<uint32_t>(popup_type_));
  }
  COptionsPage::OnOK();
}

}  // namespace options
