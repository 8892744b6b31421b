// A small painter for the artwork: shapes with smooth edges on a picture with transparency,
// in 96-dpi units times a scale, so that one drawing gives every size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

namespace artwork {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1
};
Rgba C(int r, int g, int b, double a = 1.0);
Rgba Mix(const Rgba& x, const Rgba& y, double t);

struct P {
  double x, y;
};

class ArtCanvas {
 public:
  ArtCanvas(int width, int height, double scale);  // width, height in 96-dpi units
  double scale() const { return scale_; }
  int pixel_width() const { return w_; }
  int pixel_height() const { return h_; }

  // Paints `colour(x, y)` where `inside(x, y)` holds (both in 96-dpi units), 4 x 4 samples a
  // pixel.
  void Paint(const std::function<bool(double, double)>& inside,
             const std::function<Rgba(double, double)>& colour);
  void Paint(const std::function<bool(double, double)>& inside, Rgba c) {
    Paint(inside, [c](double, double) { return c; });
  }
  void Box(double x0, double y0, double x1, double y1, Rgba c);
  void RoundBox(double x0, double y0, double x1, double y1, double r, Rgba c);
  void RoundBoxV(double x0, double y0, double x1, double y1, double r, Rgba top, Rgba bottom);
  void Disc(double cx, double cy, double r, Rgba c);
  void Ring(double cx, double cy, double r, double width, Rgba c);
  void Poly(const std::vector<P>& pts, Rgba c);
  void Segment(P a, P b, double width, Rgba c);
  // Text with its cell's top-left at (x, y); height is the cell height in 96-dpi units.
  void Text(double x, double y, const std::string& text, const char* face, int height, int weight,
            Rgba c, bool centre = false);

  gfx::Icon ToIcon() const;
  // Transparent pixels become `matte`.
  gfx::Bitmap ToBitmap(gfx::ColorRef matte) const;

 private:
  void Blend(int px, int py, Rgba c, double coverage);
  int w_, h_;
  double scale_;
  std::vector<Rgba> px_;
};

bool InRoundBox(double x, double y, double x0, double y0, double x1, double y1, double r);

}  // namespace artwork
