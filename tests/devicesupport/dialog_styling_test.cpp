// Dialog fonts, the per-control styling rules and the page title strip, pixel for pixel.
#include "devicesupport/dialog_styling.h"

#include <gtest/gtest.h>

#include <set>

namespace devicesupport {
namespace {

constexpr gfx::ColorRef kUntouched = gfx::Rgb(128, 128, 128);
constexpr gfx::ColorRef kTitle = gfx::Rgb(0, 0, 156);

struct Strip {
  Strip(int dpi, int h, int b, int height = 80) : bitmap(dpi * 240 / 96, height, kUntouched) {
    gfx::DeviceContext dc(&bitmap);
    DrawTitleStrip(dc, "Options", h, b, ScreenInfo{{dpi, dpi}, bitmap.width(), gfx::kWhite});
  }
  bool RowIs(int y, gfx::ColorRef c) const {
    for (int x = 0; x < bitmap.width(); ++x) {
      if (bitmap.GetPixel(x, y) != c) return false;
    }
    return true;
  }
  std::set<gfx::ColorRef> Colours(int y0, int y1) const {
    std::set<gfx::ColorRef> s;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < bitmap.width(); ++x) s.insert(bitmap.GetPixel(x, y));
    }
    return s;
  }
  gfx::Bitmap bitmap;
};

TEST(TitleStrip, TitleOnWindowColourAboveABlackLine) {
  Strip s(96, 23, 0);
  EXPECT_EQ(s.Colours(0, 23), (std::set<gfx::ColorRef>{gfx::kWhite, kTitle}));
  EXPECT_TRUE(s.RowIs(23, gfx::kBlack));
  EXPECT_TRUE(s.RowIs(24, kUntouched));
  // The title starts at x = 8 and sits in the strip's middle rows.
  int left = 1000, top = 1000, bottom = -1;
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 240; ++x) {
      if (s.bitmap.GetPixel(x, y) != kTitle) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_GE(left, 8);
  EXPECT_LE(left, 10);
  EXPECT_GE(top, 4);
  EXPECT_LE(bottom, 18);
}

TEST(TitleStrip, ScrolledOffsetsAtNinetySixDpi) {
  // Offset -10: drawn from y = -10, so the line lands on row 13.
  Strip ten(96, 23, -10);
  EXPECT_TRUE(ten.RowIs(13, gfx::kBlack));
  EXPECT_TRUE(ten.RowIs(14, kUntouched));
  // Offset -22: still drawn, only its last rows show.
  Strip last(96, 23, -22);
  EXPECT_TRUE(last.RowIs(0, gfx::kWhite));
  EXPECT_TRUE(last.RowIs(1, gfx::kBlack));
  EXPECT_TRUE(last.RowIs(2, kUntouched));
  // Offset -23 or further: not drawn at all.
  for (int b : {-23, -40}) {
    Strip gone(96, 23, b);
    EXPECT_TRUE(gone.RowIs(0, kUntouched)) << b;
  }
  // Height 22 (the profile dialogs).
  Strip short_strip(96, 22, 0);
  EXPECT_TRUE(short_strip.RowIs(22, gfx::kBlack));
  EXPECT_TRUE(short_strip.RowIs(23, kUntouched));
}

TEST(TitleStrip, DoubleDpiScalesTheStripAndTheOffset) {
  // The strip is ScaleY(24) = 48 rows; the 2-pixel line centred on row 46 covers rows 45-46.
  Strip s(192, 23, 0, 100);
  EXPECT_TRUE(s.RowIs(44, gfx::kWhite));
  EXPECT_TRUE(s.RowIs(45, gfx::kBlack));
  EXPECT_TRUE(s.RowIs(46, gfx::kBlack));
  EXPECT_TRUE(s.RowIs(47, gfx::kWhite));
  EXPECT_TRUE(s.RowIs(48, kUntouched));
  // -20 pixels are 10 units: the strip starts at -ScaleY(10) = -20.
  Strip scrolled(192, 23, -20, 100);
  EXPECT_TRUE(scrolled.RowIs(25, gfx::kBlack));
  EXPECT_TRUE(scrolled.RowIs(26, gfx::kBlack));
  EXPECT_TRUE(scrolled.RowIs(27, gfx::kWhite));
  EXPECT_TRUE(scrolled.RowIs(28, kUntouched));
}

TEST(ControlStyling, FontAndHeightByClass) {
  struct Case {
    const char* cls;
    uint32_t style;
    ControlFont font;
    int limit;
    bool even;
  };
  const Case cases[] = {
      {"Button", 0x0, ControlFont::kBold, 0, false},   // push button
      {"Button", 0x3, ControlFont::kNormal, 0, true},  // check box
      {"Button", 0x7, ControlFont::kNormal, 0, true},  // group box
      {"static", kGroupStyle, ControlFont::kNormal, 0, false},
      {"static", 0x0, ControlFont::kBold, 0, false},
      {"msctls_updown32", 0, ControlFont::kNone, 20, false},
      {"combobox", 0, ControlFont::kNormal, 19, false},
      {"Edit", 0, ControlFont::kNormal, 20, false},
      {"edit", 0, ControlFont::kNormal, 0, false},  // class names compare exactly
      {"SysDateTimePick32", 0, ControlFont::kNormal, 0, false},
  };
  for (const Case& c : cases) {
    const ControlStyling s = StylingFor(c.cls, c.style);
    EXPECT_EQ(s.font, c.font) << c.cls << " " << c.style;
    EXPECT_EQ(s.height_limit, c.limit) << c.cls;
    EXPECT_EQ(s.even_top_edge, c.even) << c.cls << " " << c.style;
  }
}

TEST(ControlStyling, HeightAdjustmentAndEvenTop) {
  EXPECT_EQ(AdjustedHeight(26, 20, {96, 96}), 20);
  EXPECT_EQ(AdjustedHeight(18, 20, {96, 96}), 18);
  EXPECT_EQ(AdjustedHeight(20, 20, {96, 96}), 20);
  EXPECT_EQ(AdjustedHeight(30, 19, {192, 192}), 38);  // taller at high dpi
  EXPECT_EQ(EvenTop(57), 56);
  EXPECT_EQ(EvenTop(56), 56);
}

TEST(DialogFonts, TahomaCellOfThirteenScaledInTwoWeights) {
  DialogFonts low({96, 96}), high({192, 192});
  ASSERT_TRUE(low.Normal());
  EXPECT_EQ(low.Normal()->metrics().height, 13);
  EXPECT_EQ(high.Bold()->metrics().height, 26);
  EXPECT_EQ(low.Bold()->logfont().weight, 700);
  EXPECT_EQ(low.Normal()->logfont().face, "Tahoma");
  EXPECT_EQ(low.Normal(), low.Normal()) << "created once";
  low.Release();
  EXPECT_TRUE(low.Normal()) << "created again after a release";
}

}  // namespace
}  // namespace devicesupport
