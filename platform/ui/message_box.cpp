/*
 * Builds and runs a modal message box. BoxTemplate lays out the dialog template: a caption, a
 * static text sized by measuring the text in the dialog font, and a centred row of push buttons
 * below it. It is listed as the first base of MessageBoxDialog so that the template exists before
 * the Dialog base is constructed from it. MessageBoxDialog turns button clicks and cancel into a
 * result id and paints its own caption strip, frame and icon. MessageBox hands the request to
 * Ui::message_box_handler when one is set, and otherwise runs the dialog modally over the owner.
 */
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/control_classes.h"
#include "platform/ui/dialog.h"

namespace ui {
namespace {

// The static text's control id, kept apart from every button id the box uses (IDOK, IDCANCEL,
// IDYES, IDNO).
constexpr int kTextId = 0xFFFF;

// The box's template, built before the dialog that refers to it.
struct BoxTemplate {
  DialogTemplate tmpl;
  // The id the box returns for escape, a Cancel button or closing; the constructor's last step
  // sets it from the box type.
  int no_button = IDCANCEL;
  BoxTemplate(Ui& ui, std::string_view text, std::string_view caption, unsigned flags) {
    tmpl.title = caption.empty() ? kMessageBoxTitleDefault : std::string(caption);
    tmpl.window_class = kMessageBoxClass;
    tmpl.style = DS_CENTER;
    gfx::Size base = ui.DialogBaseUnits();
    // The width is fixed at 150 dialog units. The text starts at 30 units when an icon flag is
    // set, leaving room for the icon drawn at 6..24, and at 6 units when there is none.
    const int cx = 150;
    int icon = (flags & MB_ICONMASK) ? 30 : 6;
    // The text's height in pixels for its width, back in dialog units.
    gfx::Rect measure{0, 0, (cx - icon - 6) * base.cx / 4, 0};
    gfx::Bitmap scratch(1, 1);
    gfx::DeviceContext dc(&scratch);
    dc.SelectFont(ui.DialogFont());
    dc.DrawText(text, measure, gfx::kDtCalcRect | gfx::kDtWordBreak);
    // Pixels go back to dialog units at 8 per base height, rounded up and never under 20. With
    // base.cy 16 and a 60-pixel text, (480 + 15) / 16 gives 30. std::max(1, ...) guards against a
    // zero base.
    int text_cy = std::max(20, (measure.height() * 8 + base.cy - 1) / std::max(1, base.cy));
    int top = 18;  // below the caption strip
    tmpl.controls.push_back(
        {kTextId, kStaticClass, std::string(text), SS_LEFT, icon, top, cx - icon - 6, text_cy});
    std::vector<std::pair<int, const char*>> buttons;
    switch (flags & MB_TYPEMASK) {
      case MB_OKCANCEL:
        buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        break;
      case MB_YESNO:
        buttons = {{IDYES, "Yes"}, {IDNO, "No"}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        break;
      default:
        buttons = {{IDOK, "OK"}};
        break;
    }
    int n = static_cast<int>(buttons.size());
    int bw = 40, gap = 6;
    // The buttons are 40 units wide with 6-unit gaps, centred under the text. For two buttons,
    // 2*40 + 6 = 86, so x = (150 - 86) / 2 = 32; y leaves 8 units below the text.
    int x = (cx - (n * bw + (n - 1) * gap)) / 2, y = top + text_cy + 8;
    for (auto [id, label] : buttons) {
      tmpl.controls.push_back(
          {id, kButtonClass, label, BS_PUSHBUTTON | platform::WS_TABSTOP, x, y, bw, 14});
      x += bw + gap;
    }
    tmpl.cx = cx;
    // The box's height is the button row's top, plus the 14-unit button height, plus a 6-unit
    // bottom margin.
    tmpl.cy = y + 14 + 6;
    unsigned type = flags & MB_TYPEMASK;
    // Escape gives IDNO on a Yes/No box and IDOK on an OK box. It gives IDCANCEL for OK/Cancel and
    // Yes/No/Cancel, which have a real Cancel button.
    no_button = type == MB_YESNO ? IDNO : type == MB_OK ? IDOK : IDCANCEL;
  }
};

// Base order matters: BoxTemplate must be built first because Dialog(ui, tmpl) reads tmpl during
// construction.
class MessageBoxDialog : private BoxTemplate, public Dialog {
 public:
  MessageBoxDialog(Ui& ui, std::string_view text, std::string_view caption, unsigned flags)
      : BoxTemplate(ui, text, caption, flags), Dialog(ui, tmpl), flags_(flags) {}

