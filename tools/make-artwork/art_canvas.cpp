/*
 * ArtCanvas keeps a buffer of straight-alpha Rgba pixels that starts fully transparent. Every
 * shape is an inside-test in 96-dpi units: Paint samples each pixel 4 x 4 times, turns the hit
 * count into coverage, and Blend composites the colour over what is already there. Later calls
 * therefore paint on top of earlier ones. Text is rendered white on black through the gfx font
 * code, and the red channel of the result is used as coverage. ToIcon and ToBitmap convert the
 * buffer to 8-bit pixels, either with a 1-bit mask or flattened onto a matte colour.
 */
#include "tools/make-artwork/art_canvas.h"

#include <algorithm>
#include <cmath>

namespace artwork {

// Maps channels from 0..255 into 0..1; alpha is already in 0..1. For example, C(255, 51, 0) gives
// (1, 0.2, 0, 1).
Rgba C(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// Linear interpolation: t = 0 gives x and t = 1 gives y. t is not clamped here, so callers clamp
// it themselves.
Rgba Mix(const Rgba& x, const Rgba& y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

// The box is half-open. A point inside it counts only if it lies within r of the box shrunk by r
// on each side. On a straight edge the clamp returns the point itself, so the distance is 0. In a
// corner, with box 0..20, r = 3 and point (0.5, 0.5), the nearest point is (3, 3); the squared
// distance is 12.5, which exceeds 9, so the point is outside.
bool InRoundBox(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
  const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The pixel size is the unit size times scale, rounded; 32 units at scale 0.5 give 16 pixels. The
// buffer's Rgba values start as all zero, which is fully transparent.
ArtCanvas::ArtCanvas(int width, int height, double scale)
    : w_(static_cast<int>(std::lround(width * scale))),
      h_(static_cast<int>(std::lround(height * scale))),
      scale_(scale),
      px_(static_cast<size_t>(w_) * h_) {}

// Source-over compositing in straight alpha: colours are weighted by their alpha and then divided
// by the new alpha. Opaque red at coverage 0.5 over transparent gives alpha 0.5 with r = 1. The
// same red over opaque white gives alpha 1 with (1, 0.5, 0.5).
void ArtCanvas::Blend(int px, int py, Rgba c, double coverage) {
  Rgba& d = px_[static_cast<size_t>(py) * w_ + px];
  const double a = c.a * coverage;
  const double out = a + d.a * (1 - a);
  // When both source and destination are fully transparent, out is 0; returning here avoids
  // dividing by zero.
  if (out <= 0) return;
  d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
  d.a = out;
}

void ArtCanvas::Paint(const std::function<bool(double, double)>& inside,
                      const std::function<Rgba(double, double)>& colour) {
  // Samples sit at sub-pixel centres and are divided by scale_ to turn them into units. The
  // colour, by contrast, is evaluated once at the pixel centre.
  constexpr int kN = 4;
  for (int py = 0; py < h_; ++py) {
    for (int px = 0; px < w_; ++px) {
      int hits = 0;
      for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
          if (inside((px + (i + 0.5) / kN) / scale_, (py + (j + 0.5) / kN) / scale_)) ++hits;
        }
      }
      // Coverage is the fraction of the 16 samples that hit, so 8 hits give 0.5. Pixels with no
      // hits are not touched.
      if (hits > 0) {
        Blend(px, py, colour((px + 0.5) / scale_, (py + 0.5) / scale_),
              static_cast<double>(hits) / (kN * kN));
      }
    }
  }
}

void ArtCanvas::Box(double x0, double y0, double x1, double y1, Rgba c) {
  Paint([=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c);
}

void ArtCanvas::RoundBox(double x0, double y0, double x1, double y1, double r, Rgba c) {
  Paint([=](double x, double y) { return InRoundBox(x, y, x0, y0, x1, y1, r); }, c);
}

void ArtCanvas::RoundBoxV(double x0, double y0, double x1, double y1, double r, Rgba top,
                          Rgba bottom) {
  Paint([=](double x, double y) { return InRoundBox(x, y, x0, y0, x1, y1, r); },
        [=](double, double y) {
          // The clamp is needed because pixel centres of partly covered edge rows can lie just
          // outside y0..y1.
          return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0, 1.0));
        });
}

void ArtCanvas::Disc(double cx, double cy, double r, Rgba c) {
  Paint([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
}

void ArtCanvas::Ring(double cx, double cy, double r, double width, Rgba c) {
  Paint(
      [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        // Inside means within the annulus between radius r - width and radius r.
        return d <= r && d >= r - width;
      },
      c);
}

void ArtCanvas::Poly(const std::vector<P>& pts, Rgba c) {
  Paint(
      [&pts](double x, double y) {
        bool in = false;
        // Even-odd rule: j trails i, so the first edge tested is the closing one from the last
        // point back to the first. Each edge that straddles y and crosses it to the right of x
        // flips `in`.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          if ((pts[i].y > y) != (pts[j].y > y) &&
              x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x) {
            in = !in;
          }
        }
        return in;
      },
      c);
}

void ArtCanvas::Segment(P a, P b, double width, Rgba c) {
  Paint(
      [=](double x, double y) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // The point is projected onto the segment and the parameter is clamped to the ends, which
        // gives round caps. A zero-length segment becomes a disc of radius width / 2 around a.
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)) <= width / 2;
      },
      c);
}

