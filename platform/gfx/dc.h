// A device context on a 24-bit picture, keeping the platform's pixel rules: rectangles leave
// out their right and bottom edges, a line leaves out its end point, pens have widths, polygons
// fill by the alternate rule, text is drawn in exactly its colour.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/region.h"

namespace gfx {

// A solid pen; width 0 and 1 both draw one pixel. A null pen draws nothing.
struct Pen {
  ColorRef color = kBlack;
  int width = 1;
  bool null = false;
  static Pen Solid(ColorRef c, int width = 1) { return {c, width, false}; }
  static Pen Null() { return {kBlack, 0, true}; }
};

// A solid brush; a null brush fills nothing.
struct Brush {
  ColorRef color = kWhite;
  bool null = false;
  static Brush Solid(ColorRef c) { return {c, false}; }
  static Brush Null() { return {kBlack, true}; }
};
inline Brush StockWhiteBrush() { return Brush::Solid(kWhite); }

// DrawText format flags, with the platform's values.
enum DrawTextFlags : unsigned {
  kDtLeft = 0x0,
  kDtTop = 0x0,
  kDtCenter = 0x1,
  kDtRight = 0x2,
  kDtVCenter = 0x4,     // single line only
  kDtBottom = 0x8,      // single line only
  kDtWordBreak = 0x10,  // break lines between words to fit the width
  kDtSingleLine = 0x20,
  kDtExpandTabs = 0x40,
  kDtNoClip = 0x100,
  kDtCalcRect = 0x400,      // measure only: adjusts the rectangle's right and bottom
  kDtNoPrefix = 0x800,      // without it "&x" underlines x and "&&" draws "&"
  kDtEndEllipsis = 0x8000,  // a line wider than the rectangle ends in "..." where it is cut
};

enum class BkMode { kTransparent = 1, kOpaque = 2 };

// An icon: a picture and a mask; the mask has one byte per pixel, non-zero where the icon is
// opaque.
struct Icon {
  Bitmap image;
  std::vector<uint8_t> mask;
  int width() const { return image.width(); }
  int height() const { return image.height(); }
  bool Opaque(int x, int y) const { return mask[static_cast<size_t>(y) * image.width() + x] != 0; }
};

class DeviceContext {
 public:
  // A context drawing into `target` (a memory device context with the bitmap selected). The
  // bitmap must outlive the context or be replaced with SelectBitmap first.
  explicit DeviceContext(Bitmap* target = nullptr);
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Selection returns what was selected before.
  Bitmap* SelectBitmap(Bitmap* bitmap);
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  std::shared_ptr<const Font> SelectFont(std::shared_ptr<const Font> font);
  Bitmap* bitmap() const { return target_; }
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  // The selected font, or the default one (a 12-pixel cell of the sans-serif face).
  const Font* font() const;

  ColorRef SetTextColor(ColorRef c);
  ColorRef SetBkColor(ColorRef c);
  BkMode SetBkMode(BkMode mode);
  ColorRef text_color() const { return text_color_; }
  ColorRef bk_color() const { return bk_color_; }

  // Logical (0, 0) lands on this device pixel; clipping stays in device pixels.
  void SetOrigin(Point origin) { origin_ = origin; }
  Point origin() const { return origin_; }
  // Restricts drawing to the region (device pixels); nullopt draws everywhere.
  void SelectClipRegion(std::optional<Region> region);

  // --- pixels, rectangles, lines, polygons (logical coordinates) ---
  void FillRect(const Rect& r, const Brush& brush);
  void FillRect(const Rect& r, ColorRef c) { FillRect(r, Brush::Solid(c)); }
  // Outline with the pen (inside the rectangle) and fill with the brush.
  void Rectangle(const Rect& r);
  void SetPixel(int x, int y, ColorRef c);
  ColorRef GetPixel(int x, int y) const;
  Point MoveTo(int x, int y);  // returns the previous position
  void LineTo(int x, int y);   // leaves out (x, y) and moves there
  void Polyline(std::span<const Point> points);
  void Polygon(std::span<const Point> points);  // alternate rule, then the outline

  // --- text (UTF-8) ---
  // Draws from (x, y) = top-left of the text cell, no clipping but the context's.
  void TextOut(int x, int y, std::string_view text);
  // Returns the height of the drawn text; with kDtCalcRect only measures into `rect`.
  int DrawText(std::string_view text, Rect& rect, unsigned flags);
  int DrawText(std::string_view text, const Rect& rect, unsigned flags) {
    Rect r = rect;
    return DrawText(text, r, flags);
  }
  Size GetTextExtent(std::string_view text) const;

  // --- copies (logical coordinates on both sides) ---
  void BitBlt(int x, int y, int w, int h, const Bitmap& src, int sx, int sy);
  void BitBlt(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy);
  // Nearest-pixel scaling of the source rectangle onto the destination rectangle.
  void StretchBlt(int x, int y, int w, int h, const Bitmap& src, int sx, int sy, int sw, int sh);
  void StretchBlt(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy, int sw,
                  int sh);
  // Draws the opaque pixels of an icon at its own size.
  void DrawIcon(int x, int y, const Icon& icon);

 private:
  void Plot(int dx, int dy, ColorRef c);  // device pixel, clipped
  void FillDevice(Rect r, ColorRef c);    // device rectangle, clipped
  void Line(Point a, Point b);            // logical, end point left out, current pen
  void DrawLineText(int x, int y, std::string_view line, bool prefix, const Rect* clip);

  Bitmap* target_ = nullptr;
  Pen pen_;
  Brush brush_;
  std::shared_ptr<const Font> font_;
  ColorRef text_color_ = kBlack;
  ColorRef bk_color_ = kWhite;
  BkMode bk_mode_ = BkMode::kOpaque;
  Point origin_;
  Point pos_;
  std::optional<Region> clip_;
};

}  // namespace gfx
