// Fonts by face name and text drawing: exact colours, alignment, clipping, line breaks.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/gfx/dc.h"

namespace gfx {
namespace {

// The drawing tests look for these exact values with Colours() and InkBounds(), so the two must
// differ from each other and from kWhite.
constexpr ColorRef kText = Rgb(0, 58, 117);
constexpr ColorRef kBack = Rgb(209, 225, 243);

// A failed Create is recorded as a test failure with its status, and nullptr is returned instead
// of a font.
std::shared_ptr<const Font> MakeFont(const char* face, int height, int weight = 400) {
  LogFont lf;
  lf.face = face;
  lf.height = height;
  lf.weight = weight;
  auto f = Font::Create(lf);
  EXPECT_TRUE(f.ok()) << f.status().ToString();
  return f.ok() ? *f : nullptr;
}

// Scans every row and column and keeps each distinct pixel colour once, so a single blended pixel
// shows up as an extra member.
std::set<ColorRef> Colours(const Bitmap& b) {
  std::set<ColorRef> s;
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) s.insert(b.GetPixel(x, y));
  }
  return s;
}

// The ink's bounding box: left, top, right, bottom (exclusive); empty when nothing is drawn.
Rect InkBounds(const Bitmap& b, ColorRef ink) {
  // The rectangle starts inverted (left = width, right = 0), so the first ink pixel sets all four
  // edges; with no ink, left stays at or above right. For example, one ink pixel at (3, 5) gives
  // {3, 5, 4, 6}.
  Rect r{b.width(), b.height(), 0, 0};
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      if (b.GetPixel(x, y) != ink) continue;
      r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
           std::max(r.bottom, y + 1)};
    }
  }
  return r;
}

TEST(Font, FaceNamesResolveToInstalledFaces) {
  // A face that does not exist must still give a font with a non-empty family, so an unknown name
  // resolves to some installed face instead of failing.
  for (const char* face : {"Tahoma", "Arial", "NoSuchFaceAnywhere"}) {
    auto f = MakeFont(face, 13);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->family().empty()) << face;
  }
  auto regular = MakeFont("Tahoma", 13, 400);
  auto bold = MakeFont("Tahoma", 13, 700);
  // The same face at weight 700 must resolve to a different font file than at weight 400.
  EXPECT_NE(regular->file(), bold->file());
  EXPECT_GT(bold->TextWidth("Traffic"), 0);
  // Comparing pointers: a second Create with the same face, height and weight must return the very
  // same shared object.
  EXPECT_EQ(MakeFont("Tahoma", 13).get(), regular.get()) << "equal descriptions share a font";
  // fontconfig is loaded for the lookups only: the fonts made draw without it.
  void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD only reports whether the library is already loaded and never loads it; a non-null
  // handle has raised the reference count, which is why it is closed again.
  EXPECT_EQ(fontconfig, nullptr);
  if (fontconfig != nullptr) dlclose(fontconfig);
}

// FreeType is unloaded a while after the last glyph it rendered; a glyph not drawn before brings
// it back, and the face it opens again draws at the font's size.
TEST(Font, FreeTypeGoesWhenIdleAndComesBackForANewGlyph) {
  // The same NOLOAD probe, closing the handle at once so that probing does not itself keep
  // FreeType loaded.
  auto loaded = [] {
    void* freetype = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (freetype != nullptr) dlclose(freetype);
    return freetype != nullptr;
  };
  auto font = MakeFont("Tahoma", -13);
  LogFont same_face = font->logfont();
  same_face.pitch_and_family = 1;  // another font of the same face and size
  // twin's description differs from font's, so it is a separate Font; drawing 'Q' on it leaves 'Q'
  // undrawn on font, and the later GetGlyph on font is a first draw.
  auto twin = Font::Create(same_face);
  ASSERT_TRUE(twin.ok());
  const Glyph drawn_before = (*twin)->GetGlyph('Q');
  EXPECT_TRUE(loaded());
  // Polls up to 100 times at 100 ms, which gives FreeType about 10 seconds to be unloaded.
  for (int i = 0; i < 100 && loaded(); ++i) usleep(100000);
  ASSERT_FALSE(loaded());
  const Glyph& drawn_after = font->GetGlyph('Q');
  // Equal coverage and advance show that the reopened face renders at the same size as the twin
  // did before the unload.
  EXPECT_EQ(drawn_after.coverage, drawn_before.coverage);
  EXPECT_EQ(drawn_after.advance, drawn_before.advance);
  EXPECT_GT(drawn_after.rows, 0);
  EXPECT_TRUE(loaded());
}

