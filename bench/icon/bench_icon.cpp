// The service's own windows on the fake window system: one repaint of the taskbar icon as the
// service asks for it (the taskbar's row taken from the screen, the bars drawn, the picture
// copied), and one paint of the open pop-up on a 480 x 640 screen.
#include <benchmark/benchmark.h>

#include "platform/core/tzdb_time_zone.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/memory_registry.h"
#include "service/icon_drawing.h"
#include "service/notify_icon_window.h"
#include "service/statistics_popup.h"
#include "tests/common/texts_fake_locale.h"

namespace {

// An icon window whose drawing never changes (levels 3, 5, 4, connected), so every repaint draws
// the same picture.
class BarsIcon : public service::NotifyIconWindow {
 public:
  using NotifyIconWindow::NotifyIconWindow;

 protected:
  void DrawIcon(gfx::DeviceContext& dc) override {
    service::IconView view;
    view.levels = {3, 5, 4};
    view.connected = true;
    service::DrawIconBars(dc, dpi(), view);
  }
};

// Clock, fake window system, registry and taskbar are built once, and the icon is created on the
// taskbar once. Each iteration invalidates the whole icon and forces its paint with UpdateWindow,
// so only repainting is timed.
void IconRepaint(benchmark::State& state, platform::ScreenInfo screen) {
  platform::testing::ManualClock clock{1715768400};
  platform::testing::FakeWindowSystem ws{clock, screen};
  platform::testing::MemoryRegistry registry;
  const platform::Hwnd taskbar = ws.AddTaskbar();
  BarsIcon icon(ws, registry);
  icon.Create(taskbar, "STNotifyIcon");
  for (auto _ : state) {
    ws.InvalidateRect(icon.hwnd(), nullptr, false);
    ws.UpdateWindow(icon.hwnd());
  }
}
void BM_IconRepaint96(benchmark::State& state) { IconRepaint(state, {240, 320, 96, 96}); }
void BM_IconRepaint192(benchmark::State& state) { IconRepaint(state, {480, 640, 192, 192}); }
BENCHMARK(BM_IconRepaint96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconRepaint192)->Unit(benchmark::kMicrosecond);

// Supplies fixed figures (seven week values, connected, a profile name); its actions do nothing.
class Host : public service::PopupHost {
 public:
  service::PopupFigures FiguresForPopup() override {
    service::PopupFigures f;
    f.week = {120000, 340000, 90000, 0, 510000, 260000, 180000};
    f.connected = true;
    f.profile_name = "Home";
    return f;
  }
  void ConnectOrDisconnect() override {}
  void StartMainApplication() override {}
};

void BM_PopupPaint480x640(benchmark::State& state) {
  platform::testing::ManualClock clock{1715768400};
  platform::testing::FakeWindowSystem ws{clock, {480, 640, 192, 192}};
  auto zone = std::move(platform::TzdbTimeZone::Create("UTC")).value();
  common::testing::NumberLocale locale;
  common::LocalizationTable texts(common::LocalizationRules::kService);
  Host host;
  service::StatisticsPopup popup(service::PopupDeps{ws, clock, *zone, locale, texts, host});
  // Opens the popup once before the loop, so each iteration measures only a repaint of the open
  // popup.
  popup.Toggle();
  for (auto _ : state) {
    ws.InvalidateRect(popup.hwnd(), nullptr, false);
    ws.UpdateWindow(popup.hwnd());
  }
}
BENCHMARK(BM_PopupPaint480x640)->Unit(benchmark::kMicrosecond);

}  // namespace
