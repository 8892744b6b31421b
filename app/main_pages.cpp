/*
 * Builds and drives the main sheet's two pages from dialog templates. The Chart page keeps its
 * money or traffic mode, period and date in the product's settings key and turns them into a chart
 * query. It hands the built data to a CChartCtrl, which draws into a bitmap shown by its static.
 * The Report page reads its two date pickers into a range and either builds the HTML report into a
 * view it creates over a placeholder static, or streams the text export into a file. Both pages
 * record themselves as the active page, answer help with their own topic and lay out again on
 * resize; settings are read before the base OnInitDialog, and controls are only touched after it.
 */
#include "app/main_pages.h"

#include "app/app_shell.h"
#include "app/output_file.h"
#include "app/save_file_dialog.h"
#include "common/report.h"
#include "common/settings.h"
#include "devicesupport/dialog_styling.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/date_picker.h"
#include "platform/ui/message_box.h"

namespace app {
namespace {

using platform::UtcSeconds;
// Only the date pickers and the report's push buttons take the tab stop; the image buttons and
// statics leave it out.
constexpr uint32_t kTab = platform::WS_TABSTOP;
// Both pages answer this message by opening their own help topic through the context's callback,
// when one is set.
constexpr uint32_t kWmHelp = 0x0053;
// Both pages swallow this message by returning 0 before the base window procedure sees it.
constexpr uint32_t kDiscardedMessage = 0x62;

// Legend colours: green for received (online in money mode), blue for sent (additional traffic),
// red for the limit line, which Swatch draws as a thin bar on white rather than a full block.
constexpr gfx::ColorRef kGreen = gfx::Rgb(185, 246, 117);
constexpr gfx::ColorRef kBlue = gfx::Rgb(0, 1, 207);
constexpr gfx::ColorRef kRed = gfx::Rgb(204, 0, 0);

// Page templates in dialog units, for a page 192 units wide (240 pixels).
const ui::DialogTemplate& ChartTemplate() {
  using ui::kButtonClass, ui::kStaticClass, ui::kDatePickerClass;
  // Built once on first use. The image buttons start at 16×13 dialog units, but OnInitDialog
  // resizes them to the scaled size of the ButtonImage bitmaps.
  static const ui::DialogTemplate kTemplate = {
      134,
      "Chart",
      192,
      150,
      0,
      {
          {kIdMoneyButton, kButtonClass, "", ui::BS_OWNERDRAW, 3, 17, 16, 13},
          {kIdTrafficButton, kButtonClass, "", ui::BS_OWNERDRAW, 20, 17, 16, 13},
          {kIdChartDate, kDatePickerClass, "", kTab, 42, 18, 66, 12},
          {kIdHoursButton, kButtonClass, "", ui::BS_BITMAP, 122, 17, 16, 13},
          {kIdDaysButton, kButtonClass, "", ui::BS_BITMAP, 139, 17, 16, 13},
          {kIdMonthsButton, kButtonClass, "", ui::BS_BITMAP, 156, 17, 16, 13},
          {kIdChart, kStaticClass, "", ui::SS_BITMAP, 2, 33, 188, 100},
          {kIdReceivedSwatch, kStaticClass, "", ui::SS_BITMAP, 3, 138, 10, 6},
          {kIdReceivedText, kStaticClass, "Received", ui::SS_LEFT, 15, 136, 42, 9},
          {kIdSentSwatch, kStaticClass, "", ui::SS_BITMAP, 59, 138, 10, 6},
          {kIdSentText, kStaticClass, "Sent", ui::SS_LEFT, 71, 136, 28, 9},
          {kIdLimitSwatch, kStaticClass, "", ui::SS_BITMAP, 101, 138, 10, 6},
          {kIdInclusiveText, kStaticClass, "Inclusive data", ui::SS_LEFT, 113, 136, 79, 9},
      }};
  return kTemplate;
}

const ui::DialogTemplate& ReportTemplate() {
  using ui::kButtonClass, ui::kStaticClass, ui::kDatePickerClass;
  // Labels use id -1 because they are never looked up. kIdReportView is only a placeholder:
  // OnInitDialog lays the HTML view over it, and Layout stretches it to the page's bottom right.
  static const ui::DialogTemplate kTemplate = {
      145,
      "Report",
      192,
      150,
      0,
      {
          {-1, kStaticClass, "From:", ui::SS_LEFT, 3, 6, 27, 10},
          {kIdReportFrom, kDatePickerClass, "", kTab, 30, 4, 66, 12},
          {-1, kStaticClass, "To:", ui::SS_LEFT, 100, 6, 19, 10},
          {kIdReportTo, kDatePickerClass, "", kTab, 120, 4, 66, 12},
          {kIdGenerate, kButtonClass, "Generate", ui::BS_PUSHBUTTON | kTab, 3, 20, 60, 14},
          {kIdGenerateToFile, kButtonClass, "Generate to File", ui::BS_PUSHBUTTON | kTab, 68, 20,
           80, 14},
          {kIdReportView, kStaticClass, "", ui::SS_LEFT, 0, 38, 192, 112},
          {kIdReportHidden, kStaticClass, "", ui::SS_LEFT, 0, 0, 1, 1, true},
      }};
  return kTemplate;
}

// The time of day is dropped, so TimeOf(DateOf(t)) gives noon of t's local day rather than t
// itself.
ui::Date DateOf(platform::TimeZone& zone, UtcSeconds t) {
  const platform::LocalTime local = zone.ToLocal(t);
  return ui::Date{local.year, local.month, local.day};
}

// A picker's date as a time: noon of that local day keeps it clear of clock changes.
UtcSeconds TimeOf(platform::TimeZone& zone, const ui::Date& d) {
  // Only year, month, day and hour are filled; the other fields keep LocalTime's defaults.
  platform::LocalTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.hour = 12;
  return zone.FromLocal(t);
}

// The pictures of the image buttons: a framed face with a short text, inverted when selected.
gfx::Bitmap ButtonImage(const gfx::Dpi& dpi, std::string_view text, bool selected) {
  // Sized 20×21 scaled pixels, the same size OnInitDialog gives the buttons, so the picture fills
  // the face; with a scale of two it is 40×42.
  const int w = dpi.ScaleX(20), h = dpi.ScaleY(21);
  gfx::Bitmap bitmap(w, h, selected ? gfx::Rgb(0, 51, 153) : gfx::Rgb(236, 236, 236));
  gfx::DeviceContext dc(&bitmap);
  dc.SelectPen(gfx::Pen::Solid(gfx::Rgb(96, 96, 96)));
  // A null brush makes Rectangle draw only the grey frame and keep the fill given by the bitmap's
  // constructor.
  dc.SelectBrush(gfx::Brush::Null());
  dc.Rectangle(gfx::Rect{0, 0, w, h});
  gfx::LogFont lf;
  lf.height = dpi.ScaleY(12);
  lf.weight = 700;
  lf.face = "Tahoma";
  auto font = gfx::Font::Create(lf);
  // If the font cannot be created, the text is drawn in whatever font the context already holds.
  if (font.ok()) dc.SelectFont(font.value());
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(selected ? gfx::kWhite : gfx::kBlack);
  dc.DrawText(text, gfx::Rect{0, 0, w, h},
              gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  return bitmap;
}

// Makes a legend swatch 12×6 scaled pixels: a solid block of the colour, or with `line` a white
// block crossed by a bar through its middle; at scale one the bar spans rows 2 to 4 of 6.
gfx::Bitmap Swatch(const gfx::Dpi& dpi, gfx::ColorRef colour, bool line) {
  const int w = dpi.ScaleX(12), h = dpi.ScaleY(6);
  gfx::Bitmap bitmap(w, h, line ? gfx::kWhite : colour);
  if (line) {
    gfx::DeviceContext dc(&bitmap);
    dc.FillRect(gfx::Rect{0, h / 2 - dpi.ScaleY(1), w, h / 2 + dpi.ScaleY(1)}, colour);
  }
  return bitmap;
}

// The pages store "activepage" through this, 0 for chart and 1 for report; the sheet reads it to
// choose the page it opens on.
void WriteDword(PageContext& c, std::string_view name, uint32_t value) {
  common::ProductKey(c.registry()).WriteDword(name, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CChartCtrl

void CChartCtrl::SetData(const common::ChartData& data, bool force) {
  // Keeps its own copy, so Repaint can redraw later without the caller's data.
  data_ = data;
  scale_ = common::ChartScaleMaximum(data_, scale_, force);
}

void CChartCtrl::Repaint() {
  const platform::Rect r = host_->ClientRect();
  // Nothing is drawn while the host has an empty client rect.
  if (r.width() <= 0 || r.height() <= 0) return;
  // Each call draws a fresh white bitmap at the host's client size and hands it to the host, which
  // shows it after Invalidate.
  gfx::Bitmap bitmap(r.width(), r.height(), gfx::kWhite);
  gfx::DeviceContext dc(&bitmap);
  DrawChart(dc, gfx::Rect{0, 0, r.width(), r.height()}, data_, scale_, style_);
  host_->SetBitmap(std::move(bitmap));
  host_->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// CChartPage

CChartPage::CChartPage(PageContext& context)
    : appui::CMyPropertyPage(context.app, ChartTemplate(), "Chart", /*scrollable=*/false,
                             /*wants_input_panel=*/false),
      context_(context) {}

bool CChartPage::OnInitDialog() {
  common::SettingsKey key = common::ProductKey(context_.registry());
  money_ = key.ReadDword("ismoneychart", 0) != 0;
  // The period numbers are 0 hours, 1 days and 2 months; any stored value outside that range falls
  // back to days.
  period_ = static_cast<int>(key.ReadDword("activetimeperiod", 1));
  if (period_ < 0 || period_ > 2) period_ = 1;
  // With no stored date, the chart opens on the current time.
  date_ = key.ReadDword("chartdate", context_.data.clock->UtcNow());
  appui::CMyPropertyPage::OnInitDialog();
  // The picker exists only after the base OnInitDialog has built the controls, so the date is set
  // here.
  Item<ui::DatePicker>(kIdChartDate)->SetDate(DateOf(*context_.data.zone, date_));

  const gfx::Dpi& dpi = ui().dpi();
  for (int id :
       {kIdMoneyButton, kIdTrafficButton, kIdHoursButton, kIdDaysButton, kIdMonthsButton}) {
    ui::Button* button = Item<ui::Button>(id);
    const platform::Rect r = button->RectInParent();
    // Each image button is resized to ButtonImage's 20×21 scaled size and set to send its command
    // on pen down.
    button->Move({r.left, r.top, r.left + dpi.ScaleX(20), r.top + dpi.ScaleY(21)});
    button->set_command_on_pen_down(true);
  }
  Item<ui::StaticControl>(kIdReceivedSwatch)->SetBitmap(Swatch(dpi, kGreen, false));
  Item<ui::StaticControl>(kIdSentSwatch)->SetBitmap(Swatch(dpi, kBlue, false));
  Item<ui::StaticControl>(kIdLimitSwatch)->SetBitmap(Swatch(dpi, kRed, true));

  ChartStyle style;
  style.dpi = dpi;
  style.font = ChartFont(dpi);
  // The style carries the currency symbol, the translated unit names and the locale's hour format,
  // so axis labels follow the device's settings.
  style.currency_symbol = CurrencySymbolOf(*context_.data.locale);
  style.kilobytes = context_.app.Translate("KB");
  style.megabytes = context_.app.Translate("MB");
  style.hours_24 = context_.data.locale->Is24Hour();
  platform::Locale* locale = context_.data.locale.get();
  // The lambda keeps a raw pointer to the locale inside the chart's style, so the context's locale
  // must outlive the chart control.
  style.hour_label = [locale](int hour) {
    platform::LocalTime t;
    t.hour = hour;
    return locale->FormatHour(t);
  };
  // initialised_ is set only after the chart exists, so picker notices raised during setup do not
  // trigger a refresh.
  chart_ = std::make_unique<CChartCtrl>(Item<ui::StaticControl>(kIdChart), std::move(style));
  initialised_ = true;
  // Order matters: UpdateImages sets the label texts and flows the legend, Layout sizes the chart
  // and legend row, then Refresh builds the data at the final size.
  UpdateImages();
  Layout();
  Refresh(true);
  return true;
}

void CChartPage::UpdateImages() {
  const gfx::Dpi& dpi = ui().dpi();
  Item<ui::Button>(kIdMoneyButton)
      ->SetOwnerDraw([dpi, on = money_](gfx::DeviceContext& dc, const gfx::Rect& r, bool) {
        const gfx::Bitmap b = ButtonImage(dpi, "$", on);
        dc.BitBlt(r.left, r.top, b.width(), b.height(), b, 0, 0);
      });
  Item<ui::Button>(kIdTrafficButton)
      ->SetOwnerDraw([dpi, on = !money_](gfx::DeviceContext& dc, const gfx::Rect& r, bool) {
        const gfx::Bitmap b = ButtonImage(dpi, "KB", on);
        dc.BitBlt(r.left, r.top, b.width(), b.height(), b, 0, 0);
      });
  // Exactly one period button is drawn selected for a period_ of 0, 1 or 2.
  Item<ui::Button>(kIdHoursButton)->SetBitmap(ButtonImage(dpi, "24", period_ == 0));
  Item<ui::Button>(kIdDaysButton)->SetBitmap(ButtonImage(dpi, "31", period_ == 1));
  Item<ui::Button>(kIdMonthsButton)->SetBitmap(ButtonImage(dpi, "12", period_ == 2));
  // Money mode has no limit line, so its swatch and text are hidden, and the other two labels
  // become Online and Additional traffic.
  Item<ui::Control>(kIdInclusiveText)->Show(!money_);
  Item<ui::Control>(kIdLimitSwatch)->Show(!money_);
  Item<ui::Control>(kIdReceivedText)
      ->SetText(context_.app.Translate(money_ ? "Online" : "Received"));
  Item<ui::Control>(kIdSentText)
      ->SetText(context_.app.Translate(money_ ? "Additional traffic" : "Sent"));
  // The label texts may have changed width, so the row is flowed again before the buttons repaint.
  FlowLegend();
  for (int id :
       {kIdMoneyButton, kIdTrafficButton, kIdHoursButton, kIdDaysButton, kIdMonthsButton}) {
    GetDlgItem(id)->Invalidate();
  }
}

void CChartPage::Refresh(bool force) {
  // Does nothing before the window exists or before OnInitDialog has made the chart control.
  if (hwnd() == 0 || !chart_) return;
  ui::WaitCursor wait(ui());
  // The picker holds the date; it is read back as local noon, and all three chart settings are
  // saved on each refresh so the next start restores them.
  date_ = TimeOf(*context_.data.zone, Item<ui::DatePicker>(kIdChartDate)->date());
  {
    common::SettingsKey key = common::ProductKey(context_.registry());
    key.WriteDword("ismoneychart", money_ ? 1 : 0);
    key.WriteDword("activetimeperiod", static_cast<uint32_t>(period_));
    key.WriteDword("chartdate", date_);
  }
  common::ChartQuery query;
  query.period = static_cast<common::ChartPeriod>(period_);
  query.money = money_;
  query.date = date_;
  // With no payment day from the sheet, billing months start on day 1; the tariff is set only when
  // the sheet has one.
  query.payment_day = context_.payment_day ? *context_.payment_day : 1;
  if (context_.tariff) query.tariff = *context_.tariff;
  const common::ChartData data =
      common::BuildChart(query, *context_.data.zone, context_.data.History(context_.profile));
  title_ = common::ChartTitle(query, data, *context_.data.zone, *context_.data.locale,
                              &context_.data.table);
  chart_->SetData(data, force);
  chart_->Repaint();
  // Only the top strip, 30 scaled pixels high across the screen, is invalidated and painted at
  // once, because Paint draws the new title there.
  const platform::Rect strip{0, 0, ui().screen().width, ui().ScaleY(30)};
  ws().InvalidateRect(hwnd(), &strip, false);
  ws().UpdateWindow(hwnd());
}

void CChartPage::FlowLegend() {
  // From the first swatch on, each swatch and then its text as wide as it is, so that a longer
  // text ("Additional traffic", a translation) moves the next pair along instead of being cut.
  const int gap = ui().ScaleX(2);
  const int page_right = ClientRect().right;
  int x = Item<ui::Control>(kIdReceivedSwatch)->RectInParent().left;
  const std::pair<int, int> pairs[] = {{kIdReceivedSwatch, kIdReceivedText},
                                       {kIdSentSwatch, kIdSentText},
                                       {kIdLimitSwatch, kIdInclusiveText}};
  for (const auto& [swatch_id, text_id] : pairs) {
    if (text_id == kIdInclusiveText && money_) break;  // no limit line in money mode
    ui::Control* swatch = Item<ui::Control>(swatch_id);
    ui::Control* text = Item<ui::Control>(text_id);
    const platform::Rect s = swatch->RectInParent();
    swatch->Move({x, s.top, x + s.width(), s.bottom});
    // Example at scale one: a gap of 2 and a 10-pixel swatch starting at x=4 put the swatch at
    // 4–14 and the text at 16; a 40-pixel text then moves the next swatch to 16+40+4=60.
    x += s.width() + gap;
    const platform::Rect t = text->RectInParent();
    // Text width is measured in the control's font plus one pixel, and the template width is kept
    // when there is no font; the right edge is clipped to the page, but x still advances by the
    // full width.
    const int w = text->font() ? text->font()->TextWidth(text->text()) + 1 : t.width();
    text->Move({x, t.top, std::min(page_right, x + w), t.bottom});
    x += w + 2 * gap;
  }
}

void CChartPage::Layout() {
  // Layout is left as it is before the chart control exists and while the input panel is up.
  if (!chart_ || ui().input_panel_up()) return;
  const platform::Rect page = ClientRect();
  const gfx::Dpi& dpi = ui().dpi();
  ui::Control* received = Item<ui::Control>(kIdReceivedText);
  const int legend_height = received->RectInParent().height();
  // The legend row sits 4 scaled pixels above the page bottom: a 200-pixel page and 12-pixel texts
  // put it at y=184, and the chart stretches from its template top down to 184, 2 pixels in from
  // each side.
  const int legend_top = page.bottom - dpi.ScaleX(4) - legend_height;
  ui::Control* chart = Item<ui::Control>(kIdChart);
  const platform::Rect c = chart->RectInParent();
  chart->Move({c.left, c.top, c.left + page.width() - 2 * dpi.ScaleX(2), legend_top});
  for (int id : {kIdReceivedText, kIdSentText, kIdInclusiveText}) {
    ui::Control* text = Item<ui::Control>(id);
    const platform::Rect r = text->RectInParent();
    text->Move({r.left, legend_top, r.right, legend_top + r.height()});
  }
  for (int id : {kIdReceivedSwatch, kIdSentSwatch, kIdLimitSwatch}) {
    ui::Control* swatch = Item<ui::Control>(id);
    const platform::Rect r = swatch->RectInParent();
    // Swatches are centred on the text row, so a 6-pixel swatch in a 12-pixel row sits 3 pixels
    // below its top.
    const int top = legend_top + (legend_height - r.height()) / 2;
    swatch->Move({r.left, top, r.right, top + r.height()});
  }
  FlowLegend();  // the row may be wider or narrower now
}

// The page shown last is the one the next start opens on.
bool CChartPage::OnSetActive() {
  WriteDword(context_, "activepage", 0);
  return appui::CMyPropertyPage::OnSetActive();
}

bool CChartPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  switch (id) {
    case kIdTrafficButton:
    case kIdMoneyButton: {
      // Both mode buttons share one branch; pressing the mode already selected does nothing, with
      // no redraw and no settings write.
      const bool money = id == kIdMoneyButton;
      if (money_ != money) {
        money_ = money;
        UpdateImages();
        Refresh(true);
      }
      return true;
    }
    case kIdHoursButton:
    case kIdDaysButton:
    case kIdMonthsButton: {
      // Relies on the three period ids being consecutive, giving 0, 1 and 2, the same numbers
      // stored in activetimeperiod and cast to ChartPeriod.
      const int period = id - kIdHoursButton;
      if (period_ != period) {
        period_ = period;
        UpdateImages();
        Refresh(true);
      }
      return true;
    }
  }
  return appui::CMyPropertyPage::OnCommand(id, code, from);
}

bool CChartPage::OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) {
  if (id == kIdChartDate && header->code == ui::DTN_DATETIMECHANGE) {
    // Changes reaching the page before initialisation, such as the SetDate in OnInitDialog, do not
    // build a chart.
    if (initialised_) Refresh(true);
    return true;
  }
  if (id == kIdChartDate && header->code == ui::NM_KILLFOCUS) {
    // The input panel is put away when the picker loses focus; both notices are handled here and
    // not passed on.
    ui().SetInputPanel(false);
    return true;
  }
  return appui::CMyPropertyPage::OnNotify(id, header, result);
}

ui::LResult CChartPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  switch (msg) {
    case kDiscardedMessage:
      return 0;
    case platform::WM_ACTIVATE:
      // The low word of wparam holds the activation state; only an active activation records this
      // page.
      if ((wparam & 0xFFFF) == platform::WA_ACTIVE) WriteDword(context_, "activepage", 0);
      break;
    case kWmHelp:
      if (context_.show_help) context_.show_help("chart");
      break;
    case platform::WM_SIZE: {
      // The base handles the size first, so ClientRect is current before the chart is laid out and
      // rebuilt with a forced scale.
      const ui::LResult r = appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
      if (chart_) {
        Layout();
        Refresh(true);
      }
      return r;
    }
  }
  return appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
}

void CChartPage::Paint(gfx::DeviceContext& dc) {
  appui::CMyPropertyPage::Paint(dc);
  devicesupport::ScreenInfo screen;
  screen.dpi = ui().dpi();
  screen.width = ui().screen().width;
  // Draws the title from the last Refresh over the base page, in the strip that Refresh
  // invalidates.
  devicesupport::DrawTitleStrip(dc, title_, 23, 0, screen);
}

// ---------------------------------------------------------------------------------------------
// CReportPage

CReportPage::CReportPage(PageContext& context)
    : appui::CMyPropertyPage(context.app, ReportTemplate(), "Report", /*scrollable=*/false,
                             /*wants_input_panel=*/false),
      context_(context) {}

bool CReportPage::OnInitDialog() {
  common::SettingsKey key = common::ProductKey(context_.registry());
  const UtcSeconds now = context_.data.clock->UtcNow();
  // The defaults run from now to one day later (86400 seconds); the stored values are read before
  // the base OnInitDialog creates the pickers.
  from_ = key.ReadDword("reportdatefrom", now);
  to_ = key.ReadDword("reportdateto", now + 86400);
  appui::CMyPropertyPage::OnInitDialog();
  Item<ui::DatePicker>(kIdReportFrom)->SetDate(DateOf(*context_.data.zone, from_));
  Item<ui::DatePicker>(kIdReportTo)->SetDate(DateOf(*context_.data.zone, to_));
  // The HTML view lies over the static that holds its place, one pixel higher.
  ui::Control* host = Item<ui::Control>(kIdReportView);
  const platform::Rect r = host->RectInParent();
  platform::CreateWindowParams params;
  params.class_name = ui::kHtmlViewClass;
  params.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPSIBLINGS;
  params.parent = hwnd();
  params.x = r.left;
  // The view is created one scaled pixel higher and one pixel wider than the placeholder; Layout
  // keeps the same offsets.
  params.y = r.top - ui().ScaleY(1);
  params.width = r.width() + 1;
  params.height = r.height();
  const platform::Hwnd view = ws().CreateWindow(params);
  // Only a window that resolves to an HtmlView is kept; otherwise view_ stays null, and Show,
  // Generate and Layout leave the view alone.
  view_ = dynamic_cast<ui::HtmlView*>(ui().FromHandle(view));
  if (view_) view_->set_id(10);
  // Until a report is generated, the view shows the translated "Empty." text.
  body_ = context_.app.Translate("Empty.");
  Show();
  Layout();
  return true;
}

void CReportPage::ReadPickers() {
  // Both ends are read as local noon; Query passes them to PrepareReportRange, which makes the
  // report's range.
  from_ = TimeOf(*context_.data.zone, Item<ui::DatePicker>(kIdReportFrom)->date());
  to_ = TimeOf(*context_.data.zone, Item<ui::DatePicker>(kIdReportTo)->date());
}

common::ReportQuery CReportPage::Query() const {
  common::ReportQuery query;
  query.range = common::PrepareReportRange(*context_.data.zone, from_, to_);
  if (context_.tariff) query.tariff = *context_.tariff;
  query.payment_day = context_.payment_day ? *context_.payment_day : 1;
  return query;
}

// Every call rebuilds the whole document: the shared head, the current body and the tail, ended by
// EndOfSource before repainting.
void CReportPage::Show() {
  if (!view_) return;
  view_->Clear();
  view_->AddText(common::kReportHtmlHead);
  view_->AddText(body_);
  view_->AddText(common::kReportHtmlTail);
  view_->EndOfSource();
  view_->Invalidate();
}

void CReportPage::Generate() {
  if (view_) view_->Clear();
  ui::WaitCursor wait(ui());
  // The pickers are read again here, because from_ and to_ otherwise change only on picker
  // notices.
  ReadPickers();
  body_ =
      common::BuildReport(Query(), *context_.data.zone, *context_.data.locale, &context_.data.table,
                          context_.data.History(context_.profile), common::kReportHtml)
          .html_body;
  Show();
}

void CReportPage::GenerateToFile() {
  if (sheet()) sheet()->SetText(context_.app.Translate(kProductName));
  // The dialog browses from the device root and offers the txt extension.
  SaveFileDialog dialog(context_.app, *context_.data.root, "txt");
  if (dialog.DoModal(sheet() ? sheet()->hwnd() : hwnd()) != ui::IDOK) return;
  // The export goes to a new file beside the one chosen and replaces it only when whole.
  OutputFile file;
  // Writing happens only when the file opened; the text sink streams the report straight into it,
  // built from a replay of the profile's history rather than the History used by Generate.
  if (file.Open(dialog.host_path(), nullptr)) {
    ui::WaitCursor wait(ui());
    ReadPickers();
    common::ReportSinks sinks;
    sinks.text = ExportTo(&file, *context_.data.locale);
    common::WriteReport(Query(), *context_.data.zone, *context_.data.locale, &context_.data.table,
                        context_.data.HistoryReplay(context_.profile), sinks);
    file.Commit();
  }
  // A failure to open, write or commit shows at most 2000 characters of the error in a stop box.
  if (file.failed()) {
    ui::MessageBox(ui(), hwnd(), file.error().substr(0, 2000), context_.app.Translate(kProductName),
                   ui::MB_OK | ui::MB_ICONSTOP);
  }
}

void CReportPage::Layout() {
  ui::Control* host = Item<ui::Control>(kIdReportView);
  if (!host) return;
  const platform::Rect page = ClientRect();
  const platform::Rect r = host->RectInParent();
  const int one_y = ui().ScaleY(1), one_x = ui().ScaleX(1);
  // The placeholder keeps its template left and top, is stretched to the page's right edge and one
  // scaled pixel past its bottom, and the view keeps its offsets from creation.
  host->Move({r.left, r.top, page.right, page.bottom + one_y});
  if (view_) {
    const platform::Rect h = host->RectInParent();
    view_->Move({h.left, h.top - one_y, h.right + one_x, h.bottom});
  }
}

bool CReportPage::OnSetActive() {
  WriteDword(context_, "activepage", 1);
  return appui::CMyPropertyPage::OnSetActive();
}

bool CReportPage::OnCommand(int id, uint16_t code, ui::Hwnd from) {
  if (id == kIdGenerate && code == ui::BN_CLICKED) {
    Generate();
    return true;
  }
  if (id == kIdGenerateToFile && code == ui::BN_CLICKED) {
    GenerateToFile();
    return true;
  }
  return appui::CMyPropertyPage::OnCommand(id, code, from);
}

bool CReportPage::OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) {
  // A change in either picker saves both dates, so a restart reopens the same range even if no
  // report was generated.
  if ((id == kIdReportFrom || id == kIdReportTo) && header->code == ui::DTN_DATETIMECHANGE) {
    ReadPickers();
    common::SettingsKey key = common::ProductKey(context_.registry());
    key.WriteDword("reportdatefrom", from_);
    key.WriteDword("reportdateto", to_);
    return true;
  }
  if ((id == kIdReportFrom || id == kIdReportTo) && header->code == ui::NM_KILLFOCUS) {
    ui().SetInputPanel(false);
    return true;
  }
  return appui::CMyPropertyPage::OnNotify(id, header, result);
}

ui::LResult CReportPage::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  switch (msg) {
    case kDiscardedMessage:
      return 0;
    case platform::WM_ACTIVATE:
      // Records the report page (1) when the window becomes active, the same value OnSetActive
      // writes.
      if ((wparam & 0xFFFF) == platform::WA_ACTIVE) WriteDword(context_, "activepage", 1);
      break;
    case kWmHelp:
      if (context_.show_help) context_.show_help("report");
      break;
    case platform::WM_SIZE: {
      const ui::LResult r = appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
      // Only the layout changes on resize; the report itself is not rebuilt.
      Layout();
      return r;
    }
  }
  return appui::CMyPropertyPage::WindowProc(msg, wparam, lparam);
}

void CReportPage::Paint(gfx::DeviceContext& dc) {
  appui::CMyPropertyPage::Paint(dc);
  ui::Control* host = Item<ui::Control>(kIdReportView);
  if (!host) return;
  // Draws a black rule one scaled pixel thick just above the view, which starts one scaled pixel
  // above the placeholder.
  const int y = host->RectInParent().top - 1;
  dc.FillRect(gfx::Rect{0, y - ui().ScaleY(1), ClientRect().width(), y}, gfx::kBlack);
}

}  // namespace app
