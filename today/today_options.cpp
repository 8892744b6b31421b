// The item's options: the two-page sheet ("Display", "Additional Items") the Today screen opens
// through template 500, on the main application's page bases (translated texts, styling).
#include "today/today_options.h"

#include <cstdio>

#include "appui/app_pages.h"
#include "common/settings.h"
#include "platform/gfx/font.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "today/today_item.h"

namespace today {

using namespace platform;

namespace {

// Control ids of the two pages.
constexpr int kInterval = 1000, kIntervalSpin = 1001, kPeriod = 1011, kShowTraffic = 1012,
              kShowCost = 1013, kShowSpeed = 1014;
constexpr int kBrightness = 1002, kBattery = 1003, kConnect = 1004, kBrowser = 1005, kInbox = 1006;

constexpr uint32_t kTab = WS_TABSTOP;
// Auto check boxes toggle themselves on a tap, so Checked reads their state with no command
// handling.
constexpr uint32_t kCheck = ui::BS_AUTOCHECKBOX | kTab;

// Built once on the first call and shared by every sheet; each control entry gives id, class,
// text, style, then position and size in template units.
const ui::DialogTemplate& DisplayTemplate() {
  // The interval edit is numeric and read only, so only the up-down changes it, writing its
  // position into the edit as an integer.
  static const ui::DialogTemplate t = {
      115,
      "Display",
      186,
      95,
      0,
      {
          {-1, ui::kStaticClass, "Refresh every", ui::SS_LEFT | WS_GROUP, 4, 22, 80, 10},
          {kInterval, ui::kEditClass, "", ui::ES_NUMBER | ui::ES_READONLY | WS_BORDER | kTab, 84,
           20, 36, 12},
          {kIntervalSpin, ui::kUpDownClass, "",
           ui::UDS_SETBUDDYINT | ui::UDS_ALIGNRIGHT | ui::UDS_ARROWKEYS | ui::UDS_AUTOBUDDY |
               ui::UDS_NOTHOUSANDS,
           146, 19, 11, 13},
          {-1, ui::kStaticClass, "seconds", ui::SS_LEFT | WS_GROUP, 123, 22, 50, 10},
          {kShowTraffic, ui::kButtonClass, "Traffic status for:", kCheck | ui::BS_NOTIFY, 4, 34,
           175, 10},
          {kPeriod, ui::kComboBoxClass, "", ui::CBS_DROPDOWNLIST | kTab, 84, 33, 50, 93},
          {kShowCost, ui::kButtonClass, "Traffic cost", kCheck, 4, 45, 145, 10},
          {kShowSpeed, ui::kButtonClass, "Current connection speed", kCheck, 4, 56, 145, 11},
      }};
  return t;
}

// The check boxes are listed in the order the ItemsPage stack moves them.
const ui::DialogTemplate& ItemsTemplate() {
  static const ui::DialogTemplate t = {
      114,
      "Additional Items",
      186,
      141,
      0,
      {
          {kBrightness, ui::kButtonClass, "Brightness panel", kCheck, 4, 16, 145, 10},
          {kBattery, ui::kButtonClass, "Battery panel", kCheck, 4, 28, 145, 10},
          {kConnect, ui::kButtonClass, "Connection status icon", kCheck, 4, 39, 145, 10},
          {kBrowser, ui::kButtonClass, "Browser icon", kCheck, 4, 50, 145, 10},
          {kInbox, ui::kButtonClass, "Inbox icon", kCheck, 4, 61, 145, 10},
      }};
  return t;
}

// A page of the sheet: the header strip on top, the check boxes stacked under the first.
class TodayPage : public appui::CLocalizedPropertyPage {
 public:
  // `stack` lists check box ids from top to bottom; the first one sets the left edge, width and
  // height for the rest.
  TodayPage(appui::AppUi& app, TodayPlugin& plugin, const ui::DialogTemplate& tmpl,
            std::string_view caption, std::vector<int> stack)
      : CLocalizedPropertyPage(app, tmpl, caption), plugin_(plugin), stack_(std::move(stack)) {}

