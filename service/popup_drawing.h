// The pop-up statistics window's picture: the skin, the button, the profile line, the battery
// gauge and text, the brightness markers, the day letters, the five statistics lines and the
// seven-day chart, from texts and figures made by the window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/scale.h"

namespace service {

inline constexpr int kSkinKeyRows = 15;

// What the skin says and what is drawn with it, loaded once.
struct PopupSkin {
  gfx::Dpi dpi;
  gfx::Bitmap skin;
  // The colours of the skin's first column, rows 0..14 (the built-in skin's when the skin is
  // shorter than 15 rows).
  std::array<gfx::ColorRef, kSkinKeyRows> key{};
  int num = 1, den = 1;  // the skin is drawn at num / den
  std::shared_ptr<const gfx::Font> text_font, chart_font, title_font;  // title: none if no title

  // The skin picture at `skin_path` (empty or undecodable: the built-in bitmap 103) for a screen
  // of width x height pixels.
  static PopupSkin Load(gfx::Dpi dpi, const std::string& skin_path, int screen_width,
                        int screen_height);
  int width() const { return skin.width() * num / den; }
  int height() const { return skin.height() * num / den; }
  bool has_title() const { return key[14] != gfx::kWhite; }
};

// 1/1 when the skin's width rounded to a multiple of 240 equals the screen's shorter side, else
// 1/2 for a skin wider than 240, 2/1 for a smaller one.
void SkinScale(int skin_width, int screen_width, int screen_height, int* num, int* den);

// The chart's top and grid step for seven daily totals.
struct WeekScale {
  int64_t top = 10240;
  int64_t step = 10240;
  bool operator==(const WeekScale&) const = default;
};
WeekScale WeekScaleOf(const std::array<uint32_t, 7>& totals);

struct PopupContent {
  std::string title;
  std::array<std::string, 5> lines;
  std::string battery_text;
  uint32_t battery_percent = 100;
  std::string button;
  bool pressed = false;
  std::string profile_line;
  int brightness_level = -1;  // -1 automatic, -2 no markers
  int brightness_levels = 10;
  std::array<std::string, 7> day_letters;
  std::array<uint32_t, 7> week{};  // oldest first, today last
  std::string step_label;          // the grid line's label
};

// Layout rectangles, 96 dpi units.
inline constexpr gfx::Rect kButtonRect96{118, 187, 186, 202};
inline constexpr gfx::Rect kChartRect96{24, 133, 134, 162};
inline constexpr gfx::Rect kBrightnessTap96{154, 62, 169, 164};
inline constexpr gfx::Rect kBacklightTap96{149, 39, 174, 57};
inline constexpr gfx::Rect kBatteryTap96{190, 43, 213, 179};

gfx::Rect Scaled(const gfx::Dpi& d, const gfx::Rect& r96);

// Paints the whole window at (0, 0) of `dc`; `shorter_side` is the screen's shorter side, the
// width the skin is stretched to.
void PaintPopup(gfx::DeviceContext& dc, const PopupSkin& s, const PopupContent& c,
                int shorter_side);
// The texts of `c` that their places in the pop-up cut (the lines, the profile line, the battery
// text and the button's caption stand in frames of the skin), in that order; empty when all fit.
std::vector<std::string> ClippedPopupTexts(const PopupSkin& s, const PopupContent& c);
// The chart alone, at its place in the window.
void PaintWeekChart(gfx::DeviceContext& dc, const PopupSkin& s, const PopupContent& c);

}  // namespace service
