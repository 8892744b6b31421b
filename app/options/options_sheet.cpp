/*
 * Builds the seven-page Options sheet around working state shared by its pages. The constructor
 * loads the active profile's tariff, tariff id, payment day and name before any page exists. The
 * tariff pages change that state through options(), and SaveTariffSettings writes it back. Help
 * requests from every page reach the sheet, which picks the topic by the active page index.
 */
#include "app/options/options_sheet.h"

#include <algorithm>

#include "app/options/option_pages.h"
#include "common/settings.h"
#include "devicesupport/dialog_styling.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"

namespace options {
namespace {

// Height passed to DrawTitleStrip for each page's strip; the profile dialogs use 22.
constexpr int kTitleStripHeight = 23;

}  // namespace

// Linear search of the position table: unit code 7 is at position 3, and an unknown code such as 9
// falls back to position 0.
int UnitPosition(int unit) {
  const auto it = std::find(kUnitByPosition.begin(), kUnitByPosition.end(), unit);
  return it == kUnitByPosition.end() ? 0 : static_cast<int>(it - kUnitByPosition.begin());
}

// Same lookup for block sizes: code 3 is at position 11, code 12 at position 1.
int BlockPosition(int block) {
  const auto it = std::find(kBlockByPosition.begin(), kBlockByPosition.end(), block);
  return it == kBlockByPosition.end() ? 0 : static_cast<int>(it - kBlockByPosition.begin());
}

// Only the first "%s" is replaced: FormatOne("Price in %s", "EUR") gives "Price in EUR", and any
// later placeholder stays as it is.
std::string FormatOne(std::string_view format, std::string_view arg) {
  std::string out(format);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

// Indices follow the order the constructor adds the pages, so 3 and 4 are the day and month
// warning pages; any index outside 0..6 gets the general contents topic.
const char* OptionsHelpTopic(int page_index) {
  static const char* const kTopics[] = {"options_tariff", "options_tariff2", "options_connection",
                                        "day_warn",       "month_warn",      "options_icon",
                                        "options_popup"};
  if (page_index < 0 || page_index >= 7) return "Main_Contents";
  return kTopics[page_index];
}

// --- The page base ---

COptionsPage::COptionsPage(COptionsSheet& sheet, const ui::DialogTemplate& tmpl,
                           std::string_view caption, bool scrollable)
    : appui::CMyPropertyPage(sheet.app(), tmpl, caption, scrollable, /*wants_input_panel=*/true),
      sheet_(sheet) {}

const OptionsContext& COptionsPage::context() { return sheet_.context(); }

// The strip is drawn after the base paint so it lies on top, and it is offset by the negated
// scroll so it scrolls away with the content.
void COptionsPage::Paint(gfx::DeviceContext& dc) {
  appui::CMyPropertyPage::Paint(dc);
  const std::string title = app().Translate("Options for Profile:") + " " + sheet_.profile_name;
  devicesupport::DrawTitleStrip(dc, title, kTitleStripHeight, -scroll_offset(),
                                {ui().dpi(), ClientRect().width(), ui::colors::kWindow});
}

ui::LResult COptionsPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  // Help goes to the sheet, which knows the active page and chooses the topic from it.
  if (msg == ui::WM_HELP) return sheet_.WindowProc(msg, wparam, lparam);
  return appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
}

void COptionsPage::EnableItem(int id, bool enable) {
  if (ui::Control* c = GetDlgItem(id)) c->Enable(enable);
}

void COptionsPage::ShowItem(int id, bool show) {
  if (ui::Control* c = GetDlgItem(id)) c->Show(show);
}

int COptionsPage::MessageBox(std::string_view english_text, unsigned flags) {
  return ui::MessageBox(ui(), hwnd(), app().Translate(english_text), app().Translate("Options"),
                        flags);
}

// --- The sheet ---

COptionsSheet::COptionsSheet(const OptionsContext& context, int initial_page)
    : appui::CMyPropertySheet(context.app, context.app.Translate("Options"), initial_page),
      context_(context) {
  // Runs before any page exists, so each page's OnInitDialog already sees the loaded state.
  LoadTariffSettings();
  profile_name = common::ActiveProfileKey(registry()).ReadText("name", app().Translate("Unnamed"));
  pages_[0] = std::make_unique<CTariffPage>(*this);
  pages_[1] = std::make_unique<CTariffDetailsPage>(*this);
  pages_[2] = std::make_unique<COptionsConnectionPage>(*this);
  pages_[3] = std::make_unique<COptionsWarningPage>(*this);
  pages_[4] = std::make_unique<COptionsWarningMonthPage>(*this);
  pages_[5] = std::make_unique<COptionsIconPage>(*this);
  pages_[6] = std::make_unique<COptionsPopupPage>(*this);
  for (auto& page : pages_) AddPage(page.get());
}

// Destroy runs in the body, before members are destroyed, so the page windows are gone while
// pages_ still owns the page objects.
COptionsSheet::~COptionsSheet() { Destroy(); }

void COptionsSheet::LoadTariffSettings() {
  const int profile = common::ActiveProfile(registry());
  {
    common::SettingsKey key = common::ProfileKey(registry(), profile);
    payment_day = static_cast<int>(key.ReadDword("paymentday", 1));
    // A stored day outside 1..31, such as 0 or 32, is replaced by 1.
    if (payment_day < 1 || payment_day > 31) payment_day = 1;
    current_tariff_id = static_cast<int>(key.ReadDword(common::kCurrentTariffIdValue, 0));
  }
  // The inner block has already ended the key's lifetime when the tariff is loaded.
  tariff = common::LoadProfileTariff(registry(), profile);
}

void COptionsSheet::LoadCatalogueEntry(int id) {
  common::SettingsKey catalogue(registry(), platform::RegRoot::kLocalMachine,
                                std::string(common::kTariffCatalogueKeyPath));
  // The value name is the decimal id, e.g. "12"; a missing value hands an empty text to the
  // parser.
  const std::string text = catalogue.ReadText(std::to_string(id), "");
  common::ParseTariff(text, &tariff);
}

void COptionsSheet::SaveTariffSettings() {
  common::SettingsKey key = common::ActiveProfileKey(registry());
  key.WriteDword(common::kCurrentTariffIdValue, static_cast<uint32_t>(current_tariff_id));
  key.WriteDword("paymentday", static_cast<uint32_t>(payment_day));
  key.WriteText(common::kCurrentTariffValue, common::FormatTariff(tariff));
}

COptionsPage* COptionsSheet::tariff_page() const {
  // Null until the page's window exists, for example when the user never opened that page.
  return pages_[0]->hwnd() != 0 ? pages_[0].get() : nullptr;
}

COptionsPage* COptionsSheet::details_page() const {
  return pages_[1]->hwnd() != 0 ? pages_[1].get() : nullptr;
}

bool COptionsSheet::OnInitDialog() {
  if (ui::MenuBar* bar = ui::MenuBar::Create(ui(), *this)) {
    bar->AddButton(app().Translate("Cancel"), ui::IDCANCEL);
  }
  return true;
}

ui::LResult COptionsSheet::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (msg == ui::WM_HELP) {
    // Returns 1 for every help request, even without show_help, so the base never handles it.
    if (context_.show_help) context_.show_help(OptionsHelpTopic(active_index()));
    return 1;
  }
  return appui::CMyPropertySheet::WindowProc(msg, wparam, lparam);
}

}  // namespace options
