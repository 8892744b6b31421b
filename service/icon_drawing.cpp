/*
 * Draws the three-bar taskbar icon onto a device context at (0, 0). DrawIconBars puts each bar's
 * pictogram in a column ScaleX(5) wide, crosses out the first two bars with DrawCross while
 * disconnected, and stacks each remaining bar's level strokes from the bottom up.
 */
#include "service/icon_drawing.h"

#include <cstdlib>

namespace service {
namespace {

using gfx::Point;

void DrawPictogram(gfx::DeviceContext& dc, const gfx::Dpi& d, int type, int x0,
                   gfx::ColorRef colour) {
  // Coordinates here are unscaled pixels offset by x0; only the battery outline's pen width
  // scales. An unknown type draws nothing.
  dc.SelectPen(gfx::Pen::Solid(colour, 1));
  dc.SelectBrush(gfx::Brush::Solid(colour));
  switch (type) {
    case common::kBarSpeed: {  // an upward arrow
      const Point head[] = {{x0 + 3, 0}, {x0 + 3, 0}, {x0 + 2, 1}, {x0 + 4, 1}};
      dc.Polygon(head);
      dc.FillRect({x0 + 3, 2, x0 + 4, 5}, colour);
      break;
    }
    case common::kBarSessionTraffic:
    case common::kBarDayTraffic:
    case common::kBarMonthTraffic: {  // a rising ramp
      const Point ramp[] = {{x0 + 1, 4}, {x0 + 4, 4}, {x0 + 4, 1}};
      dc.Polygon(ramp);
      break;
    }
    case common::kBarBattery: {  // a battery outline
      dc.SelectPen(gfx::Pen::Solid(colour, d.ScaleX(1)));
      const Point first[] = {{x0 + 3, 0}, {x0 + 3, 1}, {x0 + 4, 1}, {x0 + 4, 4}};
      const Point second[] = {{x0 + 4, 4}, {x0 + 2, 4}, {x0 + 2, 1}, {x0 + 3, 1}};
      dc.Polyline(first);
      dc.Polyline(second);
      break;
    }
    default:
      break;
  }
}

// Every pixel of the square around the middle of the first two bars that is at least ScaleX(2)
// away (in steps) from the middles of its four sides: an X.
void DrawCross(gfx::DeviceContext& dc, const gfx::Dpi& d, gfx::ColorRef colour) {
  const Point ends[4] = {{d.ScaleX(5), d.ScaleY(8)},
                         {d.ScaleX(5), d.ScaleY(14)},
                         {d.ScaleX(2), d.ScaleY(11)},
                         {d.ScaleX(8), d.ScaleY(11)}};
  for (int y = d.ScaleY(8); y <= d.ScaleY(14); ++y) {
    for (int x = d.ScaleX(2); x <= d.ScaleX(8); ++x) {
      bool far = true;
      // Where ScaleX(n) and ScaleY(n) are n, the middle pixel (5, 11) is 3 from every side middle
      // and is set, while (5, 9) is only 1 from (5, 8) and is left.
      for (const Point& p : ends) far = far && std::abs(x - p.x) + std::abs(y - p.y) >= d.ScaleX(2);
      if (far) dc.SetPixel(x, y, colour);
    }
  }
}

}  // namespace

void DrawIconBars(gfx::DeviceContext& dc, const gfx::Dpi& d, const IconView& view) {
  for (int i = 0; i < common::kIconBarCount; ++i) {
    DrawPictogram(dc, d, view.bars[i].type, i * d.ScaleX(5), view.bars[i].colour);
  }
  int first_strokes = 0;
  if (!view.connected) {
    DrawCross(dc, d, view.bars[0].colour);
    // The first two bars get no strokes, so the cross stands alone in their place.
    first_strokes = 2;
  }
  for (int i = first_strokes; i < common::kIconBarCount; ++i) {
    dc.SelectPen(gfx::Pen::Solid(view.bars[i].colour, d.ScaleX(1)));
    for (int j = 0; j < view.levels[i]; ++j) {
      // Stroke j of bar i lies ScaleY(2) above stroke j - 1. At 96 dpi, a level of 3 draws rows
      // 15, 13 and 11.
      const int x = d.ScaleX(1) + i * d.ScaleX(5), y = d.ScaleY(15) - j * d.ScaleY(2);
      dc.MoveTo(x, y);
      dc.LineTo(x + d.ScaleX(4), y);
    }
  }
}

}  // namespace service
