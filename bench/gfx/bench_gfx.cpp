// Drawing speed: a full small screen of rectangles and text, and the paints of the pop-up and
// the Today item at 480 x 640 (192 dpi).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"
#include "tools/gfx-gallery/scenes.h"

namespace {

std::shared_ptr<const gfx::Font> Tahoma13() {
  gfx::LogFont lf;
  lf.face = "Tahoma";
  lf.height = 13;
  return *gfx::Font::Create(lf);
}

// One frame: 10,000 rectangles and 1,000 lines of text on a 240 x 320 canvas.
void BM_RectsAndText240x320(benchmark::State& state) {
  gfx::Bitmap canvas(240, 320, gfx::kWhite);
  gfx::DeviceContext dc(&canvas);
  dc.SelectFont(Tahoma13());
  dc.SetBkMode(gfx::BkMode::kTransparent);
  std::mt19937 rng(7);
  std::vector<std::pair<gfx::Rect, gfx::ColorRef>> rects(10000);
  for (auto& [r, c] : rects) {
    const int x = rng() % 240, y = rng() % 320;
    r = {x, y, x + 1 + static_cast<int>(rng() % 40), y + 1 + static_cast<int>(rng() % 30)};
    c = gfx::Rgb(rng() % 256, rng() % 256, rng() % 256);
  }
  std::vector<std::string> lines(1000);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = "Day: " + std::to_string(i * 37) + "KB/0.35";
  for (auto _ : state) {
    for (const auto& [r, c] : rects) dc.FillRect(r, c);
    for (size_t i = 0; i < lines.size(); ++i) {
      dc.SetTextColor(gfx::Rgb(0, 0, i % 200));
      const int y = static_cast<int>(i * 13 % 307);
      dc.DrawText(lines[i], gfx::Rect{2, y, 238, y + 13}, gfx::kDtSingleLine);
    }
    benchmark::DoNotOptimize(canvas.row(0));
  }
  state.SetLabel("one frame = 10,000 rectangles + 1,000 text lines");
}
BENCHMARK(BM_RectsAndText240x320)->Unit(benchmark::kMillisecond);

void BM_PopupPaint480x640(benchmark::State& state) {
  auto assets = scenes::SceneAssets::Load({192, 192});
  gfx::Bitmap screen(480, 640, gfx::kWhite);
  for (auto _ : state) {
    gfx::DeviceContext dc(&screen);
    scenes::PaintPopup(dc, *assets, 480);
    benchmark::DoNotOptimize(screen.row(0));
  }
}
BENCHMARK(BM_PopupPaint480x640)->Unit(benchmark::kMicrosecond);

void BM_TodayPaint480(benchmark::State& state) {
  auto assets = scenes::SceneAssets::Load({192, 192});
  for (auto _ : state) {
    // As the item does: a fresh memory picture each paint, copied to the screen at the end.
    gfx::Bitmap item(480, 72);
    gfx::DeviceContext dc(&item);
    scenes::PaintToday(dc, *assets, 480);
    benchmark::DoNotOptimize(item.row(0));
  }
}
BENCHMARK(BM_TodayPaint480)->Unit(benchmark::kMicrosecond);

void BM_IconBars192(benchmark::State& state) {
  auto assets = scenes::SceneAssets::Load({192, 192});
  gfx::Bitmap icon(32, 32);
  for (auto _ : state) {
    gfx::DeviceContext dc(&icon);
    scenes::PaintIconBars(dc, *assets, false);
    benchmark::DoNotOptimize(icon.row(0));
  }
}
BENCHMARK(BM_IconBars192)->Unit(benchmark::kMicrosecond);

}  // namespace
