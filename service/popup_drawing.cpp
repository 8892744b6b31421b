/*
 * Loads the pop-up's skin picture with its colour key and fonts, then paints the window from a
 * PopupContent built elsewhere. Every layout rectangle is given in 96-dpi units and scaled through
 * the skin's Dpi at draw time, so PopupSkin::Load must run before any painting or measuring.
 * Colours are picked from the skin's key by row index, so a skin changes the palette along with
 * the picture. ClippedPopupTexts measures against the same rectangles PaintPopup draws in, so the
 * two must change together.
 */
#include "service/popup_drawing.h"

#include <algorithm>

#include "platform/gfx/image.h"
#include "platform/gfx/resources.h"
#include "resources/images.h"

namespace service {
namespace {

using gfx::Rect;

// Resource id of the built-in skin bitmap, used when no skin file is given or it cannot be
// decoded.
constexpr int kBuiltInSkin = 103;
// The built-in skin's colour key, for skins too short to have one.
constexpr std::array<gfx::ColorRef, kSkinKeyRows> kBuiltInKey = {
    gfx::Rgb(139, 209, 250), gfx::Rgb(0, 0, 0),       gfx::Rgb(255, 255, 255),
    gfx::Rgb(0, 0, 0),       gfx::Rgb(0, 58, 117),    gfx::Rgb(36, 114, 159),
    gfx::Rgb(209, 225, 243), gfx::Rgb(255, 255, 255), gfx::Rgb(206, 207, 206),
    gfx::Rgb(0, 58, 117),    gfx::Rgb(0, 0, 0),       gfx::Rgb(12, 73, 134),
    gfx::Rgb(255, 255, 255), gfx::Rgb(90, 174, 222),  gfx::Rgb(255, 255, 255)};

// Returns null when the font cannot be created. Callers allow for this: without a text font
// ClippedPopupTexts reports nothing, and without a title font no title is drawn.
std::shared_ptr<const gfx::Font> MakeFont(const char* face, int height, int weight) {
  gfx::LogFont lf;
  lf.face = face;
  lf.height = height;
  lf.weight = weight;
  lf.pitch_and_family = 0x20;
  auto f = gfx::Font::Create(lf);
  return f.ok() ? *f : nullptr;
}

}  // namespace

Rect Scaled(const gfx::Dpi& d, const Rect& r) {
  return {d.ScaleX(r.left), d.ScaleY(r.top), d.ScaleX(r.right), d.ScaleY(r.bottom)};
}

void SkinScale(int skin_width, int screen_width, int screen_height, int* num, int* den) {
  // Rounds to the nearest multiple of 240. For example, a 230-wide skin gives 240 and a 470-wide
  // one gives 480. A skin narrower than 120 gives 0 and is therefore doubled.
  const int rounded = (skin_width + 120) / 240 * 240;
  const int shorter = screen_width >= screen_height ? screen_height : screen_width;
  *num = 1;
  *den = 1;
  // On a 240x320 screen, a 230-wide skin stays at 1/1 and a 480-wide skin drops to 1/2. On a
  // 480x640 screen, a 240-wide skin is drawn at 2/1.
  if (rounded == shorter) return;
  if (rounded > 240) {
    *den = 2;
  } else {
    *num = 2;
  }
}

PopupSkin PopupSkin::Load(gfx::Dpi dpi, const std::string& skin_path, int screen_width,
                          int screen_height) {
  PopupSkin s;
  s.dpi = dpi;
  platform::Result<gfx::Bitmap> picture =
      skin_path.empty() ? platform::Result<gfx::Bitmap>(platform::Status::NotFound("no skin"))
                        : gfx::LoadImageFile(skin_path);
  if (!picture.ok()) picture = gfx::LoadBitmapResource(resources::ServiceImages(), kBuiltInSkin);
  // As a last resort the skin is a plain white 240x214 bitmap. Because it is taller than 15 rows,
  // its key is read below and is all white, so has_title is false and no title font is made.
  s.skin = picture.ok() ? std::move(*picture) : gfx::Bitmap(240, 214, gfx::kWhite);
  s.key = kBuiltInKey;
  // The key comes from column 0 only when the picture has all 15 rows. Otherwise the built-in key
  // set just above stays.
  if (s.skin.height() >= kSkinKeyRows) {
    for (int r = 0; r < kSkinKeyRows; ++r) s.key[r] = s.skin.GetPixel(0, r);
  }
  SkinScale(s.skin.width(), screen_width, screen_height, &s.num, &s.den);
  s.text_font = MakeFont("Tahoma", dpi.ScaleY(13), 400);
  s.chart_font = MakeFont("Tahoma", dpi.ScaleY(11), 400);
  if (s.has_title()) s.title_font = MakeFont("Arial", dpi.ScaleY(13), 700);
  return s;
}

WeekScale WeekScaleOf(const std::array<uint32_t, 7>& totals) {
  // This floor keeps the scale from growing huge for days with little traffic.
  int64_t m = 13312;
  for (uint32_t t : totals) m = std::max<int64_t>(m, t);
  WeekScale w;
  // Because top is at least the largest total, every bar fits under the chart's top edge.
  w.top = m + m / 10;
  w.step = 10240;
  // Step becomes the largest listed value below two thirds of top. For a 300000-byte day, top is
  // 330000 and the bound is 220000, so the step is 102400. At the floor, top is 14643 and the
  // bound is 9762, so the step stays 10240.
  for (int64_t v : {51200, 102400, 512000, 1048576, 5242880, 10485760}) {
    if (v >= 2 * w.top / 3) break;
    w.step = v;
  }
  return w;
}

void PaintWeekChart(gfx::DeviceContext& dc, const PopupSkin& s, const PopupContent& c) {
  const gfx::Dpi& d = s.dpi;
  const Rect r = Scaled(d, kChartRect96);
  const WeekScale w = WeekScaleOf(c.week);
  const int64_t h = r.height();
  dc.FillRect(r, s.key[12]);
  // The grid line stands at the step's height. The product is taken in 64 bits before dividing, so
  // large steps cannot overflow.
  const int gy = r.bottom - static_cast<int>(h * w.step / w.top);
  dc.SelectPen(gfx::Pen::Solid(s.key[11], d.ScaleY(1)));
  dc.MoveTo(r.left, gy);
  dc.LineTo(r.right, gy);
  for (int k = 0; k < 7; ++k) {
    const int x = r.left + d.ScaleX(13 * k);
    dc.FillRect({x, r.bottom - static_cast<int>(h * c.week[k] / w.top), x + d.ScaleX(6), r.bottom},
                s.key[13]);
  }
  dc.SelectFont(s.chart_font);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(s.key[11]);
  // The step label sits just above the grid line, right-aligned and one pixel short of the chart's
  // right edge.
  dc.DrawText(c.step_label, Rect{r.left, r.top, r.right - 1, gy},
              gfx::kDtRight | gfx::kDtBottom | gfx::kDtSingleLine);
}

namespace {

// Where the texts stand, at 96 dpi: inside the skin's frames, so a text cannot take more room.
Rect LineRect96(int k) { return {23, 59 + 14 * k, 140, 73 + 14 * k}; }
constexpr Rect kProfileRect96{24, 187, 114, 202};
constexpr Rect kBatteryRect96{184, 165, 224, 189};

}  // namespace

std::vector<std::string> ClippedPopupTexts(const PopupSkin& s, const PopupContent& c) {
  std::vector<std::string> cut;
  if (!s.text_font) return cut;
  const gfx::Dpi& d = s.dpi;
  auto check = [&](const std::string& text, const Rect& r) {
    if (s.text_font->TextWidth(text) > r.width()) cut.push_back(text);
  };
  for (int k = 0; k < 5; ++k) check(c.lines[k], Scaled(d, LineRect96(k)));
  check(c.profile_line, Scaled(d, kProfileRect96));
  check(c.battery_text, Scaled(d, kBatteryRect96));
  // The button caption is measured in the rectangle shrunk by one scaled pixel, the same inner
  // rectangle PaintPopup draws it in.
  check(c.button, Scaled(d, kButtonRect96).Inflate(-d.ScaleX(1), -d.ScaleY(1)));
  return cut;
}

void PaintPopup(gfx::DeviceContext& dc, const PopupSkin& s, const PopupContent& c,
                int shorter_side) {
  const gfx::Dpi& d = s.dpi;
  // The skin is stretched to the screen's shorter side in width and to its num/den height.
  dc.StretchBlt(0, 0, shorter_side, s.height(), s.skin, 0, 0, s.skin.width(), s.skin.height());
  dc.SelectFont(s.text_font);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  // The button.
  const Rect button = Scaled(d, kButtonRect96);
  dc.FillRect(button, s.key[5]);
  const Rect inner = button.Inflate(-d.ScaleX(1), -d.ScaleY(1));
  // When pressed, only the outer fill (key 5) shows and the caption switches to key 2.
  if (!c.pressed) dc.FillRect(inner, s.key[6]);
  dc.SetTextColor(c.pressed ? s.key[2] : s.key[3]);
  dc.DrawText(c.button, inner, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  dc.SetTextColor(s.key[10]);
  dc.DrawText(c.profile_line, Scaled(d, kProfileRect96), gfx::kDtSingleLine);
  // The battery gauge.
  const Rect g = Scaled(d, {195, 63, 208, 164});
  const uint32_t percent = std::min<uint32_t>(c.battery_percent, 100);
  // Upper part is the used charge. At 96 dpi a 40% battery gives 63 + 101*60/100 = 123. Clamping
  // the percent keeps split from rising above the gauge's top edge.
  const int split = g.top + d.ScaleY(101) * static_cast<int>(100 - percent) / 100;
  dc.FillRect({g.left, g.top, g.right, split}, s.key[7]);
  // At 0% the used part fills the whole gauge and the lower fill is skipped.
  if (split != g.bottom) dc.FillRect({g.left, split, g.right, g.bottom}, s.key[8]);
  // The brightness markers: two small triangles pointing at the level.
  if (c.brightness_level != -2 && c.brightness_levels > 0) {
    const int n = c.brightness_levels, l = c.brightness_level;
    // Automatic mode uses a fixed height. Otherwise the level is counted up from 164 in steps of
    // 85/n and centred in its step: for n = 10 and l = 3 this gives 164 - 25 - 4 = 135.
    const int y = l == -1 ? d.ScaleY(69) : d.ScaleY(164 - (85 * l) / n - (85 / n) / 2);
    // Row j covers 2j+1 pixels. The left triangle has its tip at x 151 and the right one at 171,
    // so both point inward at height y.
    for (int j = 0; j < d.ScaleX(5); ++j) {
      for (int yy = y - j; yy <= y + j; ++yy) {
        dc.SetPixel(d.ScaleX(151) - j, yy, s.key[0]);
        dc.SetPixel(d.ScaleX(171) + j, yy, s.key[0]);
      }
    }
  }
  dc.SetTextColor(s.key[9]);
  for (int k = 0; k < 7; ++k) {
    dc.DrawText(c.day_letters[k], Scaled(d, {21 + 13 * k, 164, 33 + 13 * k, 176}),
                gfx::kDtCenter | gfx::kDtBottom | gfx::kDtSingleLine);
  }
  dc.SetTextColor(s.key[1]);
  for (int k = 0; k < 5; ++k) {
    dc.DrawText(c.lines[k], Scaled(d, LineRect96(k)), gfx::kDtSingleLine);
  }
  dc.SetTextColor(s.key[4]);
  dc.DrawText(c.battery_text, Scaled(d, kBatteryRect96), gfx::kDtCenter);
  if (s.has_title() && s.title_font) {
    dc.SelectFont(s.title_font);
    dc.DrawText(c.title, Scaled(d, {21, 37, 139, 54}), gfx::kDtSingleLine);
    // Restores the text font after the title.
    dc.SelectFont(s.text_font);
  }
  PaintWeekChart(dc, s, c);
}

}  // namespace service