 protected:
  ui::Button* CheckBox(int id) const { return Item<ui::Button>(id); }
  // A missing control counts as unchecked, so OnApply stores 0 for it.
  bool Checked(int id) const { return CheckBox(id) != nullptr && CheckBox(id)->checked(); }
  void SetChecked(int id, uint32_t value) {
    if (ui::Button* b = CheckBox(id)) b->SetCheck(value != 0);
  }
  // Each check box after the first goes right under the one before, with the first's left
  // edge, width and height.
  void Stack() {
    ui::Control* first = GetDlgItem(stack_.front());
    if (first == nullptr) return;
    Rect r = ws().GetWindowRect(first->hwnd());
    Point top_left = ws().ScreenToClient(hwnd(), {r.left, r.top});
    // Our fonts make the check boxes taller than the template's: the first one is kept below
    // the header's line, which it would otherwise cover.
    int below_header = ui().ScaleY(26);
    // The first box is only ever moved down, never up.
    if (top_left.y < below_header) {
      top_left.y = below_header;
      ws().MoveWindow(first->hwnd(), top_left.x, top_left.y, r.width(), r.height(), true);
    }
    int bottom = top_left.y + r.height();
    // Each next box goes 2 units under the previous one's bottom: a 20-pixel box at y 52 with
    // ScaleY(2) at 4 puts the next at 76, the one after at 100. A missing id is skipped with no
    // gap left.
    for (size_t i = 1; i < stack_.size(); ++i) {
      ui::Control* c = GetDlgItem(stack_[i]);
      if (c == nullptr) continue;
      int top = bottom + ui().ScaleY(2);
      ws().MoveWindow(c->hwnd(), top_left.x, top, r.width(), r.height(), true);
      bottom = top + r.height();
    }
  }
  // Draws text 18 as a bold dark-blue title over the base page, then a black line one unit high at
  // y 24 units across the screen width, the line Stack keeps the first check box under.
  void Paint(gfx::DeviceContext& dc) override {
    CLocalizedPropertyPage::Paint(dc);
    gfx::LogFont lf;
    lf.face = "Tahoma";
    lf.weight = 700;
    lf.height = ui().ScaleY(13);
    auto font = gfx::Font::Create(lf);
    // When the font cannot be made, the context's current font draws the title.
    if (font.ok()) dc.SelectFont(font.value());
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.SetTextColor(gfx::Rgb(0, 0, 156));
    dc.DrawText(plugin_.texts()[18],
                gfx::Rect{ui().ScaleX(8), ui().ScaleY(2), ui().ScaleX(240), ui().ScaleY(23)},
                gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
    int y = ui().ScaleY(24);
    dc.FillRect(gfx::Rect{0, y, ui().ScaleX(ui().screen().width), y + ui().ScaleY(1)}, gfx::kBlack);
  }
  // After a page's values were taken: the figures are asked for again.
  void Refresh() {
    // Forgetting first makes the reply that arrives inside SendDataRequest count as new, so the
    // traffic text is rebuilt with the new options.
    plugin_.ForgetFigures();
    plugin_.SendDataRequest();
  }
  ui::Ui& ui() { return app().ui(); }

  TodayPlugin& plugin_;
  std::vector<int> stack_;
};

class DisplayPage : public TodayPage {
 public:
  DisplayPage(appui::AppUi& app, TodayPlugin& plugin)
      : TodayPage(app, plugin, DisplayTemplate(), plugin.texts()[20],
                  {kShowTraffic, kShowCost, kShowSpeed}) {}

