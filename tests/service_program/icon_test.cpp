// The taskbar icon: its picture as pixel masks for the bar settings and figures that matter, and
// the icon window on a fake window system (place, background, settling repaints, taps).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/icon_bar_settings.h"
#include "common/settings.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "service/icon_drawing.h"
#include "service/notify_icon_window.h"

namespace service {
namespace {

using common::IconBarSettings;
using Mask = std::vector<std::string>;

// '#' where the icon drawn on black is not black.
Mask MaskOf(const gfx::Bitmap& b) {
  // Gives one string per bitmap row, one character per pixel; Draw starts from a black bitmap, so
  // '#' marks each pixel DrawIconBars changed, while a pixel it drew in black would not show.
  Mask m;
  for (int y = 0; y < b.height(); ++y) {
    std::string row;
    for (int x = 0; x < b.width(); ++x) row += b.GetPixel(x, y) != gfx::kBlack ? '#' : '.';
    m.push_back(row);
  }
  return m;
}

gfx::Bitmap Draw(const IconView& view, gfx::Dpi dpi = {}) {
  // At the default Dpi the bitmap is 16 by 16 (the window tests place a 16-pixel icon); at 192 dpi
  // it is 32 wide, as the 192 dpi test asserts.
  gfx::Bitmap b(dpi.ScaleX(16), dpi.ScaleY(16), gfx::kBlack);
  gfx::DeviceContext dc(&b);
  DrawIconBars(dc, dpi, view);
  return b;
}

// The view for stored bar strings (nullptr: none stored) and figures, as the service makes it.
IconView ViewOf(const std::array<const char*, 3>& stored, const common::IconBarInputs& in,
                bool connected) {
  IconView v;
  for (int i = 0; i < 3; ++i) {
    std::string text = stored[i] ? stored[i] : "";
    v.bars[i] = common::ParseIconBar(i, stored[i] ? &text : nullptr);
  }
  v.levels = common::IconBarLevels(v.bars, in, true);
  v.connected = connected;
  return v;
}

// The strokes drawn in bar i's column at 96 dpi, -1 when its stroke area holds anything but
// whole strokes on their rows.
int StrokesOf(const Mask& m, int i) {
  // Bar i's stroke cells are columns 5i+1 to 5i+4 on rows 5 to 15; in the first picture bar 1
  // (columns 6 to 9) has full rows 11, 13 and 15, so it gives 3. It assumes a 16-row mask at least
  // 5i+5 wide, so it fits only 96 dpi pictures.
  int strokes = 0;
  for (int y = 5; y < 16; ++y) {
    const std::string cells = m[y].substr(5 * i + 1, 4);
    // A stroke counts only when all four cells are set on an odd row; a part-filled row, or
    // anything drawn on an even row, makes the whole count -1 instead of a wrong number.
    if (cells == "####" && y % 2 == 1) {
      ++strokes;
    } else if (cells != "....") {
      return -1;
    }
  }
  return strokes;
}

TEST(IconPicture, DefaultsConnectedShowArrowRampBatteryAndTheirStrokes) {
  // Speed 2432 B/s fills the 19 kbit/s bar, 150 KB of a 100 KB block is 3 of 6, 79 % is 4.
  common::IconBarInputs in;
  in.speed = 2432;
  in.session = 150 * 1024;
  in.block_size = 100 * 1024;
  in.battery = 79;
  IconView v = ViewOf({nullptr, nullptr, nullptr}, in, true);
  // Rows 0 to 4 hold the three pictograms, whatever the figures; the strokes grow upward from row
  // 15, two rows apart.
  EXPECT_EQ(MaskOf(Draw(v)), (Mask{
                                 "...#.........#..",  //
                                 "..###....#..###.",  //
                                 "...#....##..#.#.",  //
                                 "...#...###..#.#.",  //
                                 "...#..####..###.",  //
                                 "................",  //
                                 "................",  //
                                 ".####...........",  //
                                 "................",  //
                                 ".####......####.",  //
                                 "................",  //
                                 ".####.####.####.",  //
                                 "................",  //
                                 ".####.####.####.",  //
                                 "................",  //
                                 ".####.####.####.",  //
                             }));
  // With no strings stored, the arrow at (3,0) is drawn in white.
  EXPECT_EQ(Draw(v).GetPixel(3, 0), gfx::kWhite);
}

TEST(IconPicture, DisconnectedShowsTheCrossAndOnlyTheThirdBarsStrokes) {
  common::IconBarInputs in;
  in.speed = 5000;
  in.session = 99999;
  in.block_size = 100 * 1024;
  in.battery = 80;
  // Bar 0 gets five fields with colour "ff00"; the other bars keep their defaults, and with the
  // connection down only bar 2 (battery 80: five strokes in columns 11 to 14) keeps its strokes.
  IconView v = ViewOf({"0 19.0 0 -1 ff00", nullptr, nullptr}, in, false);
  const gfx::Bitmap b = Draw(v);
  EXPECT_EQ(MaskOf(b), (Mask{
                           "...#.........#..",  //
                           "..###....#..###.",  //
                           "...#....##..#.#.",  //
                           "...#...###..#.#.",  //
                           "...#..####..###.",  //
                           "................",  //
                           "................",  //
                           "...........####.",  //
                           "..##...##.......",  //
                           "..###.###..####.",  //
                           "...#####........",  //
                           "....###....####.",  //
                           "...#####........",  //
                           "..###.###..####.",  //
                           "..##...##.......",  //
                           "...........####.",  //
                       }));
  EXPECT_EQ(b.GetPixel(5, 11), gfx::Rgb(0, 255, 0));  // the cross in bar 0's colour
  // Bar 2's bottom stroke, on row 15, is white with the default bar string.
  EXPECT_EQ(b.GetPixel(12, 15), gfx::kWhite);
}

TEST(IconPicture, StoredMonthBarInMegabytesIsARedRamp) {
  common::IconBarInputs in;
  in.session = 1;
  in.month = 30 * 1048576;  // 30 of 50 MB: 3 strokes
  IconView v = ViewOf({"3 50 0 1 ff", nullptr, nullptr}, in, true);
  EXPECT_EQ(v.bars[0].type, common::kBarMonthTraffic);
  EXPECT_EQ(v.bars[0].data_unit, common::kBarUnitMegabytes);
  EXPECT_EQ(v.bars[0].reset_when_full, 0);
  const gfx::Bitmap b = Draw(v);
  const Mask m = MaskOf(b);
  // The month bar's pictogram is a ramp: one pixel at the right of row 1 widening to four on row
  // 4, in the bar's red.
  EXPECT_EQ(m[1].substr(0, 5), "....#");
  EXPECT_EQ(m[4].substr(0, 5), ".####");
  EXPECT_EQ(b.GetPixel(4, 1), gfx::Rgb(255, 0, 0));
  EXPECT_EQ(StrokesOf(m, 0), 3);
  // Four of the five fields: the whole string is refused and bar 0 is the default speed arrow.
  IconView four = ViewOf({"3 50 0 1", nullptr, nullptr}, in, true);
  EXPECT_EQ(four.bars[0], common::DefaultIconBar(0));
  // Row 1 of the default bar 0 is the arrow's "..###", as in the first picture.
  EXPECT_EQ(MaskOf(Draw(four))[1].substr(0, 5), "..###");
}

TEST(IconPicture, StrokesFollowTheFiguresOfEachBarType) {
  struct Case {
    const char* what;
    const char* bar1;  // the stored string of bar 1 (the bar looked at)
    common::IconBarInputs in;
    int strokes;
  };
  // Each case's inputs start from `session = 1`, and its lambda changes only the fields it names.
  auto with = [](auto set) {
    common::IconBarInputs in;
    in.session = 1;
    set(in);
    return in;
  };
  // Worked numbers: a full speed bar is 2432 B/s, and 1216 B/s is 2.5 of 5 strokes, shown as 2.
  // The 10 MB day bar wraps at its limit: 10485759 bytes give 5, 10485760 give 0, and 12582912 (2
  // MB past) gives 1. Battery 79 gives 4 and 80 gives 5. Type 9 parses but draws no strokes.
  const Case cases[] = {
      {"speed full", "0 19 0 -1 ffffff", with([](auto& in) { in.speed = 2432; }), 5},
      {"speed above full", "0 19 0 -1 ffffff", with([](auto& in) { in.speed = 90000; }), 5},
      {"speed half", "0 19 0 -1 ffffff", with([](auto& in) { in.speed = 1216; }), 2},
      {"block", nullptr, with([](auto& in) {
         in.session = 150 * 1024;
         in.block_size = 100 * 1024;
       }),
       3},
      {"day just below 10 MB", "2 10 1 1 ffffff", with([](auto& in) { in.day = 10485759; }), 5},
      {"day at 10 MB wraps", "2 10 1 1 ffffff", with([](auto& in) { in.day = 10485760; }), 0},
      {"day at 12 MB", "2 10 1 1 ffffff", with([](auto& in) { in.day = 12582912; }), 1},
      {"battery 79", "4 100 0 -1 ffffff", with([](auto& in) { in.battery = 79; }), 4},
      {"battery 80", "4 100 0 -1 ffffff", with([](auto& in) { in.battery = 80; }), 5},
      {"unknown type", "9 100 0 -1 ffffff", with([](auto& in) { in.battery = 80; }), 0},
  };
  for (const Case& c : cases) {
    // Only bar 1 varies; bars 0 and 2 keep their defaults, and StrokesOf reads only bar 1's
    // columns.
    IconView v = ViewOf({nullptr, c.bar1, nullptr}, c.in, true);
    EXPECT_EQ(StrokesOf(MaskOf(Draw(v)), 1), c.strokes) << c.what;
  }
}

TEST(IconPicture, At192DpiTheCrossAndStrokesScaleAndThePictogramsDoNot) {
  common::IconBarInputs in;
  in.battery = 100;
  IconView v = ViewOf({nullptr, nullptr, nullptr}, in, false);
  const gfx::Bitmap b = Draw(v, gfx::Dpi{192, 192});
  ASSERT_EQ(b.width(), 32);
  const Mask m = MaskOf(b);
  // The battery pictogram at its 96 dpi pixels, drawn with a two-pixel pen.
  EXPECT_EQ(m[0][23], '#');
  EXPECT_EQ(m[0][30], '.');
  // Row 6 stays empty, so no pictogram grows past its rows at this dpi.
  EXPECT_EQ(m[6], std::string(32, '.'));
  // The cross spans x 4..16, y 16..28: corners and middle set, side middles left out.
  for (auto [x, y, set] : {std::tuple{4, 16, true},
                           {16, 28, true},
                           {10, 22, true},
                           {10, 16, false},
                           {4, 22, false},
                           {16, 22, false}}) {
    // These are the 96 dpi cross (x 2 to 8, rows 8 to 14) doubled.
    EXPECT_EQ(m[y][x] == '#', set) << x << "," << y;
  }
  // Bar 2's five strokes, eight pixels long from x 22, on rows 30, 26, 22, 18, 14.
  for (int y : {30, 26, 22, 18, 14}) EXPECT_EQ(m[y].substr(22, 8), "########") << y;
  // The two columns on each side of the doubled stroke stay clear, so the stroke is exactly eight
  // pixels long.
  EXPECT_EQ(m[30].substr(20, 12), "..########..");
  // With five strokes the top one is on row 14, so row 10 is blank.
  EXPECT_EQ(m[10].substr(20, 12), std::string(12, '.'));
}

// --- The window ---

class CountingIcon : public NotifyIconWindow {
 public:
  using NotifyIconWindow::NotifyIconWindow;
  // Counts DrawIcon calls; the pixel (0,0) set to Rgb(1, 2, 3) tells DrawIcon's output apart from
  // the copied taskbar background.
  int draws = 0;

