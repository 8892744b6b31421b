/*
 * Each DataExchange object moves values one way. When save_ is false, every call writes a member
 * into the control with that id. When it is true, every call reads the control, parses and checks
 * the value, and stores it only if the check passes. After Fail records the first failure, every
 * later call returns at once, so Dialog::UpdateData reports that one. A missing control is skipped
 * without failing, and so is one of the wrong class for the typed exchanges.
 */
#include "platform/ui/data_exchange.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/date_picker.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/trackbar.h"

namespace ui {

std::string NotANumberMessage() { return "Please enter a number."; }
std::string NotAnIntegerMessage() { return "Please enter an integer."; }
std::string RangeMessage(const std::string& min, const std::string& max) {
  return "Please enter a value between " + min + " and " + max + ".";
}
std::string MaxLengthMessage(int max_chars) {
  return "Please enter no more than " + std::to_string(max_chars) + " characters.";
}

// A missing id is only logged to stderr and does not fail the exchange; the caller then leaves the
// member unchanged.
Control* DataExchange::Item(int id) {
  Control* c = dialog_.GetDlgItem(id);
  if (c == nullptr) std::fprintf(stderr, "data exchange: dialog has no control %d\n", id);
  return c;
}

// Only the first failure is kept, so a later Fail, including a page's own, changes neither the id
// nor the message.
void DataExchange::Fail(int id, std::string message) {
  if (failed_) return;
  failed_ = true;
  failed_id_ = id;
  message_ = std::move(message);
}

void DataExchange::Text(int id, std::string& value, int max_chars) {
  if (skip()) return;
  Control* c = Item(id);
  if (c == nullptr) return;
  if (!save_) {
    if (auto* e = dynamic_cast<Edit*>(c)) {
      e->SetEditText(value);
    } else {
      c->SetText(value);
    }
    return;
  }
  std::string text = c->text();
  // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
  // two; with max_chars 0 or less any length is accepted.
  if (max_chars > 0 && Utf16Length(ToChars(text)) > max_chars) {
    Fail(id, MaxLengthMessage(max_chars));
    return;
  }
  value = std::move(text);
}

void DataExchange::Number(int id, double& value) {
  if (skip()) return;
  Control* c = Item(id);
  if (c == nullptr) return;
  if (!save_) {
    std::string text = dialog_.ui().NumberToText(value);
    if (auto* e = dynamic_cast<Edit*>(c))
      e->SetEditText(text);
    else
      c->SetText(text);
    return;
  }
  double v;
  if (!dialog_.ui().TextToNumber(c->text(), &v)) {
    Fail(id, NotANumberMessage());
    return;
  }
  value = v;
}

// Parses into a copy so that a value out of [min, max] leaves the member unchanged; a parse
// failure has already failed inside Number.
void DataExchange::Number(int id, double& value, double min, double max) {
  double v = value;
  Number(id, v);
  if (skip() || !save_) return;
  if (v < min || v > max) {
    Fail(id, RangeMessage(dialog_.ui().NumberToText(min), dialog_.ui().NumberToText(max)));
    return;
  }
  value = v;
}

void DataExchange::Integer(int id, int& value) {
  if (skip()) return;
  Control* c = Item(id);
  if (c == nullptr) return;
  if (!save_) {
    if (auto* e = dynamic_cast<Edit*>(c))
      e->SetEditText(std::to_string(value));
    else
      c->SetText(std::to_string(value));
    return;
  }
  std::string text = c->text();
  // Only spaces are trimmed, from both ends, and a text that is empty or all spaces fails. For
  // example "  -42 " becomes "-42" and is stored as -42, while "12a" fails because end stops at
  // 'a'.
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) {
    Fail(id, NotAnIntegerMessage());
    return;
  }
  text = text.substr(b, e - b + 1);
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // The bounds test matters where long is wider than 32 bits: "3000000000" parses there without
  // errno but is above INT32_MAX, so it fails instead of wrapping in the cast.
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
    Fail(id, NotAnIntegerMessage());
    return;
  }
  value = static_cast<int>(v);
}

void DataExchange::Integer(int id, int& value, int min, int max) {
  int v = value;
  Integer(id, v);
  if (skip() || !save_) return;
  if (v < min || v > max) {
    Fail(id, RangeMessage(std::to_string(min), std::to_string(max)));
    return;
  }
  value = v;
}

void DataExchange::Check(int id, int& value) {
  if (skip()) return;
  auto* b = dynamic_cast<Button*>(Item(id));
  if (b == nullptr) return;
  if (save_)
    value = b->checked() ? 1 : 0;
  else
    b->SetCheck(value != 0);
}

// After a skip or a missing control, v keeps its initial 0 or 1, so the bool is rewritten with its
// own value.
void DataExchange::Check(int id, bool& value) {
  int v = value ? 1 : 0;
  Check(id, v);
  value = v != 0;
}

// The group starts at first_id's place in the dialog's tab order and runs over consecutive radio
// buttons. It ends at a non-radio control or at a later button with WS_GROUP. Saving gives the
// last checked button's index, or -1; loading with an index outside the group clears every button.
void DataExchange::Radio(int first_id, int& index) {
  if (skip()) return;
  Control* first = Item(first_id);
  if (first == nullptr) return;
  const std::vector<Hwnd>& order = dialog_.controls();
  auto it = std::find(order.begin(), order.end(), first->hwnd());
  int i = 0;
  if (save_) index = -1;
  for (; it != order.end(); ++it) {
    auto* b = dynamic_cast<Button*>(ControlFromHandle(dialog_.ui(), *it));
    if (b == nullptr || !b->IsRadio()) break;
    if (i > 0 && (b->style() & platform::WS_GROUP)) break;
    if (save_) {
      if (b->checked()) index = i;
    } else {
      b->SetCheck(i == index);
    }
    ++i;
  }
}

void DataExchange::ComboIndex(int id, int& index) {
  if (skip()) return;
  auto* c = dynamic_cast<ComboBox*>(Item(id));
  if (c == nullptr) return;
  if (save_)
    index = c->selection();
  else
    c->SetSelection(index);
}

void DataExchange::ComboText(int id, std::string& value) {
  if (skip()) return;
  auto* c = dynamic_cast<ComboBox*>(Item(id));
  if (c == nullptr) return;
  if (save_) {
    // An empty selection saves as an empty string, and loading selects whatever FindExact returns
    // for the text.
    value = c->selection() >= 0 ? c->ItemText(c->selection()) : std::string();
  } else {
    c->SetSelection(c->FindExact(value));
  }
}

void DataExchange::Slider(int id, int& position) {
  if (skip()) return;
  auto* t = dynamic_cast<Trackbar*>(Item(id));
  if (t == nullptr) return;
  if (save_)
    position = t->position();
  else
    t->SetPosition(position);
}

void DataExchange::DateValue(int id, Date& value) {
  if (skip()) return;
  auto* d = dynamic_cast<DatePicker*>(Item(id));
  if (d == nullptr) return;
  if (save_)
    value = d->date();
  else
    d->SetDate(value);
}

}  // namespace ui
