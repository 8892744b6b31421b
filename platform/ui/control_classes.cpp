/*
 * Holds the table of the framework's window classes, each with the function that builds its
 * object. It also defines two small controls that only this table makes: the input panel's
 * keyboard picture and the wait cursor. The table is built on first use and returned by reference.
 * Lookups compare names without regard to letter case and return the table's own spelling;
 * IsFrameworkClass is true when that lookup finds a name.
 */
#include "platform/ui/control_classes.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/date_picker.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/html_view.h"
#include "platform/ui/controls/rich_ink.h"
#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/controls/tab_control.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/up_down.h"

namespace ui {
namespace {

// The input panel: a keyboard picture across the bottom of the screen.
class InputPanelWindow : public Control {
 public:
  using Control::Control;
  bool WantsFocus() const override { return false; }
  LResult WindowProc(uint32_t msg, WParam wparam, LParam lparam) override {
    // Any WM_SETTINGCHANGE whose wParam is not SPI_SETSIPINFO re-places the panel, and it moves
    // only when its rectangle differs. With a 320-pixel screen, a 26-pixel menu bar and an
    // 80-pixel panel, the wanted rectangle is {0, 214, width, 294}.
    if (msg == platform::WM_SETTINGCHANGE && wparam != SPI_SETSIPINFO) {
      // The screen turned: the panel stays across the bottom, above the menu bar.
      platform::ScreenInfo s = ui().screen();
      int bottom = s.height - ui().MenuBarHeight();
      platform::Rect want{0, bottom - ui().InputPanelHeight(), s.width, bottom};
      if (ScreenRect() != want) Move(want);
      return 0;
    }
    return Control::WindowProc(msg, wparam, lparam);
  }

 protected:
  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    dc.FillRect(r, colors::kFace);
    static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // The width is split into eleven key widths, which leaves room for the longest row of ten
    // keys. The height less two pixels is split into four rows. Each row is then centred: a width
    // of 240 gives kw 21, and the ten-key rows start at 15.
    int rows = 4, kw = r.width() / 11, kh = (r.height() - 2) / rows;
    dc.SelectFont(ui().DialogFont());
    dc.SetBkMode(gfx::BkMode::kTransparent);
    for (int row = 0; row < rows; ++row) {
      std::string_view keys = kRows[row];
      int x0 = (r.width() - static_cast<int>(keys.size()) * kw) / 2;
      for (size_t i = 0; i < keys.size(); ++i) {
        // Each key starts one pixel in from its cell, so neighbouring key frames stay apart.
        gfx::Rect k{x0 + static_cast<int>(i) * kw + 1, 1 + row * kh + 1,
                    x0 + static_cast<int>(i + 1) * kw, 1 + (row + 1) * kh};
        dc.FillRect(k, colors::kWindow);
        DrawFrame(dc, k, colors::kShadow);
        dc.DrawText(std::string(1, keys[i]), k,
                    gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
      }
    }
    // The top line is drawn last so no key can cover it.
    dc.FillRect({r.left, r.top, r.right, r.top + 1}, colors::kShadow);
  }
};

// The wait cursor: a ring of dots, darker towards the leading one, on the screen's middle.
class WaitCursorWindow : public Control {
 public:
  using Control::Control;
  bool WantsFocus() const override { return false; }

 protected:
  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    dc.FillRect(r, colors::kWindow);
    static constexpr int kDots[8][2] = {{0, -10}, {7, -7}, {10, 0},  {7, 7},
                                        {0, 10},  {-7, 7}, {-10, 0}, {-7, -7}};
    int cx = r.left + r.width() / 2, cy = r.top + r.height() / 2;
    int d = std::max(2, ui().ScaleX(5));
    for (int i = 0; i < 8; ++i) {
      // From the leading dot (dark blue) fading towards the trailing ones.
      int fade = i * 24;
      gfx::ColorRef c = gfx::Rgb(static_cast<uint8_t>(std::min(255, 16 + fade)),
                                 static_cast<uint8_t>(std::min(255, 64 + fade)),
                                 static_cast<uint8_t>(std::min(255, 200 + fade / 4)));
      int x = cx + ui().ScaleX(kDots[i][0]) - d / 2, y = cy + ui().ScaleY(kDots[i][1]) - d / 2;
      // Two overlapping rectangles make a d by d square with its four corner pixels left out.
      dc.FillRect({x + 1, y, x + d - 1, y + d}, c);
      dc.FillRect({x, y + 1, x + d, y + d - 1}, c);
    }
  }
};

// Each call returns a factory that allocates a new T for the Ui it is given.
template <typename T>
std::function<Window*(Ui&)> Maker() {
  return [](Ui& ui) -> Window* { return new T(ui); };
}

}  // namespace

const std::vector<ControlClass>& ControlClasses() {
  static const std::vector<ControlClass> kClasses = {
      {kDialogClass, nullptr},
      {kMessageBoxClass, nullptr},
      {kStaticClass, Maker<StaticControl>()},
      {kButtonClass, Maker<Button>()},
      {kEditClass, Maker<Edit>()},
      {kComboBoxClass, Maker<ComboBox>()},
      {kDropListClass, nullptr},
      {kTrackbarClass, Maker<Trackbar>()},
      {kUpDownClass, Maker<UpDown>()},
      {kDatePickerClass, Maker<DatePicker>()},
      {kMonthCalendarClass, nullptr},
      {kTabClass, Maker<TabControl>()},
      {kScrollBarClass, Maker<ScrollBar>()},
      {kHtmlViewClass, Maker<HtmlView>()},
      {kRichInkClass, Maker<RichInk>()},
      {kWaitCursorClass, Maker<WaitCursorWindow>()},
      {kMenuBarClass, nullptr},
      {kMenuPopupClass, nullptr},
      {kTitleOkClass, nullptr},
      {kInputPanelClass, Maker<InputPanelWindow>()},
      // An invisible window whose presence makes the input panel follow the focused edit.
      {kSipPrefClass, Maker<StaticControl>()},
  };
  return kClasses;
}

// Relies on every registered name being non-empty.
bool IsFrameworkClass(std::string_view name) { return !CanonicalClassName(name).empty(); }

std::string_view CanonicalClassName(std::string_view name) {
  for (const ControlClass& c : ControlClasses()) {
    // The first case-insensitive match wins. The returned view points at the static class-name
    // constant, so it stays valid.
    if (platform::EqualsIgnoreCase(c.name, name)) return c.name;
  }
  return {};
}

}  // namespace ui
