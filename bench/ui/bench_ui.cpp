// The framework's speed at 480 x 640 (192 dpi): opening a sheet of seven pages with its first
// page shown, and repainting a page with all its controls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/testing/fake_window_system.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Members initialise in declaration order, so clock and locale must stay above the window system
// and Ui that take them.
struct Device {
  platform::testing::ManualClock clock;
  platform::testing::FakeWindowSystem ws{clock, {480, 640, 192, 192}};
  ui::testing::CommaLocale locale;
  ui::Ui ui{ws, &locale};
  Device() { ws.AddTaskbar(); }
};

// Each iteration opens a sheet of seven sample pages of kinds 0, 1, 2, 0, 1, 2, 0, paints it and
// destroys it.
void BM_OpenSevenPageSheet(benchmark::State& state) {
  Device d;
  std::vector<std::string> log;
  for (auto _ : state) {
    ui::PropertySheet sheet(d.ui, "Options");
    std::vector<std::unique_ptr<ui::testing::SamplePage>> pages;
    for (int i = 0; i < 7; ++i) {
      pages.push_back(std::make_unique<ui::testing::SamplePage>(d.ui, i % 3, &log));
      sheet.AddPage(pages.back().get());
    }
    sheet.Create(0);
    d.ws.RunPending();  // painted
    sheet.Destroy();
    // Clearing the shared log keeps it from growing across iterations.
    log.clear();
  }
}
BENCHMARK(BM_OpenSevenPageSheet)->Unit(benchmark::kMillisecond);

// The dialog is created and painted once before timing; each iteration marks the dialog and every
// control for repaint with erase, then lets the pending paints run.
void BM_RepaintPage(benchmark::State& state) {
  Device d;
  ui::testing::SampleDialog dlg(d.ui);
  dlg.Create(0);
  d.ws.RunPending();
  for (auto _ : state) {
    d.ws.InvalidateRect(dlg.hwnd(), nullptr, true);
    for (platform::Hwnd c : dlg.controls()) d.ws.InvalidateRect(c, nullptr, true);
    d.ws.RunPending();
  }
}
BENCHMARK(BM_RepaintPage)->Unit(benchmark::kMillisecond);

}  // namespace
