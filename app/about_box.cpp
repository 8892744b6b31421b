/*
 * Builds the About box from three parts that meet at construction. A version line is formatted
 * from the build constants through the localization table. A dialog template is laid out in dialog
 * units from the screen's base units and the measured height of each wrapped text. A dialog paints
 * its own caption strip, frame and icon around the template's static controls and OK.
 * AboutTemplate comes first in AboutBox's base list, so its `tmpl` is complete before ui::Dialog
 * is constructed from it. WM_HELP goes to the help callback; every other message takes the
 * dialog's default path.
 */
#include "app/about_box.h"

#include <algorithm>
#include <cstdio>

#include "app/app_shell.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/messages.h"
#include "resources/images.h"

namespace app {
namespace {

constexpr int kIconId = 128;
constexpr int kIconSize = 32;  // pixels at 96 dpi
// In dialog units: the box's width, its margin and the top below the caption strip.
constexpr int kWidth = 150;
constexpr int kMargin = 6;
constexpr int kCaption = 15;
constexpr int kTop = 20;
constexpr int kButtonCx = 40, kButtonCy = 14;

// Pixels to dialog units, rounded up so that the pixels fit.
int UnitsX(int pixels, const gfx::Size& base) {
  // A horizontal dialog unit is base.cx / 4 pixels, so units = pixels * 4 / base.cx, rounded up by
  // adding base.cx - 1 first. For example, 32 pixels with base.cx 8 gives (128 + 7) / 8 = 16
  // units. The max(1, ...) keeps a zero base from dividing by zero.
  return (pixels * 4 + base.cx - 1) / std::max(1, base.cx);
}
int UnitsY(int pixels, const gfx::Size& base) {
  // A vertical unit is base.cy / 8 pixels. For example, 32 pixels with base.cy 16 gives (256 + 15)
  // / 16 = 16 units.
  return (pixels * 8 + base.cy - 1) / std::max(1, base.cy);
}

// The height in dialog units of `text` wrapped to `cx` dialog units in the dialog font.
int TextHeight(ui::Ui& ui, const std::string& text, int cx) {
  const gfx::Size base = ui.DialogBaseUnits();
  // The wrap width goes back to pixels, and the height starts at 0. With kDtCalcRect, DrawText
  // fills `measure` in for the wrapped text rather than painting it usefully.
  gfx::Rect measure{0, 0, cx * base.cx / 4, 0};
  // Measuring needs a device context with the dialog font selected; a 1 x 1 scratch bitmap serves,
  // and nothing drawn on it is kept.
  gfx::Bitmap scratch(1, 1);
  gfx::DeviceContext dc(&scratch);
  dc.SelectFont(ui.DialogFont());
  dc.DrawText(text, measure, gfx::kDtCalcRect | gfx::kDtWordBreak | gfx::kDtNoPrefix);
  // An empty or very short text still gets 8 vertical units, one character height of the base
  // font.
  return std::max(8, UnitsY(measure.height(), base));
}

}  // namespace

// Each number is printed into its own buffer, and the table's translation of the English pattern
// then receives the two strings as its %s arguments. With the header's constants the parts are
// "2.5.1" and "253". snprintf cuts the finished line to 255 characters.
std::string AboutVersionLine(const common::LocalizationTable& table) {
  char version[32], build[16], line[256];
  std::snprintf(version, sizeof version, "%d.%d.%d", kAboutVersion[0], kAboutVersion[1],
                kAboutVersion[2]);
  std::snprintf(build, sizeof build, "%d", kAboutBuild);
  const std::string format = table.TranslateFormat("Version %s, Build %s");
  std::snprintf(line, sizeof line, format.c_str(), version, build);
  return line;
}

namespace about_detail {

// Layout worked through with icon_cx 16, version_cy 8 and notice_cy 16. text_x = 6 + 16 + 6 = 28
// and text_cx = 150 - 28 - 6 = 116. notice_y = 20 + 8 + 4 = 32, so the notice ends at 48. The icon
// ends at 20 + icon_cy, so the larger bottom decides button_y, here 48 + 8 = 56, and the box is 56
// + 14 + 6 = 76 units tall.
AboutTemplate::AboutTemplate(ui::Ui& ui, const std::string& version_line,
                             const std::string& notice) {
  const gfx::Size base = ui.DialogBaseUnits();
  // The icon's pixel size follows the screen's scale, so its room in units grows with the dpi.
  const int icon_cx = UnitsX(ui.ScaleX(kIconSize), base);
  const int icon_cy = UnitsY(ui.ScaleY(kIconSize), base);
  const int text_x = kMargin + icon_cx + kMargin;
  const int text_cx = kWidth - text_x - kMargin;
  const int version_cy = TextHeight(ui, version_line, text_cx);
  const int notice_y = kTop + version_cy + 4;
  const int notice_cy = TextHeight(ui, notice, text_cx);
  const int button_y = std::max(notice_y + notice_cy, kTop + icon_cy) + 8;

  tmpl.title = kProductName;
  tmpl.style = ui::DS_CENTER;
  tmpl.cx = kWidth;
  tmpl.cy = button_y + kButtonCy + kMargin;
  // The statics use AboutBox's ids; OK is centred at x = (150 - 40) / 2 = 55.
  tmpl.controls = {
      {AboutBox::kIdVersion, ui::kStaticClass, version_line, ui::SS_LEFT, text_x, kTop, text_cx,
       version_cy},
      {AboutBox::kIdNotice, ui::kStaticClass, notice, ui::SS_LEFT, text_x, notice_y, text_cx,
       notice_cy},
      {ui::IDOK, ui::kButtonClass, "OK", ui::BS_DEFPUSHBUTTON | platform::WS_TABSTOP,
       (kWidth - kButtonCx) / 2, button_y, kButtonCx, kButtonCy},
  };
}

}  // namespace about_detail

// The notice is translated before the template is laid out, so the measured height is that of the
// translated text. The icon is loaded at the same scaled size the template made room for. On
// failure `icon_` stays empty, and Paint skips it.
AboutBox::AboutBox(appui::AppUi& app, const std::string& version_line,
                   std::function<void(std::string_view topic)> show_help)
    : AboutTemplate(app.ui(), version_line, app.Translate(kAboutNotice)),
      ui::Dialog(app.ui(), tmpl),
      show_help_(std::move(show_help)) {
  auto icon = gfx::LoadIconResource(resources::AppImages(), kIconId, app.ui().ScaleX(kIconSize),
                                    app.ui().ScaleY(kIconSize));
  if (icon.ok()) icon_ = std::move(icon.value());
}

ui::LResult AboutBox::WindowProc(uint32_t msg, ui::WParam wparam, ui::LParam lparam) {
  if (msg == ui::WM_HELP) {
    // An empty callback opens nothing, but the message is still reported as handled.
    if (show_help_) show_help_(kAboutHelpTopic);
    return 0;
  }
  return ui::Dialog::WindowProc(msg, wparam, lparam);
}

// The caption strip with the title in bold, the frame and the icon; the lines and OK are
// controls.
void AboutBox::Paint(gfx::DeviceContext& dc) {
  const gfx::Rect r = ui::ToGfx(ClientRect());
  dc.FillRect(r, ui::colors::kWindow);
  // The strip height comes from kCaption mapped through the dialog's own units, so it lines up
  // with the template. The controls start at kTop, below it.
  const int strip = MapDialogRect(0, 0, 0, kCaption).height();
  dc.FillRect({r.left, r.top, r.right, r.top + strip}, ui::colors::kHighlight);
  gfx::LogFont lf = ui().DialogFont()->logfont();
  lf.weight = 700;
  // If the bold font cannot be created, the title is drawn in whatever font the context already
  // holds.
  if (auto bold = gfx::Font::Create(lf); bold.ok()) dc.SelectFont(*bold);
  dc.SetTextColor(ui::colors::kHighlightText);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.DrawText(text(), gfx::Rect{r.left + ui().ScaleX(6), r.top, r.right, r.top + strip},
              gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
  ui::DrawFrame(dc, r, ui::colors::kFrame);
  if (icon_) {
    // The icon sits at (kMargin, kTop) in dialog units, the room the template left to the left of
    // the text column.
    const platform::Rect at = MapDialogRect(kMargin, kTop, 0, 0);
    dc.DrawIcon(at.left, at.top, *icon_);
  }
}

}  // namespace app
