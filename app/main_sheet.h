// The main sheet: the Chart and Report pages, the Tools menu (Profiles..., Options..., About...)
// and the registered messages other programs send it. It owns the active profile's tariff and
// payment day, which both pages read.
#pragma once

#include <memory>

#include "app/main_pages.h"
#include "appui/app_pages.h"
#include "platform/core/processes.h"

namespace options {
struct OptionsContext;
}

namespace app {

// Menu commands of menu 141.
inline constexpr int kCmdOptions = 32774;
inline constexpr int kCmdAbout = 32775;
inline constexpr int kCmdProfiles = 32785;

class CMainPropertySheet : public appui::CMyPropertySheet {
 public:
  CMainPropertySheet(AppContext& data, appui::AppUi& app, platform::Processes& processes);

  CChartPage& chart_page() { return chart_; }
  CReportPage& report_page() { return report_; }
  const common::Tariff& tariff() const { return tariff_; }
  int payment_day() const { return payment_day_; }
  bool dialog_open() const { return dialog_open_; }

  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;

 private:
  void LoadProfileSettings();
  void ShowProfiles();
  void ShowOptions();
  void ShowAbout();
  void ShowHelpTopic(std::string_view topic);
  // What the Options sheet and the Profiles dialog are given: this window as their owner, the
  // currency symbol, the service's notifications, help and the device's files.
  options::OptionsContext DialogContext();

  AppContext& data_;
  appui::AppUi& app_;
  platform::Processes& processes_;
  common::Tariff tariff_;
  int payment_day_ = 1;
  PageContext context_;
  CChartPage chart_;
  CReportPage report_;
  uint32_t show_profiles_message_ = 0;
  uint32_t check_version_message_ = 0;
  bool dialog_open_ = false;
};

}  // namespace app