// A height of +13 gives a 13-pixel cell with ascent plus descent equal to 13; a height of -13
// makes the cell minus the internal leading equal to 13, so that cell is taller and its text
// wider.
TEST(Font, PositiveHeightIsTheCellNegativeTheCharacter) {
  auto cell = MakeFont("Tahoma", 13);
  EXPECT_EQ(cell->metrics().height, 13);
  EXPECT_EQ(cell->metrics().ascent + cell->metrics().descent, 13);
  EXPECT_GT(cell->metrics().internal_leading, 0);
  auto character = MakeFont("Tahoma", -13);
  EXPECT_EQ(character->metrics().height - character->metrics().internal_leading, 13);
  EXPECT_GT(character->metrics().height, 13);
  EXPECT_GT(character->TextWidth("Speed"), cell->TextWidth("Speed"));
}

// Both weights are drawn transparently onto kBack, and the colour set must be exactly {kBack,
// kText}, so any smoothed edge pixel makes the test fail.
TEST(Text, MonochromeTextHasExactlyItsColour) {
  for (int weight : {400, 700}) {
    Bitmap b(200, 20, kBack);
    DeviceContext dc(&b);
    dc.SelectFont(MakeFont("Tahoma", 13, weight));
    dc.SetBkMode(BkMode::kTransparent);
    dc.SetTextColor(kText);
    dc.TextOut(2, 2, "Speed: 12Kbit/sec \xC3\x84g 1:05");
    EXPECT_EQ(Colours(b), (std::set<ColorRef>{kBack, kText})) << "weight " << weight;
  }
}

// Without SetBkMode the text cell is filled: with ext.cy = 13, the cell covers y 3 to 15, so (5,
// 3) and (5 + cx - 1, 15) are kBack, while x = 5 + cx and y = 16 are still kWhite.
TEST(Text, OpaqueBackgroundFillsTheTextCell) {
  Bitmap b(100, 20, kWhite);
  DeviceContext dc(&b);
  dc.SelectFont(MakeFont("Tahoma", 13));
  dc.SetBkColor(kBack);
  dc.SetTextColor(kText);
  dc.TextOut(5, 3, "Day");
  const Size ext = dc.GetTextExtent("Day");
  EXPECT_EQ(ext.cy, 13);
  EXPECT_EQ(b.GetPixel(5, 3), kBack);
  EXPECT_EQ(b.GetPixel(5 + ext.cx - 1, 3 + 12), kBack);
  EXPECT_EQ(b.GetPixel(5 + ext.cx, 3), kWhite);
  EXPECT_EQ(b.GetPixel(5, 3 + 13), kWhite);
}

TEST(DrawText, AlignsSingleLinesInTheRectangle) {
  // The box is 100 wide (10 to 110) and 30 tall (10 to 40); each draw gets a fresh 120 by 50
  // bitmap, so ink from one alignment never mixes with another.
  const Rect box{10, 10, 110, 40};
  struct Case {
    unsigned flags;
    int left, right, top, bottom;  // expected ink position: -1 = don't care
  };
  auto draw = [&](unsigned flags) {
    Bitmap b(120, 50, kWhite);
    DeviceContext dc(&b);
    dc.SelectFont(MakeFont("Tahoma", 13));
    dc.SetBkMode(BkMode::kTransparent);
    dc.SetTextColor(kText);
    dc.DrawText("Connect", box, flags);
    return InkBounds(b, kText);
  };
  const Rect left = draw(kDtSingleLine);
  const Rect right = draw(kDtSingleLine | kDtRight | kDtBottom);
  const Rect centre = draw(kDtSingleLine | kDtCenter | kDtVCenter);
  EXPECT_LE(left.left, box.left + 1);
  EXPECT_GE(left.top, box.top);
  // With the default top alignment, the ink must end before y = 24, that is, within the box's
  // first 14 rows.
  EXPECT_LT(left.bottom, box.top + 14);
  EXPECT_LE(right.right, box.right);
  // The right edge is exclusive, so the last ink column must be 107, 108 or 109.
  EXPECT_GE(right.right, box.right - 2) << "right-aligned ink ends at the right edge";
  EXPECT_LE(right.bottom, box.bottom);
  EXPECT_GT(right.top, box.bottom - 14);
  // Centring moves the text but does not change it, so its ink is exactly as wide as in the
  // left-aligned draw.
  EXPECT_EQ(centre.width(), left.width());
  // The box centre is (60, 25); the ink's centre may be up to 2 pixels off horizontally and 3
  // vertically.
  EXPECT_NEAR((centre.left + centre.right) / 2.0, (box.left + box.right) / 2.0, 2.0);
  EXPECT_NEAR((centre.top + centre.bottom) / 2.0, (box.top + box.bottom) / 2.0, 3.0);
}