 protected:
  void DrawIcon(gfx::DeviceContext& dc) override {
    ++draws;
    dc.SetPixel(0, 0, gfx::Rgb(1, 2, 3));
  }
};

struct TogglingPopup : IconPopup {
  // Counts how often the window toggles its popup.
  int toggles = 0;
  void Toggle() override { ++toggles; }
};

class IconWindowTest : public ::testing::Test {
 protected:
  // The taskbar's paint handler sets row 3 to red = x % 256, so each background pixel the icon
  // copies shows which taskbar column it came from.
  explicit IconWindowTest(platform::ScreenInfo screen = {}) : ws_(clock_, screen) {
    // A taskbar of this process, so that it has pixels: row 3 (above the icon) a gradient, the
    // rest grey.
    platform::WindowClass wc;
    wc.name = "HHTaskBar";
    wc.proc = [this](platform::Hwnd h, uint32_t msg, platform::WParam w,
                     platform::LParam l) -> platform::LResult {
      if (msg != platform::WM_PAINT) return ws_.DefWindowProc(h, msg, w, l);
      ++taskbar_paints_;
      platform::PaintStruct ps = ws_.BeginPaint(h);
      gfx::Bitmap b = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                        ps.surface.stride);
      b.Fill(b.bounds(), gfx::Rgb(90, 90, 90));
      for (int x = 0; x < b.width(); ++x) b.SetPixel(x, 3, gfx::Rgb(x % 256, 40, 200));
      ws_.EndPaint(h, ps);
      return 0;
    };
    EXPECT_TRUE(ws_.RegisterClass(wc).ok());
    platform::CreateWindowParams bar;
    bar.class_name = "HHTaskBar";
    bar.style = platform::WS_VISIBLE;
    // The bar is as wide as the screen; with the default ScreenInfo the icon still lands at x 120
    // in the first test.
    bar.width = screen.width;
    bar.height = 26;
    taskbar_ = ws_.CreateWindow(bar);
    // Paints the taskbar once, so its surface holds the grey and the gradient before any icon
    // copies from it.
    ws_.UpdateWindow(taskbar_);
  }
  // The settings key that ApplyIconPlacement reads "showicon", "iconpos" and "iconpos_w" from.
  common::SettingsKey Product() { return common::ProductKey(registry_); }

