/*
 * Provides the drawing pieces shared by shell windows: font creation, a row-by-row vertical
 * gradient, a date banner painted on that gradient, a paint wrapper that hands callers a device
 * context over the window's pixel surface, and the long-form date text.
 */
#include "devicehost/shell_drawing.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx/bitmap.h"

namespace devicehost {
namespace {

constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

}  // namespace

std::shared_ptr<const gfx::Font> ShellFont(int height, bool bold) {
  gfx::LogFont lf;
  // By the usual LogFont convention, a negative height asks for the character height rather than
  // the cell height.
  lf.height = -height;
  lf.weight = bold ? 700 : 400;
  lf.face = "Tahoma";
  auto font = gfx::Font::Create(lf);
  // Returns null when the font cannot be created, so every caller checks before SelectFont.
  return font.ok() ? font.value() : nullptr;
}

void DrawDateBanner(gfx::DeviceContext& dc, const gfx::Dpi& dpi, gfx::Rect area,
                    const std::string& date) {
  Gradient(dc, area, gfx::Rgb(214, 228, 250), gfx::Rgb(160, 190, 236));
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(gfx::Rgb(0, 32, 96));
  if (auto font = ShellFont(dpi.ScaleY(11), true)) dc.SelectFont(font);
  dc.DrawText(date, gfx::Rect{area.left + dpi.ScaleX(6), area.top, area.right, area.bottom},
              gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
}

void Gradient(gfx::DeviceContext& dc, gfx::Rect r, gfx::ColorRef top, gfx::ColorRef bottom) {
  // The height is kept at least 1 so the blend never divides by zero.
  int h = std::max(1, r.height());
  for (int y = r.top; y < r.bottom; ++y) {
    int t = y - r.top;
    // The arithmetic is done in int, so falling channels work. t runs from 0 to h-1, so the last
    // row stops one step short of `bottom`. For example, with h 10 and red going from 214 to 160,
    // row 9 gets 214 + (-54*9)/10 = 166.
    auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * t / h); };
    dc.FillRect(gfx::Rect{r.left, y, r.right, y + 1},
                gfx::Rgb(mix(gfx::RedOf(top), gfx::RedOf(bottom)),
                         mix(gfx::GreenOf(top), gfx::GreenOf(bottom)),
                         mix(gfx::BlueOf(top), gfx::BlueOf(bottom))));
  }
}

void PaintWindow(platform::WindowSystem& ws, platform::Hwnd hwnd,
                 const std::function<void(gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                          const platform::PaintStruct& ps)>& draw) {
  // EndPaint runs even when there is no surface, so every BeginPaint is ended.
  platform::PaintStruct ps = ws.BeginPaint(hwnd);
  if (ps.surface.pixels != nullptr) {
    platform::ScreenInfo s = ws.GetScreenInfo();
    gfx::Bitmap bitmap = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext dc(&bitmap);
    draw(dc, gfx::Dpi{s.dpi_x, s.dpi_y}, ps);
  }
  ws.EndPaint(hwnd, ps);
}

std::string TodayDateText(const platform::LocalTime& t) {
  char date[64];
  // day_of_week is taken modulo 7 and month is 1-based: month 1 maps to index 0 and month 12 to
  // index 11. The text is cut to 63 characters.
  std::snprintf(date, sizeof(date), "%s, %s %d, %d", kDays[t.day_of_week % 7],
                kMonths[(t.month + 11) % 12], t.day, t.year);
  return date;
}

}  // namespace devicehost
