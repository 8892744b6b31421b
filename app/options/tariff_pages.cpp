// The Tariff and Tariff Details pages.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/options/http_catalogue_fetcher.h"
#include "app/options/option_pages.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/tariff_catalogue.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/rich_ink.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"

namespace options {
namespace {

// Upper bound for each price and amount field; the exchange checks them against 0..kMaxValue.
constexpr double kMaxValue = 100000.0;

// Price unit choices in list order; a list position becomes the stored unit through
// kUnitByPosition, and UnitPosition goes the other way.
const char* const kUnitItems[] = {"1MB",  "256KB", "100KB", "50KB", "30KB",
                                  "20KB", "10KB",  "1KB",   "0,5KB"};
// Block sizes in list order; position 0 is "Don't round", which the details page tests to disable
// hourly rounding.
const char* const kBlockItems[] = {"Don't round", "0,5KB", "1KB",  "5KB",  "10KB",  "20KB", "25KB",
                                   "30KB",        "40KB",  "50KB", "75KB", "100KB", "256KB"};
// Online period choices; the list index is stored as online_mode, and index 0 ("no") keeps the
// online price disabled.
const char* const kPeriodItems[] = {"no", "hour", "day"};

// Replaces a combo box's items with the given strings in order; a missing control is ignored, and
// resetting first keeps a repeated call from adding the items twice.
template <size_t N>
void Fill(ui::ComboBox* combo, const char* const (&items)[N]) {
  if (combo == nullptr) return;
  combo->ResetContent();
  for (const char* item : items) combo->AddString(item);
}

}  // namespace

// --- Tariff ---

CTariffPage::CTariffPage(COptionsSheet& sheet)
    : COptionsPage(sheet, TariffTemplate(), "Tariff", /*scrollable=*/true) {
  // The catalogue server comes from the product key, empty when the value is absent, and is used
  // only by OnUpdate.
  server_ = common::ProductKey(sheet.registry()).ReadText(common::kUpdateServerValue, "");
  RaiseInputPanelFor(kPrice);
  RaiseInputPanelFor(kInclusive);
  RaiseInputPanelFor(kPayment);
}

bool CTariffPage::OnInitDialog() {
  ui::WaitCursor wait(ui());
  // The unit list is filled before the base initialisation moves the data in, so the unit
  // selection has items to select.
  Fill(Item<ui::ComboBox>(kPriceUnit), kUnitItems);
  // Initialisation translates and styles the controls and moves the data in; the tariff list
  // is not filled yet, so its part of the exchange waits for the second move below.
  COptionsPage::OnInitDialog();
  FillTariffList();
  list_filled_ = true;
  SetLabels();
  // Registered once here; WindowProc compares each message with it.
  set_custom_message_ = ws().RegisterWindowMessage(common::kSetCustomTariffMessage);
  // The line "Select Custom to edit": the link names this page and our message, so a tap that
  // got past the notification would still reach us.
  const std::string custom = app().Translate("Custom");
  char target[64];
  std::snprintf(target, sizeof target, "\\Windows\\cmdmsg %d %d", static_cast<int>(hwnd()),
                static_cast<int>(set_custom_message_));
  const std::string line = app().Translate("Select") + " <file:\"" + target + "\"{" + custom +
                           "}> " + app().Translate("to edit") + std::string(12, ' ');
  if (ui::Control* ink = GetDlgItem(kCustomLine)) {
    ws().SendMessage(ink->hwnd(), ui::kRichInkSetLinkText, line.size(),
                     reinterpret_cast<ui::LParam>(line.c_str()));
    uint32_t view[6] = {4, 0, 0, 0, 4, 0};
    ws().SendMessage(ink->hwnd(), ui::kRichInkSetViewSettings, 0,
                     reinterpret_cast<ui::LParam>(view));
  }
  // The second move: now the tariff list gets its selection and the fields their enabling.
  UpdateData(false);
  return true;
}

// Rebuilds the tariff list from the catalogue values in the registry: item data 0 is Custom, and
// each other item carries its positive catalogue id. When the key cannot be listed only Custom
// remains.
void CTariffPage::FillTariffList() {
  auto* list = Item<ui::ComboBox>(kTariffList);
  if (list == nullptr) return;
  list->ResetContent();
  list->AddString(" " + app().Translate("Custom"), 0);
  auto values = options().registry().ListValues(platform::RegRoot::kLocalMachine,
                                                common::kTariffCatalogueKeyPath);
  if (!values.ok()) return;
  for (const platform::RegValue& v : *values) {
    if (v.type != platform::RegType::kText || v.name.size() > 260) continue;
    const std::optional<int32_t> id = common::CatalogueKeyId(v.name);
    common::Tariff t;
    // Ids of 0 or less are skipped, so no catalogue entry shares Custom's item data 0; an entry
    // that does not parse is left out as well.
    if (!id || *id <= 0 || !common::ParseTariff(v.text, &t)) continue;
    list->AddString(t.name, *id);
  }
}

void CTariffPage::SetLabels() {
  const std::string& currency = context().currency_symbol;
  if (ui::Control* c = GetDlgItem(kPriceLabel)) {
    c->SetText(FormatOne(app().Translate("Additional data price (%s):"), currency));
  }
  if (ui::Control* c = GetDlgItem(kPaymentLabel)) {
    c->SetText(FormatOne(app().Translate("Monthly payment (%s):"), currency));
  }
}

bool CTariffPage::OnSetActive() {
  const bool ok = COptionsPage::OnSetActive();
  // The labels are set again each time the page shows, from the current currency symbol.
  SetLabels();
  // The other tariff page may have changed the working tariff (a catalogue choice, Custom).
  UpdateData(false);
  return ok;
}

void CTariffPage::DoDataExchange(ui::DataExchange& dx) {
  COptionsSheet& s = options();
  // On load the stored unit becomes its list position first; on save the exchange writes the
  // position, which is mapped back below.
  if (!dx.save()) unit_position_ = UnitPosition(s.tariff.price_unit);
  dx.ComboIndex(kPriceUnit, unit_position_);
  dx.Number(kPayment, s.tariff.monthly_payment, 0, kMaxValue);
  dx.Number(kPrice, s.tariff.additional_price, 0, kMaxValue);
  dx.Number(kInclusive, s.tariff.inclusive_mb, 0, kMaxValue);
  // Skipped before the list is filled and after a field failed its check, so a bad value leaves
  // the tariff choice as it was.
  if (list_filled_ && !dx.failed()) {
    auto* list = Item<ui::ComboBox>(kTariffList);
    if (dx.save()) {
      s.current_tariff_id =
          list->selection() >= 0 ? static_cast<int>(list->ItemData(list->selection())) : 0;
    } else {
      int found = -1;
      for (int i = 0; i < list->count(); ++i) {
        if (list->ItemData(i) == s.current_tariff_id) found = i;
      }
      // An id no longer in the list, e.g. one a catalogue update removed, falls back to Custom
      // both in the list and in the sheet.
      if (found < 0) {
        s.current_tariff_id = 0;
        found = 0;
      }
      list->SetSelection(found);
    }
  }
  // Only a position inside kUnitByPosition is stored; -1 (no selection) or a failed exchange keeps
  // the old unit.
  if (dx.save() && !dx.failed() && unit_position_ >= 0 &&
      unit_position_ < static_cast<int>(kUnitByPosition.size())) {
    s.tariff.price_unit = kUnitByPosition[unit_position_];
  }
  // Catalogue tariffs are read-only: the value fields are enabled only for Custom, and the link to
  // Custom shows only when another tariff is chosen.
  const bool custom = s.current_tariff_id == 0;
  for (int id : {kPayment, kInclusive, kPriceUnit, kPrice}) EnableItem(id, custom);
  ShowItem(kCustomLine, !custom);
}

void CTariffPage::OnTariffChosen() {
  COptionsSheet& s = options();
  // Both pages are saved first, so values typed on either are in the sheet before the choice is
  // applied.
  UpdateData(true);
  if (COptionsPage* details = s.details_page()) details->UpdateData(true);
  // The choice counts even when a half-typed value above failed its check: a catalogue tariff
  // replaces those values anyway.
  auto* list = Item<ui::ComboBox>(kTariffList);
  s.current_tariff_id =
      list->selection() >= 0 ? static_cast<int>(list->ItemData(list->selection())) : 0;
  if (s.current_tariff_id != 0) {
    s.LoadCatalogueEntry(s.current_tariff_id);
    UpdateData(false);
    if (COptionsPage* details = s.details_page()) details->UpdateData(false);
  } else {
    // Custom keeps the values already there; this page is not reloaded, so what was typed stays
    // and only the enabling changes, while the details page reloads to update its own enabling.
    const bool custom = true;
    for (int id : {kPayment, kInclusive, kPriceUnit, kPrice}) EnableItem(id, custom);
    ShowItem(kCustomLine, false);
    if (COptionsPage* details = s.details_page()) details->UpdateData(false);
  }
}

// Turns the current values into a Custom tariff without changing them; reloading both pages
// selects Custom and makes the fields editable.
void CTariffPage::MakeCustom() {
  options().current_tariff_id = 0;
  UpdateData(false);
  if (COptionsPage* details = options().details_page()) details->UpdateData(false);
}

void CTariffPage::OnUpdate() {
  if (MessageBox("Your Pocket PC must be connected to the Internet. Update can take several "
                 "minutes. Do you want to continue?",
                 ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
    return;
  }
  COptionsSheet& s = options();
  UpdateData(true);
  int result = 0;
  {
    ui::WaitCursor wait(ui());
    // The context's fetcher is used when there is one; otherwise an HTTP fetcher is made and lives
    // only until this block ends.
    common::CatalogueFetcher* fetcher = context().fetcher;
    std::unique_ptr<common::CatalogueFetcher> http;
    if (fetcher == nullptr) {
      http = std::make_unique<HttpCatalogueFetcher>();
      fetcher = http.get();
    }
    result = common::UpdateTariffCatalogue(s.registry(), server_, *fetcher);
    FillTariffList();
    auto* list = Item<ui::ComboBox>(kTariffList);
    // The list is shown only when the catalogue gave at least one tariff besides Custom.
    ShowItem(kTariffList, list->count() > 1);
    // The chosen catalogue tariff is loaded again so the pages show its updated values.
    if (s.current_tariff_id != 0) s.LoadCatalogueEntry(s.current_tariff_id);
    UpdateData(false);
    if (COptionsPage* details = s.details_page()) details->UpdateData(false);
  }
  // The result is reported only after the block, and with it the wait cursor, has ended.
  if (result != common::kCatalogueOk) {
    MessageBox("Error while updating tariffs.", ui::MB_OK | ui::MB_ICONSTOP);
  } else {
    MessageBox("Tariffs updated successfully.", ui::MB_OK | ui::MB_ICONINFORMATION);
  }
}

bool CTariffPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kTariffList && code == ui::CBN_SELCHANGE) {
    OnTariffChosen();
    return true;
  }
  if (id == kUpdate && code == ui::BN_CLICKED) {
    OnUpdate();
    return true;
  }
  return COptionsPage::OnCommand(id, code, from);
}