  platform::testing::ManualClock clock_{1715768400};
  platform::testing::FakeWindowSystem ws_;
  platform::testing::MemoryRegistry registry_;
  platform::Hwnd taskbar_ = platform::kNoWindow;
  int taskbar_paints_ = 0;
};

TEST_F(IconWindowTest, IconSitsOnTheTaskbarRowAboveItAndRepaintsTwelveTimesWhileSettling) {
  CountingIcon icon(ws_, registry_);
  ASSERT_TRUE(icon.Create(taskbar_, "STNotifyIcon"));
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()), (platform::Rect{120, 5, 136, 21}));
  EXPECT_EQ(ws_.GetWindowStyle(icon.hwnd()) & 0xFFFF0000u, 0x50010000u);
  // Advances the clock far enough that the settling repaints have all run; exactly 12 DrawIcon
  // calls are expected by then.
  ws_.Advance(10 * 300 * 300);
  EXPECT_EQ(icon.draws, 12);
  // Every row of the icon is the taskbar's row 3 at the icon's columns; DrawIcon drew on it.
  platform::Surface s = ws_.GetWindowSurface(icon.hwnd());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = s.pixels + y * s.stride + 3 * x;
      // The icon's left edge is 120, so column x shows the taskbar's red of 120 + x; every row of
      // the icon equals taskbar row 3, not the row under it.
      const gfx::ColorRef want = x == 0 && y == 0 ? gfx::Rgb(1, 2, 3) : gfx::Rgb(120 + x, 40, 200);
      ASSERT_EQ(gfx::Rgb(p[0], p[1], p[2]), want) << x << "," << y;
    }
  }
}

