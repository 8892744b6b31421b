// The pop-up statistics window: its scale, chart scale and texts (English and German), and the
// window on a fake window system: where it opens, what closes it, what its taps do.
#include "service/statistics_popup.h"

#include <gtest/gtest.h>

#include "platform/core/tzdb_time_zone.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "tests/common/texts_fake_locale.h"

namespace service {
namespace {

// The scale is the screen's shorter side over the skin width, reduced to a fraction. A 640x480
// screen uses 480, giving 2/1. A 250 skin on a 240-wide screen still gives 1/1, not 24/25.
TEST(PopupScale, SkinWidthAgainstTheScreensShorterSide) {
  struct Case {
    int skin, w, h, num, den;
  } cases[] = {{240, 240, 320, 1, 1}, {240, 480, 640, 2, 1}, {240, 640, 480, 2, 1},
               {480, 240, 320, 1, 2}, {480, 480, 640, 1, 1}, {250, 240, 320, 1, 1}};
  for (const Case& c : cases) {
    int num = 0, den = 0;
    SkinScale(c.skin, c.w, c.h, &num, &den);
    // Comparing num*10+den checks both parts in one expectation; it only works while den stays
    // below 10.
    EXPECT_EQ(num * 10 + den, c.num * 10 + c.den) << c.skin << " on " << c.w << "x" << c.h;
  }
}

// With no days, the top is 14643 and the step is 10240 (10 KB). With a largest day of 510000, the
// top is 510000 plus a tenth, 561000, and the step is 102400 (100 KB). A 100 MB day raises the
// step to 10485760 (10 MB).
TEST(PopupScale, WeekChartTopAndStep) {
  EXPECT_EQ(WeekScaleOf({}), (WeekScale{14643, 10240}));
  EXPECT_EQ(WeekScaleOf({120000, 340000, 90000, 0, 510000, 260000, 180000}),
            (WeekScale{561000, 102400}));
  EXPECT_EQ(WeekScaleOf({0, 0, 0, 0, 0, 0, 100u << 20}).step, 10485760);
}

// Figures shared by the text tests and by RecordingHost: connected, profile "Home", block at 50 %,
// inclusive depleted, battery at 80 % with time left.
PopupFigures SampleFigures() {
  PopupFigures f;
  f.popup_type = 3;
  f.period = {250 * 1024, 0.35};
  f.block = {Percent::kValue, 50};
  f.speed = 1536;  // 12 kbit/s
  f.day_inclusive = {Percent::kNone, 0};
  f.inclusive_left = {InclusiveState::kDepleted, 0};
  f.connected = true;
  f.profile_name = "Home";
  f.battery = {80, false, 65};
  return f;
}

// The table has no file loaded, so it yields the English texts.
TEST(PopupTexts, LinesButtonAndBatteryInEnglish) {
  common::LocalizationTable english(common::LocalizationRules::kService);
  common::testing::NumberLocale locale;
  PopupFigures f = SampleFigures();
  PopupContent c = PopupTexts(f, english, locale);
  // rfind(prefix, 0) == 0 is a starts-with test; only the prefix is checked because the rest of
  // the line holds the period's figures.
  EXPECT_EQ(c.lines[0].rfind("Session: ", 0), 0u) << c.lines[0];
  EXPECT_EQ(c.lines[1], "Block usage: 50 %");
  EXPECT_EQ(c.lines[2], "Speed: 12Kbit/sec");
  EXPECT_EQ(c.lines[3], "Day inclusive: none");
  EXPECT_EQ(c.lines[4], "Inclusive depleted");
  EXPECT_EQ(c.battery_text, "80%\n1:05");
  EXPECT_EQ(c.button, "Disconnect");
  EXPECT_EQ(c.profile_line, "Profile: Home");
  f.popup_type = 77;  // unknown: the session
  EXPECT_EQ(PopupTexts(f, english, locale).lines[0].rfind("Session: ", 0), 0u);
  f.popup_type = 0;
  // Charging with no time left known gives the single word "charge" instead of the percent and
  // time.
  f.battery = {100, true, std::nullopt};
  f.connected = false;
  // Without a profile name, the line falls back to "Unnamed".
  f.profile_name.reset();
  c = PopupTexts(f, english, locale);
  EXPECT_EQ(c.lines[0].rfind("Day: ", 0), 0u);
  EXPECT_EQ(c.battery_text, "charge");
  EXPECT_EQ(c.button, "Connect");
  EXPECT_EQ(c.profile_line, "Profile: Unnamed");
}

TEST(PopupTexts, AGermanFileChangesTheLinesAndTheButton) {
  // Builds a UTF-16LE file: the FF FE byte-order mark, then each ASCII character followed by a
  // zero byte. Each line maps an English text to its German one with "|", and lines end in CRLF.
  std::string file = "\xFF\xFE";
  for (char ch : std::string("Speed: %dKbit/sec|Tempo: %d kbit/s\r\nDisconnect|Trennen\r\n"
                             "Block usage: %u %%|Blocknutzung: %u %%\r\nProfile:|Profil:\r\n"
                             "Day inclusive: none|Tagesinklusiv: keins\r\n")) {
    file.push_back(ch);
    file.push_back('\0');
  }
  common::LocalizationTable german(common::LocalizationRules::kService);
  // Asserted, because every expectation after it depends on the German texts being loaded.
  ASSERT_TRUE(german.LoadBytes(file).ok());
  common::testing::NumberLocale locale;
  PopupContent c = PopupTexts(SampleFigures(), german, locale);
  EXPECT_EQ(c.lines[1], "Blocknutzung: 50 %");
  EXPECT_EQ(c.lines[2], "Tempo: 12 kbit/s");
  EXPECT_EQ(c.lines[3], "Tagesinklusiv: keins");
  EXPECT_EQ(c.button, "Trennen");
  EXPECT_EQ(c.profile_line, "Profil: Home");
}

// At both 96 and 192 dpi, ClippedPopupTexts must report no text running past its frame for the
// abbreviated German line. It must report the unabbreviated line as the only one clipped.
TEST(PopupTexts, GermanTextsFitTheirFramesAtBothDensities) {
  std::string file = "\xFF\xFE";
  for (char ch : std::string("Week: %s/%s|Woche: %s/%s\r\nBlock usage: %u %%|Taktnutzung: %u %%\r\n"
                             "Speed: %dKbit/sec|Tempo: %d kbit/s\r\nProfile:|Profil:\r\n"
                             "Day inclusive: depleted|Tagesinkl.: verbraucht\r\n"
                             "Inclusive depleted|Inklusiv verbraucht\r\n"
                             "Disconnect|Trennen\r\ncharge|Laden\r\n")) {
    file.push_back(ch);
    file.push_back('\0');
  }
  common::LocalizationTable german(common::LocalizationRules::kService);
  ASSERT_TRUE(german.LoadBytes(file).ok());
  common::testing::NumberLocale locale;
  PopupFigures f = SampleFigures();
  f.popup_type = 1;
  f.day_inclusive = {Percent::kDepleted, 0};
  f.battery = {80, true, 65};
  for (int dpi : {96, 192}) {
    // The screen grows with dpi: 240x320 at 96 dpi, 480x640 at 192 dpi. The skin is loaded with an
    // empty path.
    const PopupSkin skin = PopupSkin::Load({dpi, dpi}, "", 240 * dpi / 96, 320 * dpi / 96);
    PopupContent c = PopupTexts(f, german, locale);
    EXPECT_EQ(c.lines[3], "Tagesinkl.: verbraucht");
    // An empty list means every text fits its frame.
    EXPECT_EQ(ClippedPopupTexts(skin, c), std::vector<std::string>{}) << dpi << " dpi";
    // Unabbreviated, the line runs past its frame: a translation must keep within 117 pixels.
    c.lines[3] = "Tagesinklusiv: verbraucht";
    EXPECT_EQ(ClippedPopupTexts(skin, c), std::vector<std::string>{c.lines[3]}) << dpi << " dpi";
  }
}

// ASCII names give their first letter in capitals ("mån" gives "M"). A non-ASCII first character
// is kept as it is. Chinese tags pick a later character of the name, and "Mon" under "ja_JP"
// yields "n". An empty name gives an empty letter.
TEST(PopupTexts, DayLettersFollowTheSystemLanguage) {
  struct Case {
    const char* name;
    const char* tag;
    const char* letter;
  } cases[] = {
      {"Mon", "en-US", "M"},
      {"mån", "sv-SE", "M"},
      {"\xC3\xA9t\xC3\xA9", "fr-FR", "\xC3\xA9"},                         // not ASCII: as it is
      {"\xE6\x98\x9F\xE6\x9C\x9F\xE4\xB8\x80", "zh-TW", "\xE4\xB8\x80"},  // the third
      {"\xE5\x91\xA8\xE4\xB8\x80", "zh-CN", "\xE4\xB8\x80"},              // two: the last
      {"\xE6\x9C\x88", "ja", "\xE6\x9C\x88"},
      {"Mon", "ja_JP", "n"},
      {"", "en-US", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayLetter(c.name, c.tag), c.letter) << c.name << " " << c.tag;
  }
}

// Counts the popup's calls back into its host, so the tests can see what a tap did.
class RecordingHost : public PopupHost {
 public:
  PopupFigures FiguresForPopup() override { return SampleFigures(); }
  void ConnectOrDisconnect() override { ++connects; }
  void StartMainApplication() override { ++starts; }
  int connects = 0, starts = 0;
};

// The popup is declared last and gets its dependencies by reference, so every member it uses is
// built before it. The fake screen is 480x640 at 192 dpi.
class PopupWindowTest : public ::testing::Test {
 protected:
  PopupWindowTest()
      : zone_(std::move(platform::TzdbTimeZone::Create("UTC")).value()),
        popup_(PopupDeps{ws_, clock_, *zone_, locale_, texts_, host_}) {}
  // Turns a skin rectangle given at 96 dpi into screen pixels. It scales by the skin's dpi and
  // moves down 52 pixels, where the popup's window starts.
  platform::Rect Screen(const gfx::Rect& r96) {
    gfx::Rect r = Scaled(popup_.skin().dpi, r96);
    return {r.left, r.top + 52, r.right, r.bottom + 52};
  }
  // Integer division, so odd sizes round the centre down.
  platform::Point Middle(const gfx::Rect& r96) {
    platform::Rect r = Screen(r96);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  platform::testing::ManualClock clock_{1715768400};
  platform::testing::FakeWindowSystem ws_{clock_, {480, 640, 192, 192}};
  std::unique_ptr<platform::TzdbTimeZone> zone_;
  common::testing::NumberLocale locale_;
  common::LocalizationTable texts_{common::LocalizationRules::kService};
  RecordingHost host_;
  StatisticsPopup popup_;
};

// At 192 dpi the popup doubles: full width and 428 pixels tall, starting at y=52. It becomes the
// active window, and a second Toggle destroys it.
TEST_F(PopupWindowTest, OpensDoubledBelowTheTaskbarAndTogglesClosed) {
  popup_.Toggle();
  ASSERT_NE(popup_.hwnd(), platform::kNoWindow);
  EXPECT_EQ(ws_.GetWindowRect(popup_.hwnd()), (platform::Rect{0, 52, 480, 52 + 428}));
  EXPECT_TRUE(ws_.IsWindowVisible(popup_.hwnd()));
  EXPECT_EQ(ws_.GetActiveWindow(), popup_.hwnd());
  const platform::Hwnd first = popup_.hwnd();
  popup_.Toggle();
  EXPECT_EQ(popup_.hwnd(), platform::kNoWindow);
  EXPECT_FALSE(ws_.IsWindow(first));
}

TEST_F(PopupWindowTest, LosingActivationCloses) {
  popup_.Toggle();
  const platform::Hwnd h = popup_.hwnd();
  // Deactivation alone closes the popup and destroys its window.
  ws_.SendMessage(h, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
  EXPECT_EQ(popup_.hwnd(), platform::kNoWindow);
  EXPECT_FALSE(ws_.IsWindow(h));
}

// Pressing the button marks it pressed, and dragging 100 pixels off it clears the mark. Releasing
// there neither acts nor closes. A full tap on the button calls ConnectOrDisconnect once and
// closes the popup.
TEST_F(PopupWindowTest, ButtonActsOnlyWhenReleasedOnIt) {
  popup_.Toggle();
  const platform::Point b = Middle(kButtonRect96);
  ws_.Pointer(platform::WM_LBUTTONDOWN, b.x, b.y);
  EXPECT_TRUE(popup_.content().pressed);
  ws_.Pointer(platform::WM_MOUSEMOVE, b.x, b.y - 100);
  EXPECT_FALSE(popup_.content().pressed);
  ws_.Pointer(platform::WM_LBUTTONUP, b.x, b.y - 100);
  EXPECT_EQ(host_.connects, 0);
  ASSERT_NE(popup_.hwnd(), platform::kNoWindow);
  ws_.Tap(b.x, b.y);
  EXPECT_EQ(host_.connects, 1);
  EXPECT_EQ(popup_.hwnd(), platform::kNoWindow);
}

// A tap in the chart's middle calls StartMainApplication once.
TEST_F(PopupWindowTest, ChartTapAsksForTheMainApplication) {
  popup_.Toggle();
  const platform::Point c = Middle(kChartRect96);
  ws_.Tap(c.x, c.y);
  EXPECT_EQ(host_.starts, 1);
}

}  // namespace
}  // namespace service
