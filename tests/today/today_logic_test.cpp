/*
 * Tests the pure helpers behind the Today item without any windows: amount, cost, speed and
 * battery texts through the comma locale, interval parsing and clamping, and picking the browser
 * path. Layout positions and heights are checked at 96 and 192 dpi and on the legacy platform.
 * Brightness cells and action-key steps, hit testing, tap actions and keyboard navigation are
 * covered too. Last comes the change detection of ApplyReply on Figures. Each helper takes the
 * DPI, the options, the locale and the texts as arguments, so every case is set up directly.
 */
#include "today/today_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/core/window_messages.h"
#include "tests/today/comma_locale.h"

namespace today {
namespace {

using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::VK_UP;

TEST(TodayTexts, SpeedBatteryAndAmounts) {
  TodayTexts t = TodayTexts::English();
  EXPECT_EQ(SpeedText(t[3], 1000), "7Kbit/s");
  EXPECT_EQ(SpeedText(t[3], 0), "0Kbit/s");
  // 125 minutes show as " 2:05" with a leading space, 0 minutes as "charge", and a negative count
  // as empty text.
  EXPECT_EQ(BatteryText(t, 125), " 2:05");
  EXPECT_EQ(BatteryText(t, 0), "charge");
  EXPECT_EQ(BatteryText(t, -1), "");
  test::CommaLocale locale;
  struct Case {
    uint32_t bytes;
    const char* text;
  } cases[] = {{1023, "1023B"},    {1024, "1KB"}, {1048575, "1023KB"},     {1048576, "1MB"},
               {1572864, "1,5MB"}, {0, "0B"},     {0xFFFFFFFF, "4095,9MB"}};
  // Below 1024 the amount is shown in bytes, then in whole KB, then in MB with one truncated
  // decimal. 1048575 gives 1023 KB, 1572864 is 1.5 × 1048576, and 0xFFFFFFFF gives 4095.99…, shown
  // as 4095,9.
  for (const Case& c : cases) EXPECT_EQ(TrafficAmountText(locale, t, c.bytes), c.text) << c.bytes;
  // Printed with nine decimals, then rounded half away from zero on the digits: 1.255 (just
  // below in binary) prints as 1.255000000.
  struct CostCase {
    double cost;
    const char* text;
  } costs[] = {{0.125, "0,13"},
               {1.255, "1,26"},
               {0, "0,00"},
               {-0.001, "0,00"},
               {2048, "2.048,00"},
               {1234567.891, "1.234.567,89"},
               {9999999999999.99, "9.999.999.999.999,99"},  // 20 characters
               {99999999999999.99, ""},                     // 21 do not fit
               {std::nan(""), "0,00"}};
  // Cost uses two decimals with a decimal comma and a grouping dot. -0.001 shows with no minus
  // sign, NaN shows as zero, and a result longer than 20 characters becomes empty.
  for (const CostCase& c : costs) EXPECT_EQ(CostText(locale, c.cost), c.text) << c.cost;
}

TEST(TodayTexts, TrafficLineFollowsTheOptions) {
  TodayTexts t = TodayTexts::English();
  test::CommaLocale locale;
  TodayOptions o;
  o.traffic_type = 2;
  // The period name comes first, followed by amount " / " cost, then two spaces and the speed.
  EXPECT_EQ(TrafficLineText(locale, t, o, 1572864, 0.5, 1000), "Month: 1,5MB / 0,50  7Kbit/s");
  o.show_cost = 0;
  o.show_speed = 0;
  o.traffic_type = 7;  // anything past the session asks for the session
  // Only the amount is left once cost and speed are hidden.
  EXPECT_EQ(TrafficLineText(locale, t, o, 10, 0.5, 1000), "Session: 10B");
}

// Use clamps the interval to the range 3 to 60. Parsing accepts leading spaces and saturates at
// 0xFFFFFFFF. It rejects empty text, letters, a sign and trailing spaces.
TEST(TodayOptions, IntervalParsingAndClamping) {
  EXPECT_EQ(ClampInterval(1), 3u);
  EXPECT_EQ(ClampInterval(100), 60u);
  EXPECT_EQ(ClampInterval(10), 10u);
  EXPECT_EQ(ParseInterval("10"), 10u);
  EXPECT_EQ(ParseInterval(" 2"), 2u);
  EXPECT_EQ(ParseInterval("99999999999"), 0xFFFFFFFFu);
  for (const char* bad : {"", "12a", "a", "-", "12 ", " "}) {
    EXPECT_EQ(ParseInterval(bad), std::nullopt) << '"' << bad << '"';
  }
}

// With the browser off, the path is empty. A missing or empty command falls back to iexplore.exe.
// A quoted path is taken up to its closing quote; otherwise the first word is taken. A path
// without a leading backslash gets "\Windows\" in front, even when it starts with a space.
TEST(TodayOptions, BrowserPathRules) {
  EXPECT_EQ(BrowserPath(false, "x.exe"), "");
  EXPECT_EQ(BrowserPath(true, std::nullopt), "\\Windows\\iexplore.exe");
  EXPECT_EQ(BrowserPath(true, ""), "\\Windows\\iexplore.exe");
  EXPECT_EQ(BrowserPath(true, "\"\\Program Files\\Web\\web.exe\" -nohome %1"),
            "\\Program Files\\Web\\web.exe");
  EXPECT_EQ(BrowserPath(true, "browser.exe -new"), "\\Windows\\browser.exe");
  EXPECT_EQ(BrowserPath(true, "\\Apps\\b.exe %1"), "\\Apps\\b.exe");
  EXPECT_EQ(BrowserPath(true, " b.exe"), "\\Windows\\ b.exe");
}

TEST(TodayLayout, TextAndRowStartAt96And192Dpi) {
  TodayOptions o;
  Layout l96({96, 96}, true);
  EXPECT_EQ(l96.TrafficTextRect().left, 28);
  EXPECT_EQ(ComputePositions(l96, o).panel.left, 28);
  Layout l192({192, 192}, true);
  EXPECT_EQ(l192.TrafficTextRect().left, 56);
  Positions p192 = ComputePositions(l192, o);
  // At 192 dpi the text start doubles to 56, but the panel starts at 58 rather than 56.
  EXPECT_EQ(p192.panel.left, 58);
  EXPECT_EQ(p192.row_top, 34);
  // The legacy platform draws the text one unit right of T and no lower than ScaleY(16).
  Layout legacy({96, 96}, false);
  EXPECT_EQ(legacy.TrafficTextRect(), (gfx::Rect{30, 0, 240, 16}));
  EXPECT_EQ(ComputePositions(legacy, o).panel.left, 30);
  // Each element advances the row by its width; hidden ones take no room.
  Positions p = ComputePositions(l96, o);
  // At 96 dpi the panel spans 28 to 71. The gauge starts at 90 and the connection icon at 128, and
  // each later icon is 21 further right.
  EXPECT_EQ(p.panel, (gfx::Rect{28, 20, 71, 31}));
  EXPECT_EQ(p.gauge, (gfx::Rect{28 + 48 + 14, 21, 28 + 48 + 47, 31}));
  EXPECT_EQ(p.connection_x, 28 + 48 + 52);
  EXPECT_EQ(p.browser_x, p.connection_x + 21);
  EXPECT_EQ(p.inbox_x, p.browser_x + 21);
  o.show_brightness = 0;
  o.show_traffic = 0;
  p = ComputePositions(l96, o);
  // With no traffic line the row rises to 1, and with no brightness panel the gauge moves 48 to
  // the left.
  EXPECT_EQ(p.row_top, 1);
  EXPECT_EQ(p.gauge.left, 28 + 14);
}

TEST(TodayLayout, Heights) {
  TodayOptions o;
  EXPECT_EQ(ItemHeight({96, 96}, o), 36);
  EXPECT_EQ(ItemHeight({192, 192}, o), 72);
  TodayOptions no_row = o;
  no_row.show_brightness = no_row.show_battery = no_row.show_connect = no_row.show_ie =
      no_row.show_inbox = 0;
  // Only the line is left, so the height is 20.
  EXPECT_EQ(ItemHeight({96, 96}, no_row), 20);
  TodayOptions no_line = o;
  no_line.show_traffic = 0;
  // Without the line, the row alone is 40 high at 192 dpi.
  EXPECT_EQ(ItemHeight({192, 192}, no_line), 40);
  no_line.show_inbox = 0;  // any one element is enough for a second row
  no_row.show_inbox = 1;
  EXPECT_EQ(ItemHeight({96, 96}, no_row), 36);
}

TEST(TodayLayout, BrightnessCells) {
  gfx::Rect panel{10, 20, 53, 31};
  auto automatic = MarkedCell({96, 96}, panel, -1, 10);
  ASSERT_TRUE(automatic);
  // The automatic cell is the last 8 units of the panel at 96 dpi and 16 at 192. Level 9 spans x
  // 41 to 45 from the panel's left edge, and -2 marks nothing.
  EXPECT_EQ(automatic->x0, 53 - 8);
  EXPECT_EQ(automatic->x1, 52);
  auto nine = MarkedCell({96, 96}, panel, 9, 10);
  EXPECT_EQ(nine->x0, 10 + 31);
  EXPECT_EQ(nine->x1, 10 + 35);
  EXPECT_FALSE(MarkedCell({96, 96}, panel, -2, 10));
  gfx::Rect panel192{0, 0, 86, 22};
  EXPECT_EQ(MarkedCell({192, 192}, panel192, -1, 10)->x0, 86 - 16);
  // A tap picks the cell under it; past the last cell, automatic when there is a sensor.
  EXPECT_EQ(LevelFromX({96, 96}, panel, 10, 10, false), 0);
  EXPECT_EQ(LevelFromX({96, 96}, panel, 10 + 34, 10, false), 9);
  EXPECT_EQ(LevelFromX({96, 96}, panel, 52, 10, true), -1);
  // Past the last cell a tap gives -1 (automatic) when there is a sensor, and 9 without one.
  EXPECT_EQ(LevelFromX({96, 96}, panel, 52, 10, false), 9);
}

TEST(TodayActions, StepsOfTheActionKey) {
  int level = 0;
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(level = StepLevel(level, 10, true));
  // With a sensor the level rises by 2, stops at 9, then moves to automatic (-1), and from
  // automatic returns to 0.
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 6, 8, 9, -1}));
  EXPECT_EQ(StepLevel(-1, 10, true), 0);
  EXPECT_EQ(StepLevel(9, 10, false), 0);
  // With only 3 levels the step is still at least 1.
  EXPECT_EQ(StepLevel(0, 3, false), 1);  // at least one step
}

