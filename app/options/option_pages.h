// The pages of the Options sheet: Tariff, Tariff Details, Connection, Day Warn, Month Warn,
// Icon and Pop-up. Each loads its values when it is first shown, checks them in the data
// exchange and writes them in OnOK.
#pragma once

#include <array>
#include <string>

#include "app/options/option_templates.h"
#include "app/options/options_sheet.h"
#include "common/warning_rule.h"

namespace options {

// Overrides OnCommand, OnNotify and WindowProc; FillTariffList is public so it can be called from
// outside the page.
class CTariffPage : public COptionsPage {
 public:
  explicit CTariffPage(COptionsSheet& sheet);
  // Empties and fills the tariff list from the catalogue.
  void FillTariffList();
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;
  bool OnSetActive() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  bool OnNotify(int id, ui::NotifyHeader* header, ui::LResult* result) override;
  void OnOK() override;

 private:
  void SetLabels();
  void OnTariffChosen();
  void MakeCustom();
  void OnUpdate();

  int unit_position_ = -1;
  bool list_filled_ = false;
  std::string server_;
  uint32_t set_custom_message_ = 0;
};

// Unlike CTariffPage it overrides neither WindowProc nor OnNotify.
class CTariffDetailsPage : public COptionsPage {
 public:
  explicit CTariffDetailsPage(COptionsSheet& sheet);
  bool OnSetActive() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;

 private:
  int block_position_ = 0;
};

class COptionsConnectionPage : public COptionsPage {
 public:
  explicit COptionsConnectionPage(COptionsSheet& sheet);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;

 private:
  std::string connection_;
  int counting_ = 0;
};

// Day Warn (rules 0..2) and, as COptionsWarningMonthPage, Month Warn (rules 3..5).
class COptionsWarningPage : public COptionsPage {
 public:
  // With month false this is the Day Warn page; COptionsWarningMonthPage only passes true here.
  explicit COptionsWarningPage(COptionsSheet& sheet, bool month = false);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;

 private:
  void ApplyEnabling();

  // rows_ and first_index_ depend on the month flag; rules_ holds one rule per row, matching the
  // three rows that WarningTemplate builds for each warning page.
  const WarningRow* rows_;
  int first_index_;
  std::array<common::WarningRule, 3> rules_;
  bool toggling_ = false;
};

// Adds no members and no overrides, so all of its behaviour comes from COptionsWarningPage.
class COptionsWarningMonthPage : public COptionsWarningPage {
 public:
  explicit COptionsWarningMonthPage(COptionsSheet& sheet) : COptionsWarningPage(sheet, true) {}
};

class COptionsIconPage : public COptionsPage {
 public:
  explicit COptionsIconPage(COptionsSheet& sheet);
  ui::LResult WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) override;
  // Returns the orientation held in landscape_, which starts false.
  bool landscape() const { return landscape_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, ui::Hwnd from) override;
  void OnOK() override;

 private:
  bool ScreenIsLandscape();
  int StoredPosition();  // the orientation's value, in pixels
  void SetUpSlider(int position);
  void ApplyEnabling();

  int show_icon_ = 0;
  bool landscape_ = false;
};

// Unlike the other pages it overrides no OnCommand.
class COptionsPopupPage : public COptionsPage {
 public:
  explicit COptionsPopupPage(COptionsSheet& sheet);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  int popup_type_ = 0;
};

}  // namespace options
