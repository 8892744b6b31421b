/*
 * Keeps a region as a list of rectangles in the order they were added, with no merging, so
 * rectangles may overlap and every query walks the whole list. RegionFromColorKey builds such a
 * list from a picture, one rectangle per run of sampled rows that share the same opaque bounds.
 */
#include "platform/gfx/region.h"

#include <algorithm>
#include <climits>

namespace gfx {

void Region::Add(Rect r) {
  if (!r.empty()) rects_.push_back(r);
}

void Region::Combine(const Region& other) {
  for (const Rect& r : other.rects_) Add(r);
}

bool Region::Contains(Point p) const {
  return std::any_of(rects_.begin(), rects_.end(), [p](const Rect& r) { return r.Contains(p); });
}

Rect Region::Bounds() const {
  if (rects_.empty()) return {};
  // These seeds are replaced by any rectangle's edges, so the first rectangle becomes the bounds.
  Rect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const Rect& r : rects_) {
    b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
         std::max(b.bottom, r.bottom)};
  }
  return b;
}

Region Region::Offset(int dx, int dy) const {
  Region out;
  for (const Rect& r : rects_) out.rects_.push_back(r.Offset(dx, dy));
  return out;
}

Region RegionFromColorKey(const Bitmap& picture, ColorRef transparent, int first_column, int num,
                          int den) {
  Region region;
  if (num <= 0 || den <= 0) return region;
  bool open = false;
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  auto close = [&] {
    if (open) {
      // With num 2 and den 1, a run with x1 3, x2 5 and y1, y2 0 gives (6, 0, 11, 2).
      region.Add({x1 * num / den, y1 * num / den, x2 * num / den + 1, y2 * num / den + num});
    }
    open = false;
  };
  for (int y = 0; y < picture.height(); y += den) {
    int first = -1, last = -1;
    for (int x = std::max(first_column, 0); x < picture.width(); ++x) {
      if (picture.GetPixel(x, y) != transparent) {
        first = x;
        break;
      }
    }
    if (first >= 0) {
      for (int x = picture.width() - 1; x >= first; --x) {
        if (picture.GetPixel(x, y) != transparent) {
          last = x;
          break;
        }
      }
    }
    if (first < 0) {
      close();
      continue;
    }
    // This row has the same bounds as the open run, so the run grows down to this row instead of
    // adding a new rectangle.
    if (open && first == x1 && last == x2) {
      y2 = y;
      continue;
    }
    close();
    open = true;
    x1 = first;
    x2 = last;
    y1 = y2 = y;
  }
  close();
  return region;
}

}  // namespace gfx
