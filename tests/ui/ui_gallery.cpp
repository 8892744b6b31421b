// Writes the sample dialog (and the sample sheet) as the fake screen composes them, at 96 and
// 192 dpi, to look at: ui_gallery OUTDIR.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/testing/fake_window_system.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/date_picker.h"
#include "platform/ui/menu_bar.h"
#include "tests/ui/sample_dialogs.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Pending paints run first so the screen is current. The screen is copied row by row because its
// stride may exceed width * 3. The function prints the outcome and never stops the run on a write
// failure.
void Shot(platform::WindowSystem& ws, const std::string& path) {
  ws.RunPending();
  platform::ScreenView s = ws.GetScreen();
  gfx::Bitmap copy(s.width, s.height);
  for (int y = 0; y < s.height; ++y)
    std::memcpy(copy.row(y), s.pixels + size_t(y) * s.stride, size_t(s.width) * 3);
  platform::Status st = gfx::WritePng(copy, path);
  std::printf("%s %s\n", path.c_str(), st.ok() ? "written" : st.ToString().c_str());
}

void Dpi(const std::string& dir, int dpi) {
  platform::testing::ManualClock clock;
  // Integer division, so 96 dpi gives scale 1 on a 240 x 320 screen and 192 dpi gives scale 2 on
  // 480 x 640.
  int scale = dpi / 96;
  platform::testing::FakeWindowSystem ws(clock, {240 * scale, 320 * scale, dpi, dpi});
  ws.AddTaskbar();
  ui::testing::CommaLocale locale;
  ui::Ui ui(ws, &locale);
  std::string suffix = "-" + std::to_string(dpi) + "dpi.png";
  ui::testing::SampleDialog dlg(ui);
  if (!dlg.Create(0)) return;
  Shot(ws, dir + "/ui-sample-dialog" + suffix);
  // The drop-down is opened only for the picture and closed before the next shot, so each picture
  // shows a single pop-up.
  dlg.Item<ui::ComboBox>(ui::testing::kKind)->ShowDropDown(true);
  Shot(ws, dir + "/ui-sample-combo" + suffix);
  dlg.Item<ui::ComboBox>(ui::testing::kKind)->ShowDropDown(false);
  dlg.Item<ui::DatePicker>(ui::testing::kDate)->ShowCalendar(true);
  Shot(ws, dir + "/ui-sample-calendar" + suffix);
  dlg.Item<ui::DatePicker>(ui::testing::kDate)->ShowCalendar(false);
  // Scrolled down a little, with the wait cursor up.
  dlg.set_style(dlg.style() | platform::WS_VSCROLL);
  int page = dlg.ScreenRect().height();
  // The fields are minimum, maximum, page and position, as in the scroll test. For example, a
  // 200-pixel page gives a maximum of 300 and a position of 50, and the next line moves the
  // controls up by the same 50.
  dlg.SetScrollInfo({0, page + page / 2, page, page / 4});
  dlg.ScrollChildren(-page / 4);
  {
    // The shot is taken while the wait cursor is up. Leaving the scope takes it down before the
    // dialog is destroyed.
    ui::WaitCursor wait(ui);
    Shot(ws, dir + "/ui-sample-scrolled" + suffix);
  }
  dlg.Destroy();
  std::vector<std::string> log;
  ui::PropertySheet sheet(ui, "Sample sheet");
  // The vector keeps the pages alive while the sheet holds only raw pointers to them.
  std::vector<std::unique_ptr<ui::testing::SamplePage>> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(std::make_unique<ui::testing::SamplePage>(ui, i, &log));
    sheet.AddPage(pages.back().get());
  }
  if (!sheet.Create(0)) return;
  // The menu bar is added only when creation succeeds. The later menu_bar() calls rely on it
  // existing.
  if (ui::MenuBar* bar = ui::MenuBar::Create(ui, sheet)) {
    bar->AddMenu({"&Tools",
                  {{"&Profiles...", 32785},
                   {"&Options...", 32774},
                   ui::MenuSeparator(),
                   {"&About...", 32775}}});
    bar->AddButton("Cancel", ui::IDCANCEL);
  }
  for (int i = 0; i < 3; ++i) {
    sheet.SetActivePage(i);
    Shot(ws, dir + "/ui-sample-sheet-page" + std::to_string(i) + suffix);
  }
  sheet.SetActivePage(0);
  // Menu 0 is opened for the picture, and -1 closes it again.
  sheet.menu_bar()->OpenMenu(0);
  Shot(ws, dir + "/ui-sample-menu" + suffix);
  sheet.menu_bar()->OpenMenu(-1);
  sheet.Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_gallery OUTDIR\n");
    return 2;
  }
  // Both resolutions are written into the same directory, told apart by the -96dpi and -192dpi
  // suffixes. main returns 0 even when a write failed.
  Dpi(argv[1], 96);
  Dpi(argv[1], 192);
  return 0;
}