TEST(TodayActions, HitTestAndTapsFollowTheLastPaint) {
  TodayOptions o;
  gfx::Dpi d{96, 96};
  Positions p = ComputePositions(Layout(d, true), o);
  EXPECT_EQ(HitTest(d, p, o, 100, 5), Element::kTrafficLine);
  EXPECT_EQ(HitTest(d, p, o, 30, 25), Element::kBrightnessPanel);
  EXPECT_EQ(HitTest(d, p, o, p.gauge.left - 13, 25), Element::kBatteryPanel);
  EXPECT_EQ(HitTest(d, p, o, p.connection_x, 25), Element::kConnectionIcon);
  EXPECT_EQ(HitTest(d, p, o, p.browser_x + 3, 25), Element::kBrowserIcon);
  EXPECT_EQ(HitTest(d, p, o, 230, 25), Element::kInboxIcon);
  // A point left of every element hits the first element on the row, and with everything hidden
  // nothing is hit.
  EXPECT_EQ(HitTest(d, p, o, 5, 25), Element::kBrightnessPanel);  // left of all: the first one
  TodayOptions none;
  none.show_traffic = none.show_brightness = none.show_battery = none.show_connect = none.show_ie =
      none.show_inbox = 0;
  EXPECT_EQ(HitTest(d, p, none, 5, 25), std::nullopt);

  EXPECT_EQ(TapActionAt(d, p, o, 17, 5), TapAction::kOwnIcon);
  // On the line, x below 18 hits the own icon and x 18 starts the main program.
  EXPECT_EQ(TapActionAt(d, p, o, 18, 5), TapAction::kStartMainApplication);
  EXPECT_EQ(TapActionAt(d, p, o, p.connection_x + 2, 25), TapAction::kToggleConnection);
  EXPECT_EQ(TapActionAt(d, p, o, p.gauge.left, 25), TapAction::kOpenPowerSettings);
  EXPECT_EQ(TapActionAt(d, p, o, p.panel.right, 25), TapAction::kSetLevel);
  EXPECT_EQ(TapActionAt(d, p, o, p.inbox_x, 25), TapAction::kStartMail);
  EXPECT_EQ(TapActionAt(d, p, o, p.browser_x, 25), TapAction::kStartBrowser);
}

