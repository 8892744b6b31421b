// How the chart control draws its bars: white ground, the unit, the grey plot area with grid and
// value labels, the limit line, the axes and the stacked bars with their labels. Knows nothing of
// traffic or money beyond the unit text it is given; draws into any device context, so the
// control's paint and the command line's picture are the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/chart_buckets.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"

namespace app {

struct ChartStyle {
  gfx::Dpi dpi;
  std::shared_ptr<const gfx::Font> font;  // Tahoma, ScaleY(12) high
  // Texts the control shows: the currency symbol, and the translated "KB" and "MB".
  std::string currency_symbol = "$";
  std::string kilobytes = "KB";
  std::string megabytes = "MB";
  bool hours_24 = true;
  // The label of hourly bar v (1..23) in 12-hour form ("1A", "3P"); unused with 24 hours.
  std::function<std::string(int hour)> hour_label;
};

// The font the control draws with at this dpi (Tahoma, ScaleY(12), normal weight).
std::shared_ptr<const gfx::Font> ChartFont(const gfx::Dpi& dpi);

// Every how many bars a label is drawn: every ((n + 11) / 12)th bar, or more bars apart when two
// neighbouring labels at that step (each centred on its bar, half of each on the side facing the
// other, and a gap) would not fit in that many slots, so labels never run together ("9A11A1P" on
// a narrow screen in 12-hour form). `label_width(i)` is the width of bar i's label.
int ChartLabelStep(int bar_count, double slot, const std::function<int(int bar)>& label_width,
                   int gap);

// Draws the whole control into (0, 0, width, height) of `dc`.
void DrawChart(gfx::DeviceContext& dc, const gfx::Rect& client, const common::ChartData& data,
               uint32_t scale_maximum, const ChartStyle& style);

}  // namespace app
