// A sample dialog and a sample three-page sheet that use every control of the framework: for the
// tests and for the reference pictures in docs/images/.
#pragma once

#include <string>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"

namespace ui::testing {

// Control ids of the sample dialog.
enum SampleId {
  kName = 101,      // edit, at most 20 characters
  kAmount = 102,    // edit, a number in [0, 100000]
  kDigits = 103,    // edit, digits only, limit 4
  kReadOnly = 104,  // edit, read-only
  kSpinEdit = 105,  // edit, buddy of kSpin
  kSpin = 106,      // up-down 3..60
  kEnabled = 107,   // check box
  kRadioA = 108,    // radio group of three
  kRadioB = 109,
  kRadioC = 110,
  kKind = 111,        // drop-down list, sorted
  kLevel = 112,       // trackbar 0..10
  kDate = 113,        // date picker
  kApply = 114,       // push button
  kPeriodBox = 115,   // group box
  kLabel = 116,       // static text
  kSwatch = 117,      // bitmap static
  kCustomLink = 118,  // rich ink line whose link posts kCustomLinkMessage to the dialog
};

// The registered message the sample dialog's link posts to it.
inline constexpr char kCustomLinkMessage[] = "SampleCustomLink";

const DialogTemplate& SampleDialogTemplate();

// The sample dialog with its data members bound to the controls.
class SampleDialog : public Dialog {
 public:
  explicit SampleDialog(Ui& ui) : Dialog(ui, SampleDialogTemplate()) {}

  std::string name = "Basic";
  double amount = 19.95;
  std::string digits = "42";
  int spin = 10;
  bool enabled = true;
  int radio = 1;
  int kind = 0;
  int level = 3;
  Date date{2024, 2, 29};
  int apply_clicks = 0;
  int custom_link_taps = 0;
  std::vector<std::pair<int, int>> commands;  // (id, code)

  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnCommand(int id, uint16_t code, Hwnd from) override;

 private:
  uint32_t custom_link_message_ = 0;
};

}  // namespace ui::testing

#include "platform/ui/property_sheet.h"

namespace ui::testing {

// The sample sheet's pages log what the framework calls: "0:init", "0:setactive",
// "0:killactive", "0:ok", "0:cancel".
class SamplePage : public PropertyPage {
 public:
  SamplePage(Ui& ui, int index, std::vector<std::string>* log);
  int index() const { return index_; }

  // Page 0: name (at most 20), amount [0, 100000], a check box. Page 1: kind, level, spin.
  // Page 2: period radios, start date.
  std::string name = "Basic";
  double amount = 19.95;
  bool enabled = true;
  int kind = 0;
  int level = 3;
  int spin = 10;
  int radio = 0;
  Date date{2024, 2, 29};
  bool saved = false;

  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;

 private:
  int index_;
  std::vector<std::string>* log_;
};

}  // namespace ui::testing
