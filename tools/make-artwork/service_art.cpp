// Tallyvigil: the built-in pop-up skin (bitmap 103) and the notification icons 105 and 106.
#include <cmath>

#include "tools/make-artwork/art.h"

namespace artwork {
namespace {

// The pop-up reads its colours from the first column of the skin's top 15 rows.
constexpr gfx::ColorRef kColourKey[15] = {
    gfx::Rgb(139, 209, 250),  // brightness markers
    gfx::Rgb(0, 0, 0),        // statistics lines
    gfx::Rgb(255, 255, 255),  // button text, pressed
    gfx::Rgb(0, 0, 0),        // button text
    gfx::Rgb(0, 58, 117),     // battery text and title
    gfx::Rgb(36, 114, 159),   // button frame
    gfx::Rgb(209, 225, 243),  // button face
    gfx::Rgb(255, 255, 255),  // battery gauge, empty
    gfx::Rgb(206, 207, 206),  // battery gauge, charged
    gfx::Rgb(0, 58, 117),     // day letters
    gfx::Rgb(0, 0, 0),        // profile line
    gfx::Rgb(12, 73, 134),    // chart grid and label
    gfx::Rgb(255, 255, 255),  // chart background
    gfx::Rgb(90, 174, 222),   // chart bars
    gfx::Rgb(255, 255, 255),  // white: no title
};

const Rgba kFrame = C(36, 114, 159);
const Rgba kDeep = C(12, 73, 134);

gfx::Bitmap Skin() {
  ArtCanvas a(240, 214, 1);
  // Body: a rounded panel; everything outside it stays white (the transparent colour).
  a.RoundBox(3, 1, 238, 213, 12, kFrame);
  a.RoundBoxV(5, 3, 236, 211, 10, C(232, 242, 252), C(190, 214, 238));
  // Header band with the product name.
  a.Paint([](double x, double y) { return InRoundBox(x, y, 5, 3, 236, 211, 10) && y < 31; },
          [](double, double y) { return Mix(C(52, 134, 190), C(18, 82, 136), (y - 3) / 28); });
  a.Box(5, 31, 236, 32.5, C(140, 200, 240));
  a.Text(16, 9, "Tallyband", "Arial", 16, 700, C(255, 255, 255));
  a.Disc(223, 17, 5, C(140, 230, 90));
  a.Disc(223, 17, 3, C(60, 170, 50));

  // White card holding the statistics lines, the week chart and its day letters.
  a.RoundBox(17, 54, 143, 181, 5, C(150, 185, 215));
  a.RoundBox(18, 55, 142, 180, 4, C(255, 255, 255));
  a.Box(22, 131, 138, 131.8, C(215, 228, 240));

  // Brightness: a sun above the track (the settings tap area), "A" for automatic, and a wedge
  // that widens towards the bright end.
  const double sx = 161.5, sy = 48;
  for (int i = 0; i < 8; ++i) {
    const double t = i * M_PI / 4;
    a.Segment({sx + 5.5 * std::cos(t), sy + 5.5 * std::sin(t)},
              {sx + 8 * std::cos(t), sy + 8 * std::sin(t)}, 1.4, C(235, 160, 20));
  }
  a.Disc(sx, sy, 4.2, C(250, 200, 40));
  a.RoundBox(154, 62, 169, 76, 3, C(255, 255, 255, 0.7));
  a.Text(161.5, 62, "A", "Arial", 14, 700, kDeep, true);
  a.RoundBox(153, 78, 170, 165, 3, C(150, 185, 215));
  a.Poly({{155, 80}, {168, 80}, {161.5 + 1.2, 163}, {161.5 - 1.2, 163}}, C(255, 255, 255));
  a.Paint(
      [](double x, double y) {
        const double half = 1.2 + (163 - y) * (6.5 - 1.2) / 83;
        return y >= 80 && y < 163 && std::abs(x - 161.5) <= half - 0.8;
      },
      [](double, double y) { return Mix(C(255, 236, 120), C(70, 80, 100), (y - 80) / 83); });
  for (int k = 1; k < 10; ++k) {
    const double y = 164 - 85.0 * k / 10;
    a.Box(154, y - 0.5, 156, y + 0.5, kFrame);
    a.Box(167, y - 0.5, 169, y + 0.5, kFrame);
  }

  // Battery: a case around the gauge (the gauge itself is painted by the pop-up).
  a.RoundBox(197, 56, 206, 61, 1.5, kFrame);
  a.RoundBox(192, 60, 211, 167, 3, kFrame);
  a.Box(194, 62, 209, 165, C(250, 252, 255));
  a.Segment({198, 46}, {201, 51}, 1.4, C(235, 160, 20));
  a.Segment({201, 51}, {199, 51}, 1.4, C(235, 160, 20));
  a.Segment({199, 51}, {203, 57}, 1.4, C(235, 160, 20));

  gfx::Bitmap skin = a.ToBitmap(gfx::kWhite);
  // Column 0 is outside the window's shape; its top rows carry the colour key.
  for (int y = 0; y < skin.height(); ++y) skin.SetPixel(0, y, y < 15 ? kColourKey[y] : gfx::kWhite);
  return skin;
}

void NotifyIcon(ArtCanvas& a, double s) {
  const double k = s / 16.0;
  a.Disc(8 * k, 8 * k, 7.5 * k, C(20, 80, 150));
  a.Disc(8 * k, 8 * k, 6.5 * k, C(60, 140, 215));
  // Up arrow (sent) and down arrow (received).
  a.Poly({{5 * k, 3 * k},
          {8.2 * k, 7 * k},
          {6 * k, 7 * k},
          {6 * k, 12 * k},
          {4 * k, 12 * k},
          {4 * k, 7 * k},
          {1.8 * k, 7 * k}},
         C(255, 255, 255));
  a.Poly({{11 * k, 13 * k},
          {14.2 * k, 9 * k},
          {12 * k, 9 * k},
          {12 * k, 4 * k},
          {10 * k, 4 * k},
          {10 * k, 9 * k},
          {7.8 * k, 9 * k}},
         C(150, 235, 100));
}

}  // namespace

bool DrawServiceArt(const std::string& dir) {
  bool ok = SaveBitmap(dir, 103, Skin());
  for (auto [id, size] : {std::pair{106, 16}, {106, 32}, {105, 32}, {105, 64}}) {
    const double base = id == 106 ? 16 : 32;
    ArtCanvas a(static_cast<int>(base), static_cast<int>(base), size / base);
    NotifyIcon(a, base);
    ok = SaveIcon(dir, id, a) && ok;
  }
  return ok;
}

}  // namespace artwork
