// The main sheet's two pages: Chart (one bar chart of traffic or cost for the hours of a day, the
// days of a billing month or the months of a year) and Report (the HTML report of a date range
// and its text export). They only turn controls and messages into calls of the chart and report
// functions of common/.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/chart_drawing.h"
#include "appui/app_pages.h"
#include "common/chart_buckets.h"
#include "common/report.h"
#include "platform/ui/controls/html_view.h"
#include "platform/ui/controls/static_control.h"

namespace app {

// Control ids of the Chart page (template 134) and the Report page (template 145).
enum ChartPageId {
  kIdInclusiveText = 1004,
  kIdMoneyButton = 1012,
  kIdTrafficButton = 1013,
  kIdChart = 1014,
  kIdHoursButton = 1021,
  kIdDaysButton = 1022,
  kIdMonthsButton = 1023,
  kIdChartDate = 1027,
  kIdSentText = 1040,
  kIdReceivedText = 1041,
  kIdLimitSwatch = 1042,
  kIdReceivedSwatch = 1113,
  kIdSentSwatch = 1114,
};
enum ReportPageId {
  kIdReportTo = 1025,
  kIdReportView = 1043,
  kIdGenerate = 1044,
  kIdReportFrom = 1045,
  kIdGenerateToFile = 1046,
  kIdReportHidden = 1115,
};

// What the pages share with the main sheet. The sheet owns the tariff and payment day; the pages
// read them through these pointers.
struct PageContext {
  AppContext& data;
  appui::AppUi& app;
  const common::Tariff* tariff = nullptr;
  const int* payment_day = nullptr;
  int profile = 1;
  std::function<void(std::string_view topic)> show_help;
  // The registry key the pages remember their state in ("activepage", "chartdate", ...).
  platform::Registry& registry() { return *data.registry; }
};

// The chart control: a stacked bar series with scale, grid, labels and an optional limit line,
// drawn into the static it replaces.
class CChartCtrl {
 public:
  CChartCtrl(ui::StaticControl* host, ChartStyle style) : host_(host), style_(std::move(style)) {}
  // Stores the bars and recomputes the scale (with `force` it may shrink); does not repaint.
  void SetData(const common::ChartData& data, bool force);
  // Draws the control at its current size.
  void Repaint();
  uint32_t scale_maximum() const { return scale_; }
  ui::StaticControl* host() const { return host_; }

 private:
  ui::StaticControl* host_;
  ChartStyle style_;
  common::ChartData data_;
  uint32_t scale_ = 102400;
};

class CChartPage : public appui::CMyPropertyPage {
 public:
  explicit CChartPage(PageContext& context);
  // Rebuilds the chart from the controls (every caller forces a new scale). Nothing while the
  // page has no window.
  void Refresh(bool force = true);
  const std::string& title() const { return title_; }
  bool money() const { return money_; }
  int period() const { return period_; }

  bool OnSetActive() override;
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  bool OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void UpdateImages();
  void Layout();
  // Places the legend's swatches and texts along its row, each text at its own width.
  void FlowLegend();

  PageContext& context_;
  bool money_ = false;
  int period_ = 1;
  platform::UtcSeconds date_ = 0;
  bool initialised_ = false;
  std::string title_;
  std::unique_ptr<CChartCtrl> chart_;
};

class CReportPage : public appui::CMyPropertyPage {
 public:
  explicit CReportPage(PageContext& context);
  // Builds the HTML report for the pickers' range and shows it.
  void Generate();
  // Asks for a file and writes the text export there.
  void GenerateToFile();
  const std::string& body() const { return body_; }
  ui::HtmlView* view() const { return view_; }

  bool OnSetActive() override;
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  bool OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void ReadPickers();
  // The report of the range the pickers held when last read, with the sheet's tariff.
  common::ReportQuery Query() const;
  void Show();
  void Layout();

  PageContext& context_;
  platform::UtcSeconds from_ = 0;
  platform::UtcSeconds to_ = 0;
  std::string body_;
  ui::HtmlView* view_ = nullptr;  // owned by its window
};

}  // namespace app