 protected:
  bool OnInitDialog() override {
    CLocalizedPropertyPage::OnInitDialog();
    TodayOptions& o = plugin_.options();
    char text[16];
    std::snprintf(text, sizeof(text), "%u", o.refresh_rate);
    if (ui::Control* edit = GetDlgItem(kInterval)) edit->SetText(text);
    // The up-down took the edit as its buddy when it was made (the control before it).
    if (auto* spin = Item<ui::UpDown>(kIntervalSpin)) {
      spin->SetRange(kMinRefreshRate, kMaxRefreshRate);
      spin->SetPosition(static_cast<int>(o.refresh_rate));
    }
    if (ui::Control* edit = GetDlgItem(kInterval)) edit->SetText(text);
    if (auto* combo = Item<ui::ComboBox>(kPeriod)) {
      // Inserting ids 11..14 in order makes the list index equal traffic_type 0..3.
      for (int id = 11; id <= 14; ++id) combo->InsertString(-1, plugin_.texts()[id]);
      combo->SetSelection(static_cast<int>(o.traffic_type));
      // The check box before it is as wide as the page: the list goes in front of it.
      ws().SetWindowPos(combo->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    SetChecked(kShowTraffic, o.show_traffic);
    SetChecked(kShowCost, o.show_cost);
    SetChecked(kShowSpeed, o.show_speed);
    // Cost, speed and period start enabled only when the traffic box is checked.
    UpdateEnabling();
    Stack();
    return true;
  }
  bool OnCommand(int id, uint16_t code, Hwnd from) override {
    // Only the traffic box is handled here; every other command goes to the base page.
    if (id == kShowTraffic) {
      UpdateEnabling();
      return true;
    }
    return CLocalizedPropertyPage::OnCommand(id, code, from);
  }
  bool OnApply() override {
    ui::Control* edit = GetDlgItem(kInterval);
    std::string field = edit != nullptr ? edit->text() : "";
    // At most 32 characters of the field are parsed.
    if (field.size() > 32) field.resize(32);
    std::optional<uint32_t> seconds = ParseInterval(field);
    if (!seconds) {
      ui::MessageBox(ui(), hwnd(), plugin_.texts()[4], plugin_.texts()[5],
                     ui::MB_ICONEXCLAMATION | ui::MB_OK);
      return true;  // nothing of this page is taken
    }
    TodayOptions& o = plugin_.options();
    // A check box's state is stored as 0 or 1.
    o.show_traffic = Checked(kShowTraffic);
    o.show_cost = Checked(kShowCost);
    o.show_speed = Checked(kShowSpeed);
    // With no selection (-1) the stored period stays as it was.
    if (auto* combo = Item<ui::ComboBox>(kPeriod); combo && combo->selection() >= 0) {
      o.traffic_type = static_cast<uint32_t>(combo->selection());
    }
    // An entry of 2 is stored as 3 and 90 as 60; the registry gets the clamped value.
    uint32_t clamped = ClampInterval(*seconds);
    {
      common::SettingsKey key = common::ProductKey(plugin_.platform().registry);
      key.WriteDword("todayrefreshrate", clamped);
      key.WriteDword("todaytraffictype", o.traffic_type);
      key.WriteDword("todayshowtraffic", o.show_traffic);
      key.WriteDword("todayshowcost", o.show_cost);
      key.WriteDword("todayshowspeed", o.show_speed);
    }
    // Only a real change marks the interval, so an unchanged rate leaves the refresh timer running
    // as it is.
    if (clamped != o.refresh_rate) {
      o.refresh_rate = clamped;
      plugin_.MarkIntervalChanged();
    }
    Refresh();
    // Without an item window, a WM_WININICHANGE carrying common::kTodayReloadWParam is posted to
    // the desktop window.
    if (plugin_.item() == kNoWindow) {
      WindowSystem& w = ws();
      w.PostMessage(w.GetDesktopWindow(), WM_WININICHANGE, common::kTodayReloadWParam, 0);
    }
    return true;
  }

 private:
  void UpdateEnabling() {
    bool on = Checked(kShowTraffic);
    for (int id : {kShowCost, kShowSpeed, kPeriod}) {
      // Cost, speed and period follow the traffic box's state.
      if (ui::Control* c = GetDlgItem(id)) c->Enable(on);
    }
  }
};

class ItemsPage : public TodayPage {
 public:
  ItemsPage(appui::AppUi& app, TodayPlugin& plugin)
      : TodayPage(app, plugin, ItemsTemplate(), plugin.texts()[21],
                  {kBrightness, kBattery, kConnect, kBrowser, kInbox}) {}

 protected:
  bool OnInitDialog() override {
    CLocalizedPropertyPage::OnInitDialog();
    const TodayOptions& o = plugin_.options();
    SetChecked(kBattery, o.show_battery);
    SetChecked(kConnect, o.show_connect);
    SetChecked(kBrightness, o.show_brightness);
    SetChecked(kBrowser, o.show_ie);
    SetChecked(kInbox, o.show_inbox);
    Stack();
    return true;
  }
  bool OnApply() override {
    TodayOptions& o = plugin_.options();
    o.show_connect = Checked(kConnect);
    o.show_battery = Checked(kBattery);
    o.show_brightness = Checked(kBrightness);
    o.show_ie = Checked(kBrowser);
    o.show_inbox = Checked(kInbox);
    {
      common::SettingsKey key = common::ProductKey(plugin_.platform().registry);
      key.WriteDword("todayshowbattery", o.show_battery);
      key.WriteDword("todayshowbrightness", o.show_brightness);
      key.WriteDword("todayshowie", o.show_ie);
      key.WriteDword("todayshowinbox", o.show_inbox);
      key.WriteDword("todayshowconnect", o.show_connect);
    }
    // The figures are not forgotten, so the reply repaints only what it changed; the whole window
    // is then invalidated with erase because the set of elements may differ.
    plugin_.SendDataRequest();
    if (plugin_.item() != kNoWindow) ws().InvalidateRect(plugin_.item(), nullptr, true);
    return true;
  }
};

}  // namespace

// The sheet with an empty menu bar of its own, so that the Today screen's soft keys do not show
// under it.
class TodaySheet : public appui::CMyPropertySheet {
 public:
  using CMyPropertySheet::CMyPropertySheet;

