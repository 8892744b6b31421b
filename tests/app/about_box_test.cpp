/*
 * Tests the about box: which translations of the version line are accepted, and the dialog's
 * layout and help request at two screen densities.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_window_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/ui/messages.h"

namespace app {
namespace {

TEST(AboutBoxTest, VersionLineUsesOnlyATranslationWithTheSameConversions) {
  // A translation is used only when its conversions match the source's two %s. An empty entry, a
  // %d, a third %s or a missing second %s all give the English line.
  const struct {
    const char* translation;  // nullptr: no entry
    const char* line;
  } kCases[] = {
      {nullptr, "Version 2.5.1, Build 253"},
      {"Versione %s, build %s", "Versione 2.5.1, build 253"},
      {"", "Version 2.5.1, Build 253"},
      // Used as a format, these would read an argument that is not there or print a pointer.
      {"Version %s, Build %d", "Version 2.5.1, Build 253"},
      {"Version %s, Build %s (%s)", "Version 2.5.1, Build 253"},
      {"Version %s", "Version 2.5.1, Build 253"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.translation ? c.translation : "(none)");
    // A fresh table per case, so one case's translation cannot leak into the next.
    common::LocalizationTable table(common::LocalizationRules::kApplication);
    // Entries are keyed by the untranslated format text.
    if (c.translation) table.Add("Version %s, Build %s", c.translation);
    EXPECT_EQ(AboutVersionLine(table), c.line);
  }
}

// At both densities the lines sit right of the icon, OK below lines and icon, the box on the
// screen; help in the box asks for the contents.
TEST(AboutBoxTest, LayoutLeavesRoomForTheIconAndHelpOpensTheContents) {
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    platform::testing::ManualClock clock;
    // The screen size is scaled with the DPI: at 192, the 240 by 320 size becomes 480 by 640.
    platform::testing::FakeWindowSystem ws(clock, {240 * dpi / 96, 320 * dpi / 96, dpi, dpi});
    ws.AddTaskbar();
    ui::Ui ui(ws);
    appui::AppUi app(ui, nullptr);
    std::vector<std::string> topics;
    AboutBox box(app, "Version 2.5.1, Build 253",
                 [&](std::string_view topic) { topics.emplace_back(topic); });
    ASSERT_TRUE(box.Create(0));
    EXPECT_EQ(box.text(), "Quorlane Tallyband");

    const platform::Rect screen{0, 0, 240 * dpi / 96, 320 * dpi / 96};
    const platform::Rect outer = box.ScreenRect();
    EXPECT_GE(outer.left, screen.left);
    EXPECT_LE(outer.right, screen.right);
    // The icon's origin is dialog unit 6, 20 mapped to pixels. Its 32 by 32 size is scaled
    // separately to find its right and bottom edges.
    const platform::Rect icon_at = box.MapDialogRect(6, 20, 0, 0);
    const int icon_right = icon_at.left + ui.ScaleX(32);
    const int icon_bottom = icon_at.top + ui.ScaleY(32);
    const platform::Rect version = box.GetDlgItem(AboutBox::kIdVersion)->RectInParent();
    const platform::Rect notice = box.GetDlgItem(AboutBox::kIdNotice)->RectInParent();
    const platform::Rect ok = box.GetDlgItem(ui::IDOK)->RectInParent();
    EXPECT_GT(version.left, icon_right);
    EXPECT_EQ(box.GetDlgItem(AboutBox::kIdNotice)->text(), kAboutNotice);
    EXPECT_GE(notice.top, version.bottom);
    EXPECT_GE(ok.top, notice.bottom);
    EXPECT_GE(ok.top, icon_bottom);
    EXPECT_LE(ok.bottom, box.ClientRect().bottom);

    // WM_HELP with zero parameters must ask for exactly one topic, the contents.
    box.Send(ui::WM_HELP, 0, 0);
    EXPECT_EQ(topics, std::vector<std::string>{"Main_Contents"});
    box.Destroy();
  }
}

}  // namespace
}  // namespace app