bool CTariffPage::OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) {
  if (id == kCustomLine && header != nullptr && header->code == ui::kRichInkNotifyLink) {
    MakeCustom();
    *result = 1;  // handled: the control does not start the link's target
    return true;
  }
  return COptionsPage::OnNotify(id, header, result);
}

ui::LResult CTariffPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (msg != 0 && msg == set_custom_message_) {
    MakeCustom();
    return 0;
  }
  return COptionsPage::WindowProc(msg, wparam, lparam);
}

void CTariffPage::OnOK() {
  // The tariff is saved before the base class handles OK.
  options().SaveTariffSettings();
  COptionsPage::OnOK();
}

// --- Tariff Details ---

CTariffDetailsPage::CTariffDetailsPage(COptionsSheet& sheet)
    : COptionsPage(sheet, TariffDetailsTemplate(), "Tariff Details", /*scrollable=*/false) {
  RaiseInputPanelFor(kOnlinePrice);
}

bool CTariffDetailsPage::OnInitDialog() {
  // Both lists are filled before the base initialisation moves the data in, so the period and
  // block selections find their items.
  Fill(Item<ui::ComboBox>(kOnlinePeriod), kPeriodItems);
  Fill(Item<ui::ComboBox>(kBlockSize), kBlockItems);
  COptionsPage::OnInitDialog();
  if (auto* days = Item<ui::ComboBox>(kMonthStart)) {
    // Days 1..31 shown as "01".."31"; payment_day 15 selects index 14, "15". This list is not part
    // of the exchange: OnOK reads it.
    for (int d = 1; d <= 31; ++d) {
      char text[8];
      std::snprintf(text, sizeof text, d < 10 ? "0%d" : "%d", d);
      days->AddString(text);
    }
    days->SetSelection(options().payment_day - 1);
  }
  UpdateData(false);
  return true;
}

