// Tallydash: the brightness scale (102), the item's icon (103), the battery symbol (107), the
// connection icons (109, 110) and the tab icon (118), each drawn for 96 and 192 dpi.
#include <cmath>

#include "tools/make-artwork/art.h"

namespace artwork {
namespace {

void BrightnessScale(ArtCanvas& a) {
  // Ten cells across the first 35 units, one per level, then the automatic cell.
  for (int k = 0; k < 10; ++k) {
    // Cell k runs from 3.5k + 0.6 to 3.5(k + 1) - 0.4, giving cells 2.5 wide with a 1-unit gap.
    // The tops rise 0.75 per level: k = 0 is 0.5 tall and k = 9 is 7.25 tall. The colour runs from
    // grey at k = 0 to yellow at k = 9.
    const double x0 = k * 3.5 + 0.6, x1 = (k + 1) * 3.5 - 0.4;
    const double top = 9.5 - k * 0.75;
    a.Box(x0, top, x1, 10, Mix(C(70, 80, 100), C(255, 210, 60), k / 9.0));
  }
  // "A" is centred at x = 39, within the 8 units after the cells. A y of -0.5 starts its cell half
  // a unit above the canvas.
  a.Text(39, -0.5, "A", "Arial", 11, 700, C(12, 73, 134), true);
}

void Globe(ArtCanvas& a, Rgba sea, Rgba line) {
  a.Disc(7, 8, 6.5, line);
  a.Disc(7, 8, 5.5, sea);
  a.Box(1, 7.5, 13, 8.5, line);
  // Meridian band: d is the normalized ellipse distance, with half-axes 2.6 across and the square
  // root of 30 (about 5.5) down. Points with d from 0.55 to 1 form a ring inside the globe.
  a.Paint(
      [](double x, double y) {
        const double d =
            std::abs((x - 7) / 2.6) * std::abs((x - 7) / 2.6) + (y - 8) * (y - 8) / 30.0;
        return d <= 1.0 && d >= 0.55;
      },
      line);
}

void Connected(ArtCanvas& a) {
  Globe(a, C(90, 170, 235), C(20, 80, 150));
  // The white disc is painted first, so the smaller green disc keeps a 0.7-unit white rim that
  // separates the badge from the globe.
  a.Disc(12.5, 12.5, 3.3, C(255, 255, 255));
  a.Disc(12.5, 12.5, 2.6, C(50, 170, 60));
}

void Disconnected(ArtCanvas& a) {
  Globe(a, C(200, 205, 210), C(110, 115, 120));
  a.Segment({9.5, 9.5}, {15, 15}, 2, C(210, 40, 40));
  a.Segment({15, 9.5}, {9.5, 15}, 2, C(210, 40, 40));
}

void BatterySymbol(ArtCanvas& a) {
  // A bolt standing left of the gauge.
  a.Poly({{9, 2}, {3, 9.5}, {7, 9.5}, {5, 15}, {12.5, 7}, {8.5, 7}, {11, 2}}, C(120, 80, 0));
  a.Poly({{9.4, 2.8}, {4.2, 9}, {7.8, 9}, {6.2, 13.6}, {11.4, 7.6}, {7.7, 7.6}, {10.2, 2.8}},
         C(255, 205, 40));
}

void TabIcon(ArtCanvas& a) {
  a.RoundBox(0, 0, 12, 11, 2, C(20, 80, 150));
  a.Box(2, 6, 4, 10, C(255, 255, 255));
  a.Box(5, 4, 7, 10, C(255, 255, 255));
  a.Box(8, 2, 10, 10, C(140, 230, 90));
}

}  // namespace

bool DrawTodayArt(const std::string& dir) {
  bool ok = true;
  // Each picture is drawn at scale 1 and scale 2. Because the pixel size is in the name, both
  // files can coexist; 102, for example, is written as 43x11 and as 86x22.
  for (int scale : {1, 2}) {
    ArtCanvas scale_art(43, 11, scale);
    BrightnessScale(scale_art);
    ok = SaveIcon(dir, 102, scale_art) && ok;
    ArtCanvas own(16, 16, scale);
    DrawProductMark(own, 16);
    ok = SaveIcon(dir, 103, own) && ok;
    ArtCanvas battery(16, 16, scale);
    BatterySymbol(battery);
    ok = SaveIcon(dir, 107, battery) && ok;
    ArtCanvas off(16, 16, scale);
    Disconnected(off);
    ok = SaveIcon(dir, 109, off) && ok;
    ArtCanvas on(16, 16, scale);
    Connected(on);
    ok = SaveIcon(dir, 110, on) && ok;
    ArtCanvas tab(12, 11, scale);
    TabIcon(tab);
    ok = SaveIcon(dir, 118, tab) && ok;
  }
  return ok;
}

}  // namespace artwork
