// Regions as unions of rectangles: window shapes and clipping.
#pragma once

#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"

namespace gfx {

class Region {
 public:
  Region() = default;  // empty
  explicit Region(Rect r) { Add(r); }

  // Adds the rectangle to the union; an empty rectangle adds nothing.
  void Add(Rect r);
  // this = this OR other.
  void Combine(const Region& other);
  bool Contains(Point p) const;
  bool empty() const { return rects_.empty(); }
  // The smallest rectangle holding the region; empty for an empty region.
  Rect Bounds() const;
  Region Offset(int dx, int dy) const;
  // The rectangles as added; they may overlap.
  const std::vector<Rect>& rects() const { return rects_; }

 private:
  std::vector<Rect> rects_;
};

inline Region CreateRectRgn(int left, int top, int right, int bottom) {
  return Region(Rect{left, top, right, bottom});
}
// dst = a OR b, as the platform's CombineRgn with the OR mode.
inline void CombineRgnOr(Region& dst, const Region& a, const Region& b) {
  Region r = a;
  r.Combine(b);
  dst = std::move(r);
}

// The shape of a colour-keyed picture scaled by num/den: rows are sampled every `den` rows; in
// each, the first and the last pixel from `first_column` on that is not `transparent` bound the
// row (transparent pixels between them stay inside). Runs of sampled rows with the same bounds
// become one rectangle (x1*num/den, y1*num/den, x2*num/den + 1, y2*num/den + num); a row
// without an opaque pixel ends the run.
Region RegionFromColorKey(const Bitmap& picture, ColorRef transparent, int first_column = 0,
                          int num = 1, int den = 1);

}  // namespace gfx