void ArtCanvas::Text(double x, double y, const std::string& text, const char* face, int height,
                     int weight, Rgba c, bool centre) {
  gfx::LogFont lf;
  lf.face = face;
  // The cell height is converted to pixels here. If the font cannot be created, nothing is drawn.
  lf.height = static_cast<int>(std::lround(height * scale_));
  lf.weight = weight;
  lf.quality = gfx::FontQuality::kAntialiased;
  auto font = gfx::Font::Create(lf);
  if (!font.ok()) return;
  // White text on black makes each pixel's red value the glyph's antialiased coverage, from 0 to
  // 255.
  gfx::Bitmap cover(w_, h_, gfx::kBlack);
  gfx::DeviceContext dc(&cover);
  dc.SelectFont(*font);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(gfx::kWhite);
  int px = static_cast<int>(std::lround(x * scale_)),
      py = static_cast<int>(std::lround(y * scale_));
  // With centre set, x is the middle of the text, so the position moves left by half the measured
  // width in pixels.
  if (centre) px -= dc.GetTextExtent(text).cx / 2;
  dc.TextOut(px, py, text);
  for (int j = 0; j < h_; ++j) {
    for (int i = 0; i < w_; ++i) {
      const int g = gfx::RedOf(cover.GetPixel(i, j));
      if (g > 0) Blend(i, j, c, g / 255.0);
    }
  }
}

// Colour is taken from the straight (unpremultiplied) channels. The mask is 1 where alpha is at
// least 0.5, so an edge pixel with coverage 0.5 counts as opaque.
gfx::Icon ArtCanvas::ToIcon() const {
  gfx::Icon icon{gfx::Bitmap(w_, h_), std::vector<uint8_t>(px_.size())};
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
      auto v = [](double c) {
        return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
      };
      icon.image.SetPixel(x, y, gfx::Rgb(v(p.r), v(p.g), v(p.b)));
      icon.mask[static_cast<size_t>(y) * w_ + x] = p.a >= 0.5 ? 1 : 0;
    }
  }
  return icon;
}

// Mixing from matte towards the pixel by its alpha means alpha 0 gives the matte and alpha 1 gives
// the pixel's own colour. For example, alpha 0.25 keeps three quarters of the matte.
gfx::Bitmap ArtCanvas::ToBitmap(gfx::ColorRef matte) const {
  gfx::Bitmap b(w_, h_);
  const Rgba m = C(gfx::RedOf(matte), gfx::GreenOf(matte), gfx::BlueOf(matte));
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
      const Rgba o = Mix(m, p, p.a);
      auto v = [](double c) {
        return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
      };
      b.SetPixel(x, y, gfx::Rgb(v(o.r), v(o.g), v(o.b)));
    }
  }
  return b;
}

}  // namespace artwork
