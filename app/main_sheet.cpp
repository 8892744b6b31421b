/*
 * Makes the main window a property sheet holding the Chart and Report pages. The sheet owns the
 * tariff and payment day, which the pages read through the shared PageContext. It loads the active
 * profile's settings at construction, at init and after the Profiles dialog. A Tools menu opens
 * Profiles, Options and About, each guarded by one dialog_open_ flag, so only one opens at a time.
 * Two messages registered by name let other processes ask for the Profiles dialog or announce a
 * new version.
 */
#include "app/main_sheet.h"

#include "app/about_box.h"
#include "app/app_shell.h"
#include "common/settings.h"
#include "platform/ui/controls/tab_control.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#if TB_HAVE_OPTIONS
#include "app/options/options_entry.h"
#endif

namespace app {
namespace {

constexpr uint32_t kWmHelp = 0x0053;
// These names are registered with the window system, which gives every process that registers the
// same name the same message id.
constexpr const char* kShowProfilesMessage = "TallybandShowProfiles";
constexpr const char* kCheckVersionMessage = "TallybandCheckVersion";
constexpr const char* kOptionsChangedMessage = "TallybandOptionsChanged";
constexpr const char* kNewVersionPage = "http://www.quorlane.com/tallyband/new-version.html";

}  // namespace

// The pages get context_, which points at the sheet's own tariff_ and payment_day_;
// LoadProfileSettings fills these at the end of the body.
CMainPropertySheet::CMainPropertySheet(AppContext& data, appui::AppUi& app,
                                       platform::Processes& processes)
    : appui::CMyPropertySheet(app, ""),
      data_(data),
      app_(app),
      processes_(processes),
      context_{data,
               app,
               &tariff_,
               &payment_day_,
               common::ActiveProfile(*data.registry),
               [this](std::string_view topic) { ShowHelpTopic(topic); }},
      chart_(context_),
      report_(context_) {
  AddPage(&chart_);
  AddPage(&report_);
  show_profiles_message_ = ws().RegisterWindowMessage(kShowProfilesMessage);
  check_version_message_ = ws().RegisterWindowMessage(kCheckVersionMessage);
  // A nonzero "activepage", which the Report page writes, makes the sheet open on the Report page.
  if (common::ProductKey(*data.registry).ReadDword("activepage", 0) != 0) set_initial_page(1);
  LoadProfileSettings();
}

void CMainPropertySheet::LoadProfileSettings() {
  context_.profile = common::ActiveProfile(*data_.registry);
  tariff_ = data_.ProfileTariff(context_.profile);
  payment_day_ = data_.PaymentDay(context_.profile);
}

bool CMainPropertySheet::OnInitDialog() {
  ui::MenuBar* bar = ui::MenuBar::Create(ui(), *this);
  if (bar) {
    ui::Menu tools{app_.Translate("Tools"),
                   {{app_.Translate("Profiles..."), kCmdProfiles},
                    {app_.Translate("Options..."), kCmdOptions},
                    ui::MenuSeparator(),
                    {app_.Translate("About..."), kCmdAbout}}};
    bar->AddMenu(std::move(tools));
  }
  // The profile settings are loaded again before the base init runs; the sheet still opens if no
  // menu bar was made.
  LoadProfileSettings();
  return appui::CMyPropertySheet::OnInitDialog();
}

void CMainPropertySheet::ShowHelpTopic(std::string_view topic) {
  ShowHelp(processes_, *data_.registry, topic);
}

bool CMainPropertySheet::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  switch (id) {
    case kCmdProfiles:
      ShowProfiles();
      return true;
    case kCmdOptions:
      ShowOptions();
      return true;
    case kCmdAbout:
      ShowAbout();
      return true;
  }
  return appui::CMyPropertySheet::OnCommand(id, code, from);
}

#if TB_HAVE_OPTIONS
options::OptionsContext CMainPropertySheet::DialogContext() {
  options::OptionsContext options(app_, *data_.registry);
  options.owner = hwnd();
  options.currency_symbol = CurrencySymbolOf(*data_.locale);
  options.notify_service = [this](std::string_view name) { NotifyService(ws(), name); };
  options.show_help = [this](std::string_view topic) { ShowHelpTopic(topic); };
  platform::linux_backend::DeviceRoot* device = data_.root.get();
  options.phone_path_to_host = [device](std::string_view phone) {
    auto host = device->HostPath(phone);
    return host.ok() ? host.value() : std::string();
  };
  return options;
}
#endif

void CMainPropertySheet::ShowProfiles() {
  // dialog_open_ stops the menu or the registered message from opening a second dialog while one
  // is up.
  if (dialog_open_) return;
  dialog_open_ = true;
#if TB_HAVE_OPTIONS
  options::RunProfilesDialog(DialogContext());
#else
  ui::MessageBox(ui(), hwnd(), "The Profiles dialog is not built into this program yet.",
                 kProductName, ui::MB_OK | ui::MB_ICONINFORMATION);
#endif
  dialog_open_ = false;
  // The profile may have changed in the dialog, so its settings are reloaded, the service is
  // notified and the chart is rebuilt.
  LoadProfileSettings();
  NotifyService(ws(), kOptionsChangedMessage);
  chart_.Refresh(true);
}

void CMainPropertySheet::ShowOptions() {
  if (dialog_open_) return;
  dialog_open_ = true;
#if TB_HAVE_OPTIONS
  const options::OptionsResult result = options::RunOptionsSheet(DialogContext());
  dialog_open_ = false;
  // A cancelled sheet changes nothing; otherwise its tariff and payment day replace the sheet's
  // own before the chart is rebuilt.
  if (!result.ok) return;
  Invalidate();
  tariff_ = result.tariff;
  payment_day_ = result.payment_day;
  chart_.Refresh(true);
  NotifyService(ws(), kOptionsChangedMessage);
#else
  ui::MessageBox(ui(), hwnd(), "The Options sheet is not built into this program yet.",
                 kProductName, ui::MB_OK | ui::MB_ICONINFORMATION);
  dialog_open_ = false;
#endif
}

void CMainPropertySheet::ShowAbout() {
  if (dialog_open_) return;
  dialog_open_ = true;
  AboutBox box(app_, AboutVersionLine(data_.table),
               [this](std::string_view topic) { ShowHelpTopic(topic); });
  box.DoModal(hwnd());
  dialog_open_ = false;
}

ui::LResult CMainPropertySheet::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  // Each registered id is checked to be nonzero, since a failed registration gives 0.
  if (msg != 0 && msg == show_profiles_message_) {
    ShowProfiles();
    return 0;
  }
  if (msg != 0 && msg == check_version_message_) {
    const int answer = ui::MessageBox(
        ui(), hwnd(),
        app_.Translate(
            "There is a new version of Quorlane Tallyband available. Do you want to know more?"),
        kProductName, ui::MB_YESNO | ui::MB_ICONQUESTION);
    if (answer == ui::IDYES) {
      (void)processes_.ShellOpen(kNewVersionPage, "", platform::ShowState::kShow);
    }
    return 0;
  }
  // Help goes to the active page's topic, and the message is still passed on to the base.
  if (msg == kWmHelp) ShowHelpTopic(active_index() != 0 ? "report" : "chart");
  // Any activation message puts the input panel away.
  if (msg == platform::WM_ACTIVATE) ui().SetInputPanel(false);
  return appui::CMyPropertySheet::WindowProc(msg, wparam, lparam);
}

}  // namespace app
