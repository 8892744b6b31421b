// Data exchange between a dialog's members and its controls, in both directions, with the
// framework's checks. The first failed check stops the exchange; the dialog then shows its
// message and puts the focus on that control (Dialog::UpdateData).
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace ui {

struct Date {
  int year = 2000;
  int month = 1;
  int day = 1;
  bool operator==(const Date&) const = default;
};

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}

  bool save() const { return save_; }
  bool failed() const { return failed_; }
  int failed_id() const { return failed_id_; }
  const std::string& message() const { return message_; }
  Dialog& dialog() { return dialog_; }

  // Edit text; with max_chars > 0 a saved text longer than that (UTF-16 units) fails.
  void Text(int id, std::string& value, int max_chars = 0);
  // A real number in the user's number format; a text that is not one fails.
  void Number(int id, double& value);
  // The same, checked to lie in [min, max] when saving.
  void Number(int id, double& value, double min, double max);
  // A whole number (digits with an optional sign), optionally in [min, max].
  void Integer(int id, int& value);
  void Integer(int id, int& value, int min, int max);
  // Check box: 0 or 1.
  void Check(int id, int& value);
  void Check(int id, bool& value);
  // A radio group from its first button: the index of the checked one, -1 for none.
  void Radio(int first_id, int& index);
  // Combo box: the selected index (-1 none), or the selected item's text.
  void ComboIndex(int id, int& index);
  void ComboText(int id, std::string& value);
  // Trackbar position.
  void Slider(int id, int& position);
  // Date picker.
  void DateValue(int id, Date& value);

  // Fails the exchange on a control with a message (for a page's own checks).
  void Fail(int id, std::string message);

 private:
  Control* Item(int id);
  bool skip() const { return failed_; }

  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
  int failed_id_ = 0;
  std::string message_;
};

// The framework's own messages for failed checks (English; a program may translate them).
std::string NotANumberMessage();
std::string NotAnIntegerMessage();
std::string RangeMessage(const std::string& min, const std::string& max);
std::string MaxLengthMessage(int max_chars);

}  // namespace ui
