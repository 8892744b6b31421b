// A framework on the fake window system for tests: a 240 x 320 screen (or another), a number
// locale with a decimal comma, and message boxes answered and recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/ui/automation.h"
#include "platform/ui/ui.h"

namespace ui::testing {

// Numbers with a decimal comma, as a German user writes them.
class CommaLocale : public platform::Locale {
 public:
  // %.15g gives up to 15 significant digits without trailing zeros, and then each point becomes a
  // comma. For example, 7.5 becomes "7,5" and 19.95 becomes "19,95".
  std::string NumberToText(double value) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    for (char& c : s) {
      if (c == '.') c = ',';
    }
    return s;
  }
  // Commas turn into points for strtod, and a point in the input rejects it. For example, "7,5"
  // yields 7.5, while "7.5" and "abc" fail.
  bool TextToNumber(std::string_view text, double* value) override {
    std::string s(text);
    for (char& c : s) {
      if (c == ',')
        c = '.';
      else if (c == '.')
        return false;
    }
    // Empty text fails here, because strtod would read nothing and report no error.
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Trailing characters such as in "7,5x" leave end short of the terminator and reject the text.
    // value is written only on success.
    if (*end != '\0') return false;
    *value = v;
    return true;
  }
  std::string FormatCurrency(double v) override { return NumberToText(v) + " EUR"; }
  std::string CurrencySymbol() override { return "EUR"; }
  std::string FormatDate(const platform::LocalTime& t, std::string_view) override {
    char buf[32];
    // The date is written day first with dots, so 29 February 2024 becomes "29.02.2024".
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
    return buf;
  }
  std::string FormatTime(const platform::LocalTime&) override { return {}; }
  std::string FormatHour(const platform::LocalTime&) override { return {}; }
  bool Is24Hour() override { return true; }
  std::string AnsiToUtf8(std::string_view a) override { return std::string(a); }
  std::string Utf8ToAnsi(std::string_view u) override { return std::string(u); }
};

class UiTest : public ::testing::Test {
 protected:
  // The default screen is 240 x 320 at 96 dpi. clock_ and locale_ are declared before ws_ and ui_,
  // so they exist when these are constructed.
  explicit UiTest(platform::ScreenInfo screen = {240, 320, 96, 96})
      : ws_(clock_, screen), ui_(ws_, &locale_) {
    ws_.AddTaskbar();
    // Every message box is recorded in boxes_ and answered with box_answer_, so a test can set the
    // answer before acting.
    ui_.message_box_handler = [this](const MessageBoxRequest& r) {
      boxes_.push_back(r);
      return box_answer_;
    };
  }

  // The automation listing of a window, one line per control.
  std::vector<std::string> Controls(Hwnd window) {
    std::vector<std::string> out;
    auto list = ListControls(ui_, window);
    EXPECT_TRUE(list.ok()) << list.status().ToString();
    if (!list.ok()) return out;
    for (const ControlInfo& info : list.value()) out.push_back(FormatControl(info));
    return out;
  }
  // The line of one control.
  std::string ControlLine(Hwnd window, int id) {
    // The tab after the id keeps id 10 from matching the line of 101, and rfind at position 0 is a
    // starts-with test. An empty string means the id is absent.
    std::string prefix = std::to_string(id) + "\t";
    for (const std::string& line : Controls(window)) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }
  void Act(Hwnd window, int id, std::string_view verb, std::string_view arg = "") {
    platform::Status s = ActOnControl(ui_, window, id, verb, arg);
    // The ASSERT returns only from this helper on failure. The pending messages run only after a
    // successful action.
    ASSERT_TRUE(s.ok()) << s.ToString();
    ws_.RunPending();
  }

  platform::testing::ManualClock clock_;
  platform::testing::FakeWindowSystem ws_;
  CommaLocale locale_;
  Ui ui_;
  std::vector<MessageBoxRequest> boxes_;
  int box_answer_ = 1;  // IDOK
};

}  // namespace ui::testing
