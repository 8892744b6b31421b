// Tallyband: the application icon 128, the chart page's image buttons and legend swatches.
#include <cmath>

#include "tools/make-artwork/art.h"

namespace artwork {
namespace {

// Which pictogram Button draws on top of the face; kDays and kMonths share one drawing branch.
enum class Glyph { kMoney, kTraffic, kHours, kDays, kMonths };

// A 20 x 21 button face (96-dpi units) with its pictogram; selected buttons look pressed.
void Button(ArtCanvas& a, Glyph glyph, bool selected) {
  // Both states paint an outer rounded box, then a vertical gradient inset by one unit, which
  // leaves a one-unit frame. The selected state uses a dark frame over a blue gradient, while the
  // unselected state uses a grey-blue frame over a near-white one.
  if (selected) {
    a.RoundBox(0, 0, 20, 21, 3, C(30, 70, 130));
    a.RoundBoxV(1, 1, 19, 20, 2.5, C(50, 110, 180), C(95, 160, 220));
  } else {
    a.RoundBox(0, 0, 20, 21, 3, C(125, 150, 180));
    a.RoundBoxV(1, 1, 19, 20, 2.5, C(250, 252, 255), C(208, 222, 238));
  }
  // Ink and accent switch to white and yellow on the blue selected face so the pictogram stays
  // readable against it.
  const Rgba ink = selected ? C(255, 255, 255) : C(20, 70, 130);
  const Rgba accent = selected ? C(255, 225, 120) : C(60, 160, 60);
  switch (glyph) {
    case Glyph::kMoney:  // a banknote
      a.RoundBox(3, 6, 17, 15, 1, ink);
      a.Box(4.2, 7.2, 15.8, 13.8, selected ? C(70, 135, 200) : C(225, 240, 215));
      a.Disc(10, 10.5, 2.4, accent);
      a.Disc(5.8, 10.5, 0.8, ink);
      a.Disc(14.2, 10.5, 0.8, ink);
      break;
    case Glyph::kTraffic:  // up and down arrows
      a.Poly({{7, 3.5}, {10.5, 8}, {8.2, 8}, {8.2, 17}, {5.8, 17}, {5.8, 8}, {3.5, 8}}, ink);
      a.Poly({{13, 17.5}, {16.5, 13}, {14.2, 13}, {14.2, 4}, {11.8, 4}, {11.8, 13}, {9.5, 13}},
             accent);
      break;
    case Glyph::kHours:  // a clock
      a.Disc(10, 10.5, 7, ink);
      a.Disc(10, 10.5, 5.6, selected ? C(70, 135, 200) : C(255, 255, 255));
      a.Segment({10, 10.5}, {10, 6.3}, 1.3, ink);
      a.Segment({10, 10.5}, {13, 12}, 1.3, accent);
      break;
    case Glyph::kDays:      // one calendar page with its days
    case Glyph::kMonths: {  // three calendar pages
      const int pages = glyph == Glyph::kDays ? 1 : 3;
      // Pages are painted from the back (p = pages - 1) to the front (p = 0), so each page covers
      // the one behind it. For kMonths, w = 9.8 and h = 9.3; the back page sits at (3.5, 5.6) and
      // the front at (6.7, 2.4). For kDays, the single page is at (3.5, 4) with w = 13 and h =
      // 12.5.
      for (int p = pages - 1; p >= 0; --p) {
        const double ox = 3.5 + (pages - 1 - p) * 1.6, oy = 4 + p * 1.6 - (pages - 1) * 0.8;
        const double w = 13 - (pages - 1) * 1.6, h = 12.5 - (pages - 1) * 1.6;
        a.RoundBox(ox, oy, ox + w, oy + h, 1, ink);
        a.Box(ox + 1, oy + 3, ox + w - 1, oy + h - 1,
              selected ? C(70, 135, 200) : C(255, 255, 255));
        a.Box(ox + 1, oy + 1, ox + w - 1, oy + 3, C(215, 60, 50));
        // Only the front page gets the 3 x 3 grid of day dots. For kDays the columns are spaced
        // (13 - 4.6) / 2 = 4.2 apart, which puts the dot centres at x = 5.8, 10 and 14.2.
        if (p == 0) {
          for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
              const double cx = ox + 2.3 + c * (w - 4.6) / 2, cy = oy + 5 + r * (h - 7) / 2;
              a.Box(cx - 0.8, cy - 0.8, cx + 0.8, cy + 0.8, ink);
            }
          }
        }
      }
      break;
    }
  }
}

// A grey 12 x 6 frame with a one-unit border around the fill colour.
void Swatch(ArtCanvas& a, Rgba fill) {
  a.Box(0, 0, 12, 6, C(134, 134, 134));
  a.Box(1, 1, 11, 5, fill);
}

}  // namespace

bool DrawAppArt(const std::string& dir) {
  bool ok = true;
  // The same 32-unit drawing is scaled by size / 32, so size 16 gives a 16 x 16 canvas at scale
  // 0.5. All three sizes are saved as id 128; they stay apart because SaveIcon puts the pixel size
  // in the file name.
  for (int size : {16, 32, 64}) {
    ArtCanvas a(32, 32, size / 32.0);
    DrawProductMark(a, 32);
    // The call is made before `&& ok`, so every picture is still written after an earlier failure.
    ok = SaveIcon(dir, 128, a) && ok;
  }
  // Low-resolution ids; the high-resolution one is 27 higher.
  const struct {
    int id;
    Glyph glyph;
    bool selected;
  } buttons[] = {
      {148, Glyph::kMoney, false},   {149, Glyph::kMoney, true}, {150, Glyph::kTraffic, true},
      {151, Glyph::kTraffic, false}, {152, Glyph::kHours, true}, {153, Glyph::kHours, false},
      {154, Glyph::kDays, true},     {155, Glyph::kDays, false}, {156, Glyph::kMonths, true},
      {157, Glyph::kMonths, false},
  };
  for (const auto& b : buttons) {
    for (int scale : {1, 2}) {
      ArtCanvas a(20, 21, scale);
      Button(a, b.glyph, b.selected);
      // At scale 2 the face is 40 x 42 pixels and is saved under id + 27, so 148 becomes 175.
      ok = SaveBitmap(dir, scale == 1 ? b.id : b.id + 27, a, gfx::kWhite) && ok;
    }
  }
  const Rgba green = C(185, 246, 117), blue = C(0, 1, 207);
  // Ids 159 and 160 are 12 x 6 pixels at scale 1; ids 186 and 187 are the same swatches at 24 x
  // 12.
  for (auto [id, fill, scale] :
       {std::tuple{160, green, 1}, {159, blue, 1}, {186, green, 2}, {187, blue, 2}}) {
    ArtCanvas a(12, 6, scale);
    Swatch(a, fill);
    ok = SaveBitmap(dir, id, a, gfx::kWhite) && ok;
  }
  // Bitmap 161 is a red band 2 units tall across the middle of a 12 x 6 picture; the transparent
  // rows above and below become white.
  ArtCanvas line(12, 6, 1);
  line.Box(0, 2, 12, 4, C(204, 0, 0));
  ok = SaveBitmap(dir, 161, line, gfx::kWhite) && ok;
  return ok;
}

}  // namespace artwork
