/*
 * Builds the shared dialog look from a few rules and one drawing routine. DialogFonts creates its
 * two Tahoma fonts on first use and caches them. StylingFor picks a font and a height cap from a
 * control's class and style, and AdjustedHeight applies that cap. DrawTitleStrip draws the page
 * header into its own bitmap and then copies it into the target at the scroll offset.
 */
#include "devicesupport/dialog_styling.h"

#include <cstdlib>
#include <string>

namespace devicesupport {
namespace {

constexpr gfx::ColorRef kTitleColour = gfx::Rgb(0, 0, 156);

// The cell height is 13 at 96 dpi, scaled vertically. A failed Create yields null rather than an
// error.
std::shared_ptr<const gfx::Font> Tahoma(const gfx::Dpi& dpi, int weight) {
  gfx::LogFont lf;
  lf.face = "Tahoma";
  lf.height = dpi.ScaleY(13);
  lf.weight = weight;
  auto font = gfx::Font::Create(lf);
  return font.ok() ? *font : nullptr;
}

}  // namespace

std::shared_ptr<const gfx::Font> DialogFonts::Normal() {
  // If creation fails the member stays null, so the next call tries again.
  if (!normal_) normal_ = Tahoma(dpi_, 400);
  return normal_;
}

std::shared_ptr<const gfx::Font> DialogFonts::Bold() {
  if (!bold_) bold_ = Tahoma(dpi_, 700);
  return bold_;
}

void DialogFonts::Release() {
  normal_.reset();
  bold_.reset();
}

ControlStyling StylingFor(std::string_view class_name, uint32_t style) {
  ControlStyling s;
  if (class_name == "Button") {
    if ((style & kButtonTypeMask) != 0) {
      s.font = ControlFont::kNormal;
      s.even_top_edge = true;
    } else {
      s.font = ControlFont::kBold;
    }
  } else if (class_name == "static") {
    s.font = (style & kGroupStyle) ? ControlFont::kNormal : ControlFont::kBold;
  } else if (class_name == "msctls_updown32") {
    s.font = ControlFont::kNone;
    s.height_limit = 20;
  } else if (class_name == "combobox") {
    s.height_limit = 19;
  } else if (class_name == "Edit") {
    s.height_limit = 20;
  }
  return s;
}

int AdjustedHeight(int height, int limit, const gfx::Dpi& dpi) {
  return height > limit ? dpi.ScaleY(limit) : height;
}

void DrawTitleStrip(gfx::DeviceContext& target, std::string_view title, int h, int b,
                    const ScreenInfo& screen) {
  const gfx::Dpi& dpi = screen.dpi;
  // The offset in 96-dpi units, rounded to the nearest.
  const int sign = b < 0 ? -1 : 1;
  // Converts the pixel offset to 96-dpi units, rounding the magnitude half up and then restoring
  // the sign. For example, at dpi.y 192, b of -5 gives -((5*96+96)/192) = -3.
  const int b96 = sign * ((std::abs(b) * 96 + dpi.y / 2) / dpi.y);
  if (h + b96 < 1) return;  // scrolled out of view

  // One unit taller than h, so the separator line drawn at ScaleY(h) falls inside the bitmap.
  const int strip_height = dpi.ScaleY(h + 1);
  gfx::Bitmap strip(screen.width, strip_height, screen.window_colour);
  gfx::DeviceContext dc(&strip);
  dc.SelectFont(Tahoma(dpi, 700));
  dc.SetTextColor(kTitleColour);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.DrawText(title, gfx::Rect{dpi.ScaleX(8), 0, dpi.ScaleX(screen.width), dpi.ScaleY(h)},
              gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
  dc.SelectPen(gfx::Pen::Solid(gfx::kBlack, dpi.ScaleY(1)));
  dc.MoveTo(0, dpi.ScaleY(h));
  dc.LineTo(dpi.ScaleX(screen.width), dpi.ScaleY(h));
  // The copy is placed at the rescaled rounded offset, so it can differ from b by the rounding.
  target.BitBlt(0, sign * dpi.ScaleY(std::abs(b96)), screen.width, strip_height, strip, 0, 0);
}

}  // namespace devicesupport
