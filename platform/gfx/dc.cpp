#include "platform/gfx/dc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gfx {
namespace {

// floor(a / b) for b > 0.
int FloorDiv(long long a, long long b) {
  return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
}
int CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

}  // namespace

DeviceContext::DeviceContext(Bitmap* target) : target_(target) {}

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) { return std::exchange(target_, bitmap); }
Pen DeviceContext::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DeviceContext::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
std::shared_ptr<const Font> DeviceContext::SelectFont(std::shared_ptr<const Font> font) {
  return std::exchange(font_, std::move(font));
}

const Font* DeviceContext::font() const {
  if (font_) return font_.get();
  static const Font* fallback = [] {
    auto f = Font::Create(LogFont{});
    return f.ok() ? f->get() : nullptr;  // fonts are kept by the font cache
  }();
  return fallback;
}

ColorRef DeviceContext::SetTextColor(ColorRef c) { return std::exchange(text_color_, c); }
ColorRef DeviceContext::SetBkColor(ColorRef c) { return std::exchange(bk_color_, c); }
BkMode DeviceContext::SetBkMode(BkMode mode) { return std::exchange(bk_mode_, mode); }
void DeviceContext::SelectClipRegion(std::optional<Region> region) { clip_ = std::move(region); }

void DeviceContext::Plot(int dx, int dy, ColorRef c) {
  if (target_ == nullptr || dx < 0 || dy < 0 || dx >= target_->width() || dy >= target_->height()) {
    return;
  }
  if (clip_ && !clip_->Contains({dx, dy})) return;
  target_->SetPixel(dx, dy, c);
}

void DeviceContext::FillDevice(Rect r, ColorRef c) {
  if (target_ == nullptr) return;
  if (!clip_) {
    target_->Fill(r, c);
    return;
  }
  for (const Rect& cr : clip_->rects()) target_->Fill(r.Intersect(cr), c);
}

void DeviceContext::FillRect(const Rect& r, const Brush& brush) {
  if (brush.null) return;
  FillDevice(r.Offset(origin_.x, origin_.y), brush.color);
}

void DeviceContext::Rectangle(const Rect& r) {
  if (r.empty()) return;
  if (pen_.null) {
    FillRect({r.left, r.top, r.right - 1, r.bottom - 1}, brush_);
    return;
  }
  const int w = std::max(1, pen_.width);
  FillRect(r.Inflate(-w, -w), brush_);
  const Rect o = r.Offset(origin_.x, origin_.y);
  FillDevice({o.left, o.top, o.right, o.top + w}, pen_.color);
  FillDevice({o.left, o.bottom - w, o.right, o.bottom}, pen_.color);
  FillDevice({o.left, o.top, o.left + w, o.bottom}, pen_.color);
  FillDevice({o.right - w, o.top, o.right, o.bottom}, pen_.color);
}

void DeviceContext::SetPixel(int x, int y, ColorRef c) { Plot(x + origin_.x, y + origin_.y, c); }

ColorRef DeviceContext::GetPixel(int x, int y) const {
  return target_ ? target_->GetPixel(x + origin_.x, y + origin_.y) : kBlack;
}

Point DeviceContext::MoveTo(int x, int y) { return std::exchange(pos_, Point{x, y}); }

void DeviceContext::LineTo(int x, int y) {
  Line(pos_, {x, y});
  pos_ = {x, y};
}

void DeviceContext::Polyline(std::span<const Point> points) {
  for (size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i]);
}

// One pixel per step along the major axis, rounded to the nearest pixel across it. A wide pen
// is centred on the line, its extra pixel of an even width towards the top or left: it covers
// -w/2 to (w-1)/2 across the major axis (rows y-1 and y for a 2-pixel horizontal line at y), as
// the drawings that place wide lines at "y - width/2" expect. The line's ends stay where the
// one-pixel line's are.
void DeviceContext::Line(Point a, Point b) {
  if (pen_.null) return;
  const int w = std::max(1, pen_.width);
  const int lo = -(w / 2), hi = (w - 1) / 2;
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int ox = a.x + origin_.x, oy = a.y + origin_.y;
  if (adx >= ady) {
    for (int i = 0; i < adx; ++i) {
      int x = ox + (dx > 0 ? i : -i);
      int y = oy + FloorDiv(2LL * i * dy + adx, 2LL * adx);
      if (w == 1) {
        Plot(x, y, pen_.color);
      } else {
        FillDevice({x, y + lo, x + 1, y + hi + 1}, pen_.color);
      }
    }
  } else {
    for (int i = 0; i < ady; ++i) {
      int y = oy + (dy > 0 ? i : -i);
      int x = ox + FloorDiv(2LL * i * dx + ady, 2LL * ady);
      if (w == 1) {
        Plot(x, y, pen_.color);
      } else {
        FillDevice({x + lo, y, x + hi + 1, y + 1}, pen_.color);
      }
    }
  }
}

