/*
 * Draws the chart control from the client rectangle alone. Every position is the rectangle's edges
 * plus dpi-scaled offsets, so any size and any device context give consistent output. The plot
 * area spans PL..PR and PT..PB. Values map linearly from 0 at the baseline to `scale_maximum` at
 * PT, and the grid labels, limit line and bar heights all use that one mapping. ChartLabelStep
 * decides how many bars apart the bar labels are drawn, measuring label widths with the context's
 * selected font.
 */
#include "app/chart_drawing.h"

#include <algorithm>
#include <cstdio>

namespace app {
namespace {

constexpr gfx::ColorRef kPlotGrey = gfx::Rgb(204, 204, 204);
constexpr gfx::ColorRef kLimitRed = gfx::Rgb(204, 0, 0);
constexpr gfx::ColorRef kBottomGreen = gfx::Rgb(185, 246, 117);
constexpr gfx::ColorRef kTopBlue = gfx::Rgb(0, 1, 207);
constexpr gfx::ColorRef kOutlineGrey = gfx::Rgb(134, 134, 134);
constexpr int kGridStep = 12;  // pixels at 96 dpi between grid lines

}  // namespace

// Starting at (n + 11) / 12 allows at most 12 labels; for example, 24 bars start at step 2 with
// labels on bars 0, 2, ... 22. The step then grows until no labelled pair touches, or until it
// reaches bar_count, leaving bar 0 alone labelled. Example: slot 8.5 and step 2 give apart = 16.
// Widths 12 and 14 need (12 + 14 + 1) / 2 + 2 = 15, so they fit.
int ChartLabelStep(int bar_count, double slot, const std::function<int(int bar)>& label_width,
                   int gap) {
  auto touch = [&](int step) {
    for (int i = 0; i + step < bar_count; i += step) {
      // Bar positions are cut to whole pixels: the centres may be a pixel closer than the slots.
      const double apart = step * slot - 1;
      // Adding 1 before halving rounds the two half-widths up, so an odd total is never
      // undercounted.
      if ((label_width(i) + label_width(i + step) + 1) / 2 + gap > apart) return true;
    }
    return false;
  };
  int step = std::max(1, (bar_count + 11) / 12);
  while (step < bar_count && touch(step)) ++step;
  return step;
}

std::shared_ptr<const gfx::Font> ChartFont(const gfx::Dpi& dpi) {
  gfx::LogFont lf;
  lf.height = dpi.ScaleY(12);
  lf.weight = 400;
  lf.pitch_and_family = 32;
  lf.face = "Tahoma";
  auto font = gfx::Font::Create(lf);
  // On failure this returns null, and DrawChart then keeps the context's current font.
  return font.ok() ? font.value() : nullptr;
}

void DrawChart(gfx::DeviceContext& dc, const gfx::Rect& client, const common::ChartData& data,
               uint32_t scale_maximum, const ChartStyle& style) {
  const gfx::Dpi& d = style.dpi;
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  // A zero maximum is treated as 1, so every later division by `scale` is defined.
  const uint64_t scale = scale_maximum == 0 ? 1 : scale_maximum;
  dc.FillRect(client, gfx::kWhite);
  if (style.font) dc.SelectFont(style.font);
  dc.SetTextColor(gfx::kBlack);
  dc.SetBkColor(gfx::kWhite);
  dc.SetBkMode(gfx::BkMode::kOpaque);

  const bool megabytes = common::ChartAxisInMegabytes(scale_maximum);
  const std::string unit =
      data.money ? style.currency_symbol : (megabytes ? style.megabytes : style.kilobytes);
  dc.DrawText(unit, gfx::Rect{L, T, L + d.ScaleX(60), T + d.ScaleY(13)},
              gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);

  // The margins are 30 px on the left for value labels, 13 + 1 px on top for the unit, 5 px on the
  // right and 15 px at the bottom for bar labels.
  const int PL = L + d.ScaleX(30);
  const int PT = T + d.ScaleY(13) + d.ScaleY(1);
  const int PR = R - d.ScaleX(5);
  const int PB = B - d.ScaleY(15);
  dc.FillRect(gfx::Rect{PL, PT, PR, PB}, kPlotGrey);

  // Grid and value labels, from the base line up.
  const double unit_divisor = data.money ? 1000.0 : (megabytes ? 1048576.0 : 1024.0);
  const int step = d.ScaleY(kGridStep);
  // Grid lines run from the baseline upward every 12 scaled pixels. The PB >= PT test draws
  // nothing when the client is too small for a plot. The step > 0 test keeps a zero scale from
  // looping forever. Only the baseline gets the thicker pen.
  for (int y = PB; PB >= PT && y >= PT && step > 0; y -= step) {
    dc.SelectPen(y == PB ? gfx::Pen::Solid(gfx::kBlack, d.ScaleY(1))
                         : gfx::Pen::Solid(gfx::kBlack));
    dc.MoveTo(PL, y);
    dc.LineTo(PR, y);
    const double value = PB == PT ? 0.0
                                  : static_cast<double>(PB - y) * static_cast<double>(scale) /
                                        (static_cast<double>(PB - PT) * unit_divisor);
    dc.DrawText(common::AxisValueText(value),
                gfx::Rect{d.ScaleX(1), y - d.ScaleY(5), PL - d.ScaleX(2), y + d.ScaleY(5)},
                gfx::kDtRight | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  }

  if (data.limit != 0) {
    // The 64-bit product keeps the plot height times the limit from overflowing int.
    const int y = PB - static_cast<int>(static_cast<int64_t>(PB - PT) * data.limit /
                                        static_cast<int64_t>(scale));
    dc.SelectPen(gfx::Pen::Solid(kLimitRed, d.ScaleY(2)));
    dc.MoveTo(PL, y);
    dc.LineTo(PR, y);
  }

  dc.SelectPen(gfx::Pen::Solid(gfx::kBlack, d.ScaleY(1)));
  dc.MoveTo(PL, PT);
  dc.LineTo(PL, PB + 1);
  dc.MoveTo(PR, PT);
  dc.LineTo(PR, PB + 1);

  const int n = data.count;
  if (n <= 0) return;
  // n bars share the plot width less 4 px, and each bar is two-thirds of its slot less 2 px.
  // Example: 204 px and n = 24 give slot 200 / 24 ≈ 8.33 and W = (8.33 - 2) * 2 / 3 = 4.
  const double slot = static_cast<double>(PR - d.ScaleX(4) - PL) / n;
  const int W = static_cast<int>((slot - d.ScaleX(2)) * 2 / 3);
  // The bars stand half a pen above PB. That is 0 px at 96 dpi, where ScaleY(1) / 2 is 0, and 1 px
  // at 192.
  const int C = PB - d.ScaleY(1) / 2;
  auto label_of = [&](int i) {
    const int v = common::BarLabelNumber(data, i);
    if (data.hourly && !style.hours_24 && style.hour_label) return style.hour_label(v);
    return std::to_string(v);
  };
  const int label_step = ChartLabelStep(
      n, slot, [&](int i) { return dc.GetTextExtent(label_of(i)).cx; }, d.ScaleX(2));
  for (int i = 0; i < n; ++i) {
    const int x = PL + d.ScaleX(3) + static_cast<int>(i * slot);
    const common::ChartBucket& b = data.buckets[i];
    const int64_t height = C - PT;
    // The first value is drawn green up from C, and the second is stacked in blue on top of it.
    // Both are scaled against C - PT rather than the full plot height.
    const int top1 = C - static_cast<int>(int64_t{b.first} * height / static_cast<int64_t>(scale));
    const int top2 =
        C - static_cast<int>((int64_t{b.first} + b.second) * height / static_cast<int64_t>(scale));
    dc.FillRect(gfx::Rect{x, top1, x + W, C}, kBottomGreen);
    dc.FillRect(gfx::Rect{x, top2, x + W, top1}, kTopBlue);
    // Only a bar with some height gets the grey outline on its left, top and right.
    if (top2 < C) {
      dc.SelectPen(gfx::Pen::Solid(kOutlineGrey));
      dc.MoveTo(x - 1, PB - d.ScaleY(1));
      dc.LineTo(x - 1, top2 - 1);
      dc.LineTo(x + W, top2 - 1);
      dc.LineTo(x + W, PB - d.ScaleY(1) / 2);
    }
    // Labels go on bar 0 and every label_step-th bar after it. kDtNoClip lets a label wider than
    // its bar plus 10 px each side spill over.
    if (i % label_step == 0) {
      dc.DrawText(
          label_of(i),
          gfx::Rect{x - d.ScaleX(10), B - d.ScaleY(13), x + W + d.ScaleX(10), B - d.ScaleY(1)},
          gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoClip |
              gfx::kDtNoPrefix);
    }
  }
}

}  // namespace app