bool CTariffDetailsPage::OnSetActive() {
  const bool ok = COptionsPage::OnSetActive();
  if (ui::Control* c = GetDlgItem(kOnlineLabel)) {
    c->SetText(FormatOne(app().Translate("Online price (%s):"), context().currency_symbol));
  }
  UpdateData(false);
  return ok;
}

void CTariffDetailsPage::DoDataExchange(ui::DataExchange& dx) {
  common::Tariff& t = options().tariff;
  if (!dx.save()) block_position_ = BlockPosition(t.block_index);
  dx.Number(kOnlinePrice, t.online_price, 0, kMaxValue);
  // The period goes through a local, so a save with no selection (-1) leaves online_mode
  // unchanged.
  int period = t.online_mode;
  dx.ComboIndex(kOnlinePeriod, period);
  if (dx.save() && !dx.failed() && period >= 0) t.online_mode = period;
  dx.Check(kHourlyRounding, t.hourly_rounding);
  dx.ComboIndex(kBlockSize, block_position_);
  if (dx.save() && !dx.failed() && block_position_ >= 0 &&
      block_position_ < static_cast<int>(kBlockByPosition.size())) {
    t.block_index = kBlockByPosition[block_position_];
  }
  // Both lists need Custom; the online price also needs a period other than "no", and hourly
  // rounding a block size other than "Don't round".
  const bool custom = options().current_tariff_id == 0;
  EnableItem(kOnlinePeriod, custom);
  EnableItem(kBlockSize, custom);
  EnableItem(kOnlinePrice, custom && t.online_mode != 0);
  EnableItem(kHourlyRounding, custom && block_position_ != 0);
}

bool CTariffDetailsPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  // A new choice in either list is saved at once, so the enabling that depends on it follows.
  if ((id == kBlockSize || id == kOnlinePeriod) && code == ui::CBN_SELCHANGE) {
    UpdateData(true);
    return true;
  }
  return COptionsPage::OnCommand(id, code, from);
}

void CTariffDetailsPage::OnOK() {
  // A value that fails its check keeps the page open and saves nothing.
  if (!UpdateData(true)) return;
  if (auto* days = Item<ui::ComboBox>(kMonthStart)) {
    // List index 0 is day 1; with no selection the day stays as it was.
    if (days->selection() >= 0) options().payment_day = days->selection() + 1;
  }
  options().SaveTariffSettings();
  COptionsPage::OnOK();
}

}  // namespace options
