// Writes every page of the Options sheet, the icon customisation and the profile dialogs as the
// fake screen composes them, at 96 and 192 dpi, to look at: options_gallery OUTDIR.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/options/customize_icon.h"
#include "app/options/options_sheet.h"
#include "app/options/profile_dialogs.h"
#include "common/settings.h"
#include "platform/gfx/image.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/memory_registry.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Runs the queued messages first so every window has painted, then copies the screen into a bitmap
// and writes it as PNG. A failed write is printed beside the path and does not stop the gallery.
void Shot(platform::WindowSystem& ws, const std::string& path) {
  ws.RunPending();
  platform::ScreenView s = ws.GetScreen();
  gfx::Bitmap copy(s.width, s.height);
  for (int y = 0; y < s.height; ++y) {
    // Rows are copied one at a time because the stride may be wider than three bytes per pixel
    // times the width.
    std::memcpy(copy.row(y), s.pixels + size_t(y) * s.stride, size_t(s.width) * 3);
  }
  platform::Status st = gfx::WritePng(copy, path);
  std::printf("%s %s\n", path.c_str(), st.ok() ? "written" : st.ToString().c_str());
}

// Creates the key first so the value has somewhere to go. Both results are dropped, since a
// missing value only changes a picture.
void Set(platform::Registry& r, const std::string& key, platform::RegValue v) {
  (void)r.CreateKey(platform::RegRoot::kLocalMachine, key);
  (void)r.SetValue(platform::RegRoot::kLocalMachine, key, v);
}

// A device that has been used a little: a catalogue, two connections, a named profile.
void Fill(platform::Registry& r) {
  const std::string base(common::kProductKeyPath);
  const std::string profile = common::ProfileKeyPath(1);
  Set(r, base + "\\tariffs", platform::RegValue::Text("12", "0 1.5 10 19.9 0 0 0 2|Basic"));
  Set(r, base + "\\tariffs", platform::RegValue::Text("14", "0 0.9 500 29 0 0 0 4|Surf 500"));
  const std::string connections =
      "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
  (void)r.CreateKey(platform::RegRoot::kLocalMachine, connections + "\\GPRS");
  (void)r.CreateKey(platform::RegRoot::kLocalMachine, connections + "\\Work Internet");
  // Profile 1 gets a name and two warning rows so the warning pages show set rows; profile 2 gets
  // only a name, for the profile dialogs.
  Set(r, profile, platform::RegValue::Text("name", "Home"));
  Set(r, profile, platform::RegValue::Text("warning0", "1 50 1"));
  Set(r, profile, platform::RegValue::Text("warning3", "1 80 0"));
  Set(r, base, platform::RegValue::Dword("showicon", 1));
  Set(r, common::ProfileKeyPath(2), platform::RegValue::Text("name", "Travel"));
}

void Dpi(const std::string& dir, int dpi) {
  platform::testing::ManualClock clock;
  // 96 dpi gives scale 1 and a 240 by 320 screen; 192 dpi gives scale 2 and 480 by 640.
  const int scale = dpi / 96;
  platform::testing::FakeWindowSystem ws(clock, {240 * scale, 320 * scale, dpi, dpi});
  ws.AddTaskbar();
  ui::testing::CommaLocale locale;
  ui::Ui ui(ws, &locale);
  platform::testing::MemoryRegistry registry;
  Fill(registry);
  appui::AppUi app(ui, nullptr);
  options::OptionsContext context(app, registry);
  context.currency_symbol = "EUR";
  const std::string suffix = "-" + std::to_string(dpi) + "dpi.png";
  {
    // Each dialog lives in its own block, so it is destroyed before the next one is created and
    // each shot shows one dialog.
    options::COptionsSheet sheet(context, 0);
    // If the sheet cannot be created, the rest of this dpi is skipped.
    if (!sheet.Create(0)) return;
    const char* const names[] = {"tariff",     "tariff-details", "connection", "day-warn",
                                 "month-warn", "icon",           "popup"};
    for (int i = 0; i < 7; ++i) {
      sheet.SetActivePage(i);
      Shot(ws, dir + "/options-" + names[i] + suffix);
    }
    // Back on the first page, choosing Basic by name shows the fields a catalogue tariff fills.
    sheet.SetActivePage(0);
    (void)ui::ActOnControl(ui, sheet.hwnd(), 1029, "choose", "Basic");
    Shot(ws, dir + "/options-tariff-catalogue" + suffix);
  }
  {
    options::CCustomizeIconSheet sheet(context);
    if (!sheet.Create(0)) return;
    for (int i = 0; i < 3; ++i) {
      sheet.SetActivePage(i);
      Shot(ws, dir + "/options-icon-bar" + std::to_string(i + 1) + suffix);
    }
  }
  {
    options::CProfilesDialog dialog(context);
    if (dialog.Create(0)) Shot(ws, dir + "/options-profiles" + suffix);
  }
  {
    options::CRenameProfilesDialog dialog(context);
    if (dialog.Create(0)) Shot(ws, dir + "/options-rename-profiles" + suffix);
  }
  {
    options::CClearProfileDialog dialog(context, 0);
    if (dialog.Create(0)) Shot(ws, dir + "/options-clear-profile" + suffix);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: options_gallery OUTDIR\n");
    return 2;
  }
  // Both densities write into the same directory. The exit code is 0 even when a write failed,
  // since each result is printed.
  Dpi(argv[1], 96);
  Dpi(argv[1], 192);
  return 0;
}