TEST_F(IconWindowTest, PlacementFollowsShowiconAndIconpos) {
  CountingIcon icon(ws_, registry_);
  ASSERT_TRUE(icon.Create(taskbar_, "STNotifyIcon"));
  // A first placement with nothing stored hides the window rather than destroying it.
  icon.ApplyIconPlacement();
  EXPECT_FALSE(ws_.IsWindowVisible(icon.hwnd()));  // "showicon" absent: hidden, still there
  EXPECT_FALSE(Product().TryReadDword("showicon").has_value());
  Product().WriteDword("showicon", 1);
  Product().WriteDword("iconpos", 60);
  // Written but unused on this portrait screen: the left edge follows "iconpos" alone.
  Product().WriteDword("iconpos_w", 30);
  icon.ApplyIconPlacement();
  EXPECT_TRUE(ws_.IsWindowVisible(icon.hwnd()));
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()), (platform::Rect{60, 5, 76, 21}));
  // The dword is read as a signed value, so 0xFFFFFFFC places the icon 4 pixels left of the
  // screen.
  Product().WriteDword("iconpos", static_cast<uint32_t>(-4));  // signed
  icon.ApplyIconPlacement();
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()).left, -4);
}

TEST_F(IconWindowTest, TapRepaintsAndTogglesThePopup) {
  CountingIcon icon(ws_, registry_);
  TogglingPopup popup;
  ASSERT_TRUE(icon.Create(taskbar_, "STNotifyIcon"));
  icon.SetPopup(&popup);
  Product().WriteDword("showicon", 1);
  icon.ApplyIconPlacement();
  ws_.Advance(5000);
  const int draws = icon.draws;
  // (125, 10) lies inside the icon's default rect 120..136 by 5..21, so the tap toggles the popup
  // and repaints the icon once.
  ws_.Tap(125, 10);
  EXPECT_EQ(popup.toggles, 1);
  EXPECT_EQ(icon.draws, draws + 1);
  ws_.Tap(125, 10);
  EXPECT_EQ(popup.toggles, 2);
  ws_.Tap(100, 10);  // beside the icon
  EXPECT_EQ(popup.toggles, 2);
}

class LandscapeIconTest : public IconWindowTest {
 protected:
  // A 640 by 480 screen at 192 dpi, which the window treats as landscape.
  LandscapeIconTest() : IconWindowTest({640, 480, 192, 192}) {}
};

TEST_F(LandscapeIconTest, LandscapeScreenUsesIconposWScaled) {
  CountingIcon icon(ws_, registry_);
  ASSERT_TRUE(icon.Create(taskbar_, "STNotifyIcon"));
  // Before placement the rect is the portrait default doubled: 120 and 5 become 240 and 10, and
  // the icon is 32 pixels square.
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()), (platform::Rect{240, 10, 272, 42}));
  Product().WriteDword("showicon", 1);
  icon.ApplyIconPlacement();
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()).left, 360);  // default 180 at 192 dpi
  Product().WriteDword("iconpos", 60);
  icon.ApplyIconPlacement();
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()).left, 360);  // the portrait value is not used
  Product().WriteDword("iconpos_w", 50);
  icon.ApplyIconPlacement();
  // "iconpos_w" is scaled too: 50 becomes 100 at 192 dpi.
  EXPECT_EQ(ws_.GetWindowRect(icon.hwnd()).left, 100);
}

}  // namespace
}  // namespace service