// A pixel (x, y) is inside when the point (x, y) is, counting edges on the left and top and not
// those on the right and bottom; crossings are counted in pairs (alternate rule).
void DeviceContext::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  if (!brush_.null && points.size() >= 3) {
    int ymin = points[0].y, ymax = points[0].y;
    for (const Point& p : points) {
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
    std::vector<int> xs;
    for (int y = ymin; y < ymax; ++y) {
      xs.clear();
      for (size_t i = 0; i < points.size(); ++i) {
        Point p = points[i], q = points[(i + 1) % points.size()];
        if (p.y == q.y) continue;
        if (p.y > q.y) std::swap(p, q);
        if (y < p.y || y >= q.y) continue;
        // First pixel at or right of the crossing.
        xs.push_back(CeilDiv(static_cast<long long>(p.x) * (q.y - p.y) +
                                 static_cast<long long>(y - p.y) * (q.x - p.x),
                             q.y - p.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        FillDevice({xs[k] + origin_.x, y + origin_.y, xs[k + 1] + origin_.x, y + 1 + origin_.y},
                   brush_.color);
      }
    }
  }
  for (size_t i = 0; i < points.size(); ++i) Line(points[i], points[(i + 1) % points.size()]);
}

void DeviceContext::BitBlt(int x, int y, int w, int h, const Bitmap& src, int sx, int sy) {
  StretchBlt(x, y, w, h, src, sx, sy, w, h);
}

void DeviceContext::BitBlt(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy) {
  if (src.target_ == nullptr) return;
  BitBlt(x, y, w, h, *src.target_, sx + src.origin_.x, sy + src.origin_.y);
}

void DeviceContext::StretchBlt(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy,
                               int sw, int sh) {
  if (src.target_ == nullptr) return;
  StretchBlt(x, y, w, h, *src.target_, sx + src.origin_.x, sy + src.origin_.y, sw, sh);
}

void DeviceContext::StretchBlt(int x, int y, int w, int h, const Bitmap& src_in, int sx, int sy,
                               int sw, int sh) {
  if (target_ == nullptr || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // Copying a picture onto itself reads from a snapshot so that overlaps come out right.
  Bitmap snapshot;
  const Bitmap* src = &src_in;
  if (src_in.row(0) == target_->row(0)) {
    snapshot = src_in;
    src = &snapshot;
  }
  x += origin_.x;
  y += origin_.y;
  Rect dst = Rect::FromSize(x, y, w, h).Intersect(target_->bounds());
  std::vector<Rect> parts;
  if (clip_) {
    for (const Rect& c : clip_->rects()) parts.push_back(dst.Intersect(c));
  } else {
    parts.push_back(dst);
  }
  const bool same_size = w == sw && h == sh;
  const bool source_inside = sx >= 0 && sx + sw <= src->width();
  for (const Rect& part : parts) {
    for (int ty = part.top; ty < part.bottom; ++ty) {
      const int py = sy + (same_size ? ty - y : static_cast<int>(1LL * (ty - y) * sh / h));
      if (py < 0 || py >= src->height()) continue;
      const uint8_t* srow = src->row(py);
      uint8_t* drow = target_->row(ty);
      if (same_size) {
        int x0 = std::max(part.left, x - sx), x1 = std::min(part.right, x - sx + src->width());
        if (x1 > x0) std::memcpy(drow + x0 * 3, srow + (sx + x0 - x) * 3, (x1 - x0) * 3);
        continue;
      }
      // A destination row that samples the same source row as the one above it is a copy of
      // that row (every row of a magnified picture but the first of each run).
      const int prev_py = sy + static_cast<int>(1LL * (ty - 1 - y) * sh / h);
      if (ty > part.top && prev_py == py && part.width() > 0 && source_inside) {
        std::memcpy(drow + part.left * 3, target_->row(ty - 1) + part.left * 3,
                    static_cast<size_t>(part.width()) * 3);
        continue;
      }
      for (int tx = part.left; tx < part.right; ++tx) {
        const int px = sx + static_cast<int>(1LL * (tx - x) * sw / w);
        if (px < 0 || px >= src->width()) continue;
        std::memcpy(drow + tx * 3, srow + px * 3, 3);
      }
    }
  }
}

void DeviceContext::DrawIcon(int x, int y, const Icon& icon) {
  for (int j = 0; j < icon.height(); ++j) {
    for (int i = 0; i < icon.width(); ++i) {
      if (icon.Opaque(i, j)) SetPixel(x + i, y + j, icon.image.GetPixel(i, j));
    }
  }
}

}  // namespace gfx