 protected:
  bool OnInitDialog() override {
    // The menu bar is made before the base sheet initializes.
    ui::MenuBar::Create(app().ui(), *this);
    return CMyPropertySheet::OnInitDialog();
  }
};

// Members are built in declaration order, so the AppUi exists before the sheet and the pages that
// take it; the display page is added first, the items page second.
struct OptionsSheet::Parts {
  Parts(TodayPlugin& plugin, ui::Ui& ui, const common::LocalizationTable* table)
      : app(ui, table), sheet(app, "Quorlane Tallyband"), display(app, plugin), items(app, plugin) {
    sheet.AddPage(&display);
    sheet.AddPage(&items);
  }
  appui::AppUi app;
  TodaySheet sheet;
  DisplayPage display;
  ItemsPage items;
};

// Parts sits behind a unique_ptr, and the destructor is defaulted here, where Parts is a complete
// type.
OptionsSheet::OptionsSheet(TodayPlugin& plugin, ui::Ui& ui, const common::LocalizationTable* table)
    : parts_(std::make_unique<Parts>(plugin, ui, table)) {}
OptionsSheet::~OptionsSheet() = default;
ui::PropertySheet& OptionsSheet::sheet() { return parts_->sheet; }

int32_t TodayPlugin::OptionsDialogProc(Hwnd dialog, uint32_t msg, WParam, LParam) {
  // Every message, WM_INITDIALOG included, returns 0.
  if (msg != WM_INITDIALOG) return 0;
  ScreenInfo screen = ws_.GetScreenInfo();
  // The plugin's dpi is read again from the current screen before the sheet is built.
  dpi_ = {screen.dpi_x, screen.dpi_y};
  OptionsSheet options(*this, platform_.ui, &table_);
  // DoModal returns only when the sheet closes; the item window, if any, is then repainted with
  // whatever options were applied.
  options.sheet().DoModal(dialog);
  if (item_ != kNoWindow) ws_.InvalidateRect(item_, nullptr, true);
  return 0;
}

}  // namespace today
