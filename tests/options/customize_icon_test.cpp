// The icon customisation: the type rules on the three bars' pages, the value check, and that
// Cancel keeps the stored bars.
#include "app/options/customize_icon.h"

#include <gtest/gtest.h>

#include "app/options/option_templates.h"
#include "tests/options/options_fixture.h"

namespace options {
namespace {

using options_test::OptionsTest;

TEST(BarTypeRulesTest, EachTypeSetsItsUnitValueAndControls) {
  struct Case {
    int type, unit;
    double full;
    int reset;
    int want_unit;
    double want_full;
    int want_reset;
    BarControls want;
  };
  // Reading a row: session traffic with unit -1 becomes unit 0, full 100, reset 1, with only the
  // unit list enabled; with unit 1 it keeps full 5 and reset 0 and enables all three; battery
  // forces unit 0 and full 100 and disables everything.
  const Case cases[] = {
      {common::kBarSpeed, -1, 19, 1, 0, 19, 0, {true, false, false, "Kbit/sec"}},
      {common::kBarSessionTraffic, -1, 5, 0, 0, 100, 1, {false, true, false, "Block"}},
      {common::kBarSessionTraffic, 1, 5, 0, 1, 5, 0, {true, true, true, "Block"}},
      {common::kBarDayTraffic, -1, 19, 0, 0, 19, 0, {true, true, true, "%inclusive"}},
      {common::kBarMonthTraffic, 2, 7, 1, 2, 7, 1, {true, true, true, "%inclusive"}},
      {common::kBarBattery, -1, 19, 1, 0, 100, 0, {false, false, false, "%"}},
  };
  for (const Case& c : cases) {
    common::IconBarSettings bar;
    bar.type = c.type;
    bar.data_unit = c.unit;
    bar.full_row_value = c.full;
    bar.reset_when_full = c.reset;
    const BarControls got = ApplyBarTypeRules(bar);
    EXPECT_EQ(bar.data_unit, c.want_unit) << c.type;
    EXPECT_EQ(bar.full_row_value, c.want_full) << c.type;
    EXPECT_EQ(bar.reset_when_full, c.want_reset) << c.type;
    EXPECT_EQ(got.full_enabled, c.want.full_enabled) << c.type;
    EXPECT_EQ(got.unit_enabled, c.want.unit_enabled) << c.type;
    EXPECT_EQ(got.reset_enabled, c.want.reset_enabled) << c.type;
    EXPECT_EQ(got.first_unit_item, c.want.first_unit_item) << c.type;
  }
}

class CustomizeIconTest : public OptionsTest {};

TEST_F(CustomizeIconTest, FirstUseShowsTheDefaultsAndTheTypeRulesFollowTheLists) {
  CCustomizeIconSheet sheet(context_);
  ASSERT_TRUE(sheet.Create(0));
  // Runs the queued window messages so the first page's controls are filled before they are read.
  ws_.RunPending();
  const ui::Hwnd h = sheet.hwnd();
  // Bar 1 (the first page): speed, "Kbit/sec", 19.
  EXPECT_EQ(TextOf(h, kBarType), "Speed");
  EXPECT_EQ(TextOf(h, kBarUnit), "Kbit/sec");
  EXPECT_EQ(TextOf(h, kBarFull), "19");
  Do(h, kBarType, "choose", "Day Traffic");
  EXPECT_EQ(TextOf(h, kBarFull), "19");  // the full value is kept
  EXPECT_EQ(TextOf(h, kBarUnit), "%inclusive");
  EXPECT_TRUE(HasState(h, kBarUnit, "enabled"));
  EXPECT_TRUE(HasState(h, kBarReset, "enabled"));

  Dialog(h, "page", "1");  // bar 2: session traffic in blocks
  EXPECT_EQ(TextOf(h, kBarType), "Session Traffic");
  EXPECT_EQ(TextOf(h, kBarUnit), "Block");
  EXPECT_EQ(TextOf(h, kBarFull), "100");
  EXPECT_TRUE(HasState(h, kBarFull, "disabled"));
  EXPECT_TRUE(HasState(h, kBarReset, "disabled"));
  EXPECT_TRUE(HasState(h, kBarReset, "checked"));
  Do(h, kBarUnit, "choose", "MB");
  EXPECT_TRUE(HasState(h, kBarFull, "enabled"));
  EXPECT_TRUE(HasState(h, kBarReset, "enabled"));
  // "0,5" is refused with a message box naming the range 1 to 100000, and the sheet stays open, so
  // a second value can still be entered and accepted.
  Do(h, kBarFull, "text", "0,5");
  Dialog(h, "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Please enter a value between 1 and 100000.");
  Do(h, kBarFull, "text", "250");
  Dialog(h, "ok");
  EXPECT_TRUE(sheet.ended());
  // Each bar is stored as one text value of space-separated fields, with the full value printed to
  // six decimals.
  EXPECT_EQ(Value(Base(), "iconbar0"), "2 19.000000 0 0 ffffff");
  EXPECT_EQ(Value(Base(), "iconbar1"), "1 250.000000 1 1 ffffff");
  EXPECT_EQ(Value(Base(), "iconbar2"), "<missing>");  // never shown
}

TEST_F(CustomizeIconTest, CancelKeepsTheStoredBars) {
  SetText(Base(), "iconbar0", "3 50.000000 0 1 ff");
  CCustomizeIconSheet sheet(context_);
  ASSERT_TRUE(sheet.Create(0));
  ws_.RunPending();
  EXPECT_EQ(TextOf(sheet.hwnd(), kBarType), "Month Traffic");
  EXPECT_EQ(TextOf(sheet.hwnd(), kBarUnit), "MB");
  // The type is changed on the page, but Cancel writes nothing: iconbar0 keeps its stored text,
  // short colour "ff" included, and no other bar is written.
  Do(sheet.hwnd(), kBarType, "choose", "Battery");
  Dialog(sheet.hwnd(), "cancel");
  EXPECT_EQ(Value(Base(), "iconbar0"), "3 50.000000 0 1 ff");
  EXPECT_EQ(Value(Base(), "iconbar1"), "<missing>");
}

}  // namespace
}  // namespace options
