/*
 * Builds and runs the Today settings page. BuildTemplate lays out, in dialog units, a header line,
 * one auto radio button per item and an Options button under them. The dialog remembers which
 * radio was clicked and enables Options only when that item has options. A click on Options hands
 * the chosen item's name to the callback the screen gave it. Paint draws the page's bold title and
 * rule on top of the base dialog's painting.
 */
#include "devicehost/today_settings.h"

#include <utility>

#include "platform/gfx/font.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace devicehost {

namespace {

// Dialog units: the page's width, the header's height, and one line of the list.
constexpr int kWidth = 156, kHeader = 18, kLine = 13;

// Worked layout for three items: the header text sits at 22, the radios at 36, 49 and 62, y ends
// at 75, the button goes at 81 and the page is 101 units tall.
ui::DialogTemplate BuildTemplate(const std::vector<TodaySettingsItem>& items) {
  using namespace ui;
  DialogTemplate t;
  t.title = kTodaySettingsTitle;
  t.cx = kWidth;
  t.controls.push_back({TodaySettingsDialog::kHeaderId, kStaticClass, "Items on the Today screen:",
                        SS_LEFT | platform::WS_GROUP, 6, kHeader + 4, kWidth - 12, 10});
  int y = kHeader + 18;
  for (size_t i = 0; i < items.size(); ++i) {
    // Only the first radio starts a group and takes a tab stop, so the radios form one group; the
    // Options button's WS_GROUP ends it.
    uint32_t style = BS_AUTORADIOBUTTON | (i == 0 ? platform::WS_TABSTOP | platform::WS_GROUP : 0);
    t.controls.push_back({TodaySettingsDialog::kFirstItemId + static_cast<int>(i), kButtonClass,
                          items[i].name, style, 10, y, kWidth - 20, 10});
    y += kLine;
  }
  y += 6;
  t.controls.push_back({TodaySettingsDialog::kOptionsId, kButtonClass, "Options...",
                        BS_PUSHBUTTON | platform::WS_TABSTOP | platform::WS_GROUP, kWidth - 66, y,
                        60, 14});
  // Leaves room under the button, which is 14 units tall.
  t.cy = y + 20;
  return t;
}

}  // namespace

// BuildTemplate reads the `items` parameter in the base initialisers, before items_ takes it by
// move in the member initialisers.
TodaySettingsDialog::TodaySettingsDialog(ui::Ui& ui, std::vector<TodaySettingsItem> items,
                                         std::function<void(const std::string&)> open_options)
    : TodaySettingsTemplate{BuildTemplate(items)},
      ui::Dialog(ui, tmpl),
      items_(std::move(items)),
      open_options_(std::move(open_options)) {}

bool TodaySettingsDialog::OnInitDialog() {
  bool result = ui::Dialog::OnInitDialog();
  // The button keeps to the page's right edge, however wide the screen is.
  if (auto* button = GetDlgItem(kOptionsId)) {
    platform::Rect r = button->ScreenRect();
    platform::Point at = ws().ScreenToClient(hwnd(), {r.left, r.top});
    ws().MoveWindow(button->hwnd(), ClientRect().width() - ui().ScaleX(6) - r.width(), at.y,
                    r.width(), r.height(), true);
  }
  // No radio is chosen at first, so Options starts disabled.
  Choose(-1);
  return result;
}

void TodaySettingsDialog::Choose(int index) {
  chosen_ = index;
  // An index of -1, or an item without options, disables the button.
  bool options = index >= 0 && items_[static_cast<size_t>(index)].has_options;
  if (auto* button = GetDlgItem(kOptionsId)) button->Enable(options);
}

// Only clicks are handled here; any other notification goes to the base dialog.
bool TodaySettingsDialog::OnCommand(int id, uint16_t code, platform::Hwnd from) {
  if (code != ui::BN_CLICKED) return ui::Dialog::OnCommand(id, code, from);
  int count = static_cast<int>(items_.size());
  if (id >= kFirstItemId && id < kFirstItemId + count) {
    Choose(id - kFirstItemId);
    return true;
  }
  if (id == kOptionsId) {
    // The chosen item is checked again, because a click can arrive while the button is still
    // enabled from an earlier state.
    if (chosen_ >= 0 && items_[static_cast<size_t>(chosen_)].has_options && open_options_) {
      open_options_(items_[static_cast<size_t>(chosen_)].name);
    }
    return true;
  }
  return ui::Dialog::OnCommand(id, code, from);
}

void TodaySettingsDialog::Paint(gfx::DeviceContext& dc) {
  ui::Dialog::Paint(dc);
  // The page's header as a phone's settings pages have it: its name in bold blue, a rule under.
  platform::Rect header = MapDialogRect(0, 0, kWidth, kHeader);
  gfx::LogFont lf;
  lf.height = -ui().ScaleY(12);
  lf.weight = 700;
  lf.face = "Tahoma";
  // When the bold font cannot be made, the context's current font is used.
  if (auto font = gfx::Font::Create(lf); font.ok()) dc.SelectFont(font.value());
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(gfx::Rgb(0, 64, 160));
  dc.DrawText("Today", gfx::Rect{ui().ScaleX(6), 0, ClientRect().width(), header.bottom},
              gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  // A rule one scaled pixel tall, ending one pixel above the header's bottom.
  dc.FillRect(gfx::Rect{ui().ScaleX(6), header.bottom - ui().ScaleY(2),
                        ClientRect().width() - ui().ScaleX(6), header.bottom - ui().ScaleY(1)},
              gfx::Rgb(0, 64, 160));
}

}  // namespace devicehost