TEST(TodayActions, KeyboardSelection) {
  TodayOptions o;
  EXPECT_EQ(ReceivedSelection(o, VK_DOWN), Element::kTrafficLine);
  EXPECT_EQ(ReceivedSelection(o, VK_UP), Element::kBrightnessPanel);
  EXPECT_EQ(ReceivedSelection(o, VK_LEFT), Element::kNone);
  // Up from the line and down from the row leave the item, which gives nullopt.
  EXPECT_EQ(Navigate(o, Element::kTrafficLine, VK_UP), std::nullopt);
  EXPECT_EQ(Navigate(o, Element::kBatteryPanel, VK_DOWN), std::nullopt);
  EXPECT_EQ(Navigate(o, Element::kTrafficLine, VK_DOWN), Element::kBrightnessPanel);
  EXPECT_EQ(Navigate(o, Element::kBatteryPanel, VK_UP), Element::kTrafficLine);
  EXPECT_EQ(Navigate(o, Element::kTrafficLine, VK_RIGHT), std::nullopt);
  EXPECT_EQ(Navigate(o, Element::kNone, VK_LEFT), std::nullopt);
  o.show_battery = o.show_connect = 0;
  // Left and right skip hidden elements and give nullopt at either end of the row.
  EXPECT_EQ(Navigate(o, Element::kBrightnessPanel, VK_RIGHT), Element::kBrowserIcon);
  EXPECT_EQ(Navigate(o, Element::kBrowserIcon, VK_LEFT), Element::kBrightnessPanel);
  EXPECT_EQ(Navigate(o, Element::kInboxIcon, VK_RIGHT), std::nullopt);
  EXPECT_EQ(Navigate(o, Element::kBrightnessPanel, VK_LEFT), std::nullopt);
  o.show_traffic = 0;
  EXPECT_EQ(ReceivedSelection(o, VK_DOWN), Element::kBrightnessPanel);
  EXPECT_EQ(Navigate(o, Element::kInboxIcon, VK_UP), std::nullopt);
}