 protected:
  bool OnCommand(int id, uint16_t code, Hwnd) override {
    if (code != BN_CLICKED) return false;
    if (id == IDOK && (flags_ & MB_TYPEMASK) != MB_OK && (flags_ & MB_TYPEMASK) != MB_OKCANCEL)
      return true;  // enter on a Yes/No box chooses nothing
    // A Cancel button or escape reports no_button, so a Yes/No box answers IDNO rather than
    // IDCANCEL.
    if (id == IDCANCEL) id = no_button;
    EndDialog(id);
    return true;
  }
  void OnCancel() override { EndDialog(no_button); }

  void Paint(gfx::DeviceContext& dc) override {
    gfx::Rect r = ToGfx(ClientRect());
    dc.FillRect(r, colors::kWindow);
    // The caption strip is 15 dialog units high. It sits above the text, which starts at 18.
    int strip = MapDialogRect(0, 0, 0, 15).height();
    dc.FillRect({r.left, r.top, r.right, r.top + strip}, colors::kHighlight);
    auto bold = ui().DialogFont();
    gfx::LogFont lf = bold->logfont();
    lf.weight = 700;
    // If the bold font cannot be made, the caption is drawn in the context's current font.
    if (auto f = gfx::Font::Create(lf); f.ok()) dc.SelectFont(*f);
    dc.SetTextColor(colors::kHighlightText);
    dc.SetBkMode(gfx::BkMode::kTransparent);
    dc.DrawText(text(), gfx::Rect{r.left + ui().ScaleX(6), r.top, r.right, r.top + strip},
                gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix);
    DrawFrame(dc, r, colors::kFrame);
    // The icon occupies 18x18 dialog units at (6, 18), inside the column that the text's 30-unit
    // indent leaves free.
    PaintIcon(dc, MapDialogRect(6, 18, 18, 18));
  }

 private:
  void PaintIcon(gfx::DeviceContext& dc, platform::Rect at) {
    unsigned icon = flags_ & MB_ICONMASK;
    if (icon == 0) return;
    // The icon is drawn in a square, so the smaller side of the given rect decides its size.
    int size = std::min(at.width(), at.height());
    gfx::ColorRef fill = icon == MB_ICONSTOP          ? gfx::Rgb(204, 0, 0)
                         : icon == MB_ICONEXCLAMATION ? gfx::Rgb(240, 200, 0)
                                                      : gfx::Rgb(0, 72, 184);
    const char* mark = icon == MB_ICONSTOP          ? "X"
                       : icon == MB_ICONQUESTION    ? "?"
                       : icon == MB_ICONEXCLAMATION ? "!"
                                                    : "i";
    std::vector<gfx::Point> shape;
    if (icon == MB_ICONEXCLAMATION) {
      shape = {
          {at.left + size / 2, at.top}, {at.left + size, at.top + size}, {at.left, at.top + size}};
    } else {
      // Every icon other than the exclamation is a 32-point polygon approximating a circle of
      // radius size/2, centred in the square; 6.283185307 is 2π.
      for (int i = 0; i < 32; ++i) {
        double a = i * 6.283185307 / 32;
        shape.push_back({at.left + size / 2 + static_cast<int>(size / 2.0 * std::cos(a)),
                         at.top + size / 2 + static_cast<int>(size / 2.0 * std::sin(a))});
      }
    }
    // The exclamation triangle is outlined in black; the other shapes use their fill colour as the
    // outline.
    dc.SelectPen(gfx::Pen::Solid(icon == MB_ICONEXCLAMATION ? gfx::kBlack : fill));
    dc.SelectBrush(gfx::Brush::Solid(fill));
    dc.Polygon(shape);
    auto font = ui().DialogFont();
    gfx::LogFont lf = font->logfont();
    lf.weight = 700;
    lf.height = -size * 2 / 3;
    if (auto f = gfx::Font::Create(lf); f.ok()) dc.SelectFont(*f);
    dc.SetTextColor(icon == MB_ICONEXCLAMATION ? gfx::kBlack : gfx::kWhite);
    // In the triangle the mark is pushed down by size/8 so that it sits in the shape's wider lower
    // part.
    gfx::Rect box{at.left, at.top + (icon == MB_ICONEXCLAMATION ? size / 8 : 0), at.left + size,
                  at.top + size};
    dc.DrawText(mark, box, gfx::kDtCenter | gfx::kDtVCenter | gfx::kDtSingleLine);
  }

  unsigned flags_;
};

}  // namespace

int MessageBox(Ui& ui, Hwnd owner, std::string_view text, std::string_view caption,
               unsigned flags) {
  // When a handler is set, no dialog is built and the handler's value is returned as the result.
  if (ui.message_box_handler) {
    return ui.message_box_handler(
        MessageBoxRequest{owner, std::string(text), std::string(caption), flags});
  }
  MessageBoxDialog box(ui, text, caption, flags);
  // DoModal gives -1 when the dialog's window cannot be made.
  return box.DoModal(owner);
}

}  // namespace ui
