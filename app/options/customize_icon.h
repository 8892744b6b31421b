// The icon customisation: a sheet with one page per taskbar icon bar, where the user picks the
// bar's type, unit, full-scale value and whether it restarts when full; each page that was shown
// stores its bar on OK.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/options/options_entry.h"
#include "appui/app_pages.h"
#include "common/icon_bar_settings.h"

namespace options {

// What the type rules leave the controls of a bar's page.
struct BarControls {
  bool full_enabled = true;
  bool unit_enabled = true;
  bool reset_enabled = true;
  std::string first_unit_item;  // English; the first item of the "Data unit:" list
};
// Applies the rules of the bar's type to `bar` (unit, full value, reset flag) and says how the
// controls show.
BarControls ApplyBarTypeRules(common::IconBarSettings& bar);
// The unit list changed on a Session Traffic bar: unit 0 ("Block") sets the reset flag and
// disables the value and the check box.
void ApplyBarUnitRule(common::IconBarSettings& bar, BarControls& controls);

class CCustomizeIconPage : public appui::CMyPropertyPage {
 public:
  CCustomizeIconPage(const OptionsContext& context, int bar_index);
  const common::IconBarSettings& bar() const { return bar_; }
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void ShowControls(const BarControls& controls);

  const OptionsContext& context_;
  int bar_index_;
  common::IconBarSettings bar_;
};

class CCustomizeIconSheet : public ui::PropertySheet {
 public:
  explicit CCustomizeIconSheet(const OptionsContext& context);
  ~CCustomizeIconSheet() override;
  CCustomizeIconPage* bar_page(int index) const { return pages_.at(index).get(); }
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;

 protected:
  bool OnInitDialog() override;

 private:
  const OptionsContext& context_;
  std::array<std::unique_ptr<CCustomizeIconPage>, common::kIconBarCount> pages_;
};

}  // namespace options