TEST(TodayFigures, OnlyWhatChangedIsRedrawn) {
  TodayTexts t = TodayTexts::English();
  test::CommaLocale locale;
  TodayOptions o;
  Figures f;
  EXPECT_FALSE(f.HasData());
  common::DataReply r;
  r.traffic = 2048;
  r.cost = 0.25;
  r.speed = 1000;
  r.battery_percent = 80;
  r.battery_minutes = 125;
  r.connected = 1;
  // The first reply marks every part as changed, and a repeat of the same reply marks none.
  Changes c = ApplyReply(f, r, o, locale, t);
  EXPECT_TRUE(c.connection && c.traffic && c.battery);
  EXPECT_EQ(f.traffic_text, "Day: 2KB / 0,25  7Kbit/s");
  EXPECT_EQ(f.battery_text, " 2:05");
  EXPECT_TRUE(f.HasData());
  c = ApplyReply(f, r, o, locale, t);
  EXPECT_FALSE(c.connection || c.traffic || c.battery);
  // A new byte count that shows the same text changes nothing on the screen.
  r.traffic = 2049;
  c = ApplyReply(f, r, o, locale, t);
  // Changes are judged on the shown text: 2049 bytes still read "2KB", yet the raw count is kept.
  EXPECT_FALSE(c.traffic);
  EXPECT_EQ(f.traffic, 2049);
  // A speed that is not shown is no change; a hidden line forgets its traffic.
  o.show_speed = 0;
  r.speed = 5000;
  EXPECT_FALSE(ApplyReply(f, r, o, locale, t).traffic);
  o.show_traffic = 0;
  ApplyReply(f, r, o, locale, t);
  // A hidden traffic line resets its stored count to 0.
  EXPECT_EQ(f.traffic, 0);
  // The battery's percent counts only while the gauge is shown; the time always.
  o.show_battery = 0;
  r.battery_percent = 50;
  EXPECT_FALSE(ApplyReply(f, r, o, locale, t).battery);
  r.battery_minutes = 0;
  // The battery time counts whether or not the gauge is shown, so 0 minutes turning into "charge"
  // is a change.
  EXPECT_TRUE(ApplyReply(f, r, o, locale, t).battery);
  EXPECT_EQ(f.battery_text, "charge");
  // The connection icon hidden: its flag is not followed.
  o.show_connect = 0;
  r.connected = 0;
  EXPECT_FALSE(ApplyReply(f, r, o, locale, t).connection);
  // With the connection icon hidden, the stored flag stays at 1.
  EXPECT_EQ(f.connected, 1);
}

}  // namespace
}  // namespace today