TEST(DrawText, ClipsToTheRectangleUnlessTold) {
  // Drawn once without kDtNoClip and once with it; the text is far wider than the 30-pixel
  // rectangle, so ink passes x = 30 only when clipping is off.
  for (unsigned extra : {0u, unsigned{kDtNoClip}}) {
    Bitmap b(120, 20, kWhite);
    DeviceContext dc(&b);
    dc.SelectFont(MakeFont("Tahoma", 13));
    dc.SetBkMode(BkMode::kTransparent);
    dc.SetTextColor(kText);
    dc.DrawText("Inclusive left: 123.4MB", Rect{0, 0, 30, 20}, kDtSingleLine | extra);
    EXPECT_EQ(InkBounds(b, kText).right > 30, extra != 0);
  }
}

TEST(DrawText, LineBreakGivesASecondLine) {
  Bitmap b(80, 40, kWhite);
  DeviceContext dc(&b);
  dc.SelectFont(MakeFont("Tahoma", 13));
  dc.SetBkMode(BkMode::kTransparent);
  dc.SetTextColor(kText);
  Rect r{0, 0, 80, 40};
  // The return value is the height of the drawn text: two lines of 13 pixels, 26.
  EXPECT_EQ(dc.DrawText("80%\n1:05", r, kDtCenter), 26);
  const Rect ink = InkBounds(b, kText);
  EXPECT_GT(ink.bottom, 14);
  Rect calc{0, 0, 80, 0};
  // With kDtCalcRect, calc's bottom is set to the text height and its right edge to the wider
  // line's extent.
  dc.DrawText("80%\n1:05", calc, kDtCenter | kDtCalcRect);
  EXPECT_EQ(calc.bottom, 26);
  EXPECT_EQ(calc.right, std::max(dc.GetTextExtent("80%").cx, dc.GetTextExtent("1:05").cx));
  // Single-line mode ignores the break.
  Rect one{0, 0, 80, 0};
  // kDtSingleLine treats the whole string as one line, so the returned height is a single 13.
  EXPECT_EQ(dc.DrawText("80%\n1:05", one, kDtSingleLine | kDtCalcRect), 13);
}

TEST(DrawText, WordBreakFitsTheWidthAndPrefixesAreRemoved) {
  Bitmap b(10, 10);
  DeviceContext dc(&b);
  dc.SelectFont(MakeFont("Tahoma", 13));
  const int w = dc.GetTextExtent("Cannot clear").cx;
  // The box is 2 pixels wider than one "Cannot clear", so each copy fits on a line but two never
  // do, giving three lines of 13, which is 39.
  Rect r{0, 0, w + 2, 0};
  EXPECT_EQ(dc.DrawText("Cannot clear Cannot clear Cannot clear", r, kDtWordBreak | kDtCalcRect),
            3 * 13);
  Rect p{0, 0, 0, 0};
  dc.DrawText("&Save && close", p, kDtSingleLine | kDtCalcRect);
  // A single & is dropped as a prefix mark and && stands for one literal &, so the measured width
  // equals that of "Save & close".
  EXPECT_EQ(p.right, dc.GetTextExtent("Save & close").cx);
}

TEST(DrawText, EndEllipsisCutsALongLineAtACharacterToFit) {
  Bitmap b(10, 10);
  DeviceContext dc(&b);
  dc.SelectFont(MakeFont("Tahoma", 13));
  const std::string title = "Quorlane Tallyband \xC3\xA4\xC3\xB6";  // ends in two 2-byte letters
  // full is the untrimmed width: a box of width full keeps the title whole, and full - 1 forces at
  // least one character out.
  const int full = dc.GetTextExtent(title).cx;
  // Wide enough: the line is left as it is.
  Rect fits{0, 0, full, 20};
  dc.DrawText(title, fits, kDtSingleLine | kDtEndEllipsis | kDtCalcRect);
  EXPECT_EQ(fits.right, full);
  // Narrower: whole characters go until the rest and "..." fit.
  for (int width : {full - 1, full / 2, dc.GetTextExtent("Q...").cx}) {
    Rect r{0, 0, width, 20};
    dc.DrawText(title, r, kDtSingleLine | kDtEndEllipsis | kDtCalcRect);
    EXPECT_LE(r.right, width);
    // The result must come within the width of a "W" of the limit, so trimming stops as soon as
    // the rest plus "..." fits.
    EXPECT_GT(r.right, width - dc.GetTextExtent("W").cx) << "more was cut than needed";
  }
  // At exactly the width of "Q...", only the first letter survives and the result fills that width
  // exactly.
  Rect q{0, 0, dc.GetTextExtent("Q...").cx, 20};
  dc.DrawText(title, q, kDtSingleLine | kDtEndEllipsis | kDtCalcRect);
  EXPECT_EQ(q.right, dc.GetTextExtent("Q...").cx);
}

}  // namespace
}  // namespace gfx
