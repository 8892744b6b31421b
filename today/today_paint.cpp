// The Today item's painting: everything is drawn into one memory bitmap of the client size
// (the Today background first, through the parent) and copied to the window at the end.
#include <cmath>

#include "platform/gfx/bitmap.h"
#include "today/today_item.h"

namespace today {

using namespace platform;

namespace {

// The classic look fills the selected element and colours its text with these fixed colours, while
// the modern look asks the parent for both. kBarColour is the pen colour of the brightness mark.
constexpr gfx::ColorRef kSystemHighlight = gfx::Rgb(0, 0, 128);
constexpr gfx::ColorRef kSystemHighlightText = gfx::kWhite;
constexpr gfx::ColorRef kBarColour = gfx::Rgb(12, 73, 134);

}  // namespace

// The parent answers TODAYM_GETCOLOR for a TODAYCOLOR_* index, and the message's integer result is
// taken as the colour.
gfx::ColorRef TodayPlugin::ParentColor(uint32_t which) {
  return static_cast<gfx::ColorRef>(ws_.SendMessage(parent_, ui::TODAYM_GETCOLOR, which, 0));
}

void TodayPlugin::Paint(Hwnd hwnd) {
  PaintStruct ps = ws_.BeginPaint(hwnd);
  Rect client = ws_.GetClientRect(hwnd);
  // Draws nothing when the paint surface has no pixels or the client area is empty, but EndPaint
  // and the hosted draw-over message still follow.
  if (ps.surface.pixels != nullptr && !client.empty()) {
    gfx::Bitmap memory(client.width(), client.height(), gfx::kWhite);
    gfx::DeviceContext dc(&memory);
    ui::TodayDrawWatermarkInfo info{&dc, client, hwnd};
    // The watermark must be drawn first: the elements are drawn over it with a transparent
    // background.
    ws_.SendMessage(parent_, ui::TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LParam>(&info));
    PaintElements(dc, hwnd);
    gfx::Bitmap screen = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext out(&screen);
    out.BitBlt(0, 0, client.width(), client.height(), memory, 0, 0);
  }
  // Sent after the copy, so the parent draws over the finished item.
  if (hosted_) ws_.SendMessage(parent_, draw_over_msg_, hwnd, 0);
  ws_.EndPaint(hwnd, ps);
}

// Positions are recomputed on every paint from the dpi, the look and the options. They are stored
// in positions_ because DrawBattery and the highlight read them, so nothing may draw the battery
// before this step.
void TodayPlugin::PaintElements(gfx::DeviceContext& dc, Hwnd) {
  Layout layout(dpi_, modern_);
  positions_ = ComputePositions(layout, options_);
  if (selection_ != Element::kNone) {
    gfx::ColorRef highlight = modern_ ? ParentColor(ui::TODAYCOLOR_HIGHLIGHT) : kSystemHighlight;
    dc.FillRect(HighlightRect(layout, positions_, selection_), highlight);
  }
  if (!hosted_ && own_icon_) dc.DrawIcon(dpi_.ScaleX(2), dpi_.ScaleY(1), *own_icon_);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  if (options_.show_traffic) {
    auto old = dc.SelectFont(font_);
    gfx::ColorRef colour;
    if (selection_ == Element::kTrafficLine) {
      colour = modern_ ? ParentColor(ui::TODAYCOLOR_HIGHLIGHTEDTEXT) : kSystemHighlightText;
    } else {
      colour = ParentColor(ui::TODAYCOLOR_TEXT);
    }
    dc.SetTextColor(colour);
    // The modern look draws one line centred vertically in the rectangle. The classic look aligns
    // to the top left without kDtSingleLine, so a text with line breaks keeps them.
    unsigned flags = modern_ ? (gfx::kDtSingleLine | gfx::kDtVCenter | gfx::kDtNoPrefix)
                             : (gfx::kDtLeft | gfx::kDtTop | gfx::kDtNoPrefix);
    dc.DrawText(figures_.traffic_text, layout.TrafficTextRect(), flags);
    dc.SelectFont(old);
  }
  if (options_.show_brightness) DrawBrightness(dc, positions_.panel);
  if (options_.show_battery) DrawBattery(dc);
  int icon_y = positions_.row_top + dpi_.ScaleY(1);
  if (options_.show_connect) {
    // Only a value of exactly 1 counts as connected; any other value shows the disconnected icon.
    const auto& icon = figures_.connected == 1 ? connected_icon_ : disconnected_icon_;
    if (icon) dc.DrawIcon(positions_.connection_x, icon_y, *icon);
  }
  if (options_.show_ie) {
    DrawProgramIcon(dc, positions_.browser_x, icon_y, browser_path_, browser_icon_,
                    browser_icon_state_);
  }
  if (options_.show_inbox) {
    DrawProgramIcon(dc, positions_.inbox_x, icon_y, options_.mail_link, mail_icon_,
                    mail_icon_state_);
  }
}

// state caches the lookup: 0 means not tried yet, 1 means loaded and 2 means no icon. The lookup
// at 16 scaled pixels runs once. With an empty program or no file_icon hook it settles at 2, and
// nothing is drawn on later paints.
void TodayPlugin::DrawProgramIcon(gfx::DeviceContext& dc, int x, int y, const std::string& program,
                                  std::optional<gfx::Icon>& cache, int& state) {
  if (state == 0) {
    if (!program.empty() && platform_.file_icon)
      cache = platform_.file_icon(program, dpi_.ScaleX(16));
    state = cache ? 1 : 2;
  }
  if (state == 1) dc.DrawIcon(x, y, *cache);
}

// MarkedCell gives the x range of the current level's cell. Without a cell, only the scale picture
// is drawn. The mark is an outer polyline (top, right side, bottom) and an inner one a unit
// further in, drawn the opposite way, with half-pen offsets. At 192 dpi ux is 2 and those offsets
// are 1 pixel; when ux is 1 the outer bottom runs one pixel further left, and when ux is above 1
// an extra top stroke is added.
void TodayPlugin::DrawBrightness(gfx::DeviceContext& dc, const gfx::Rect& p) {
  if (scale_icon_) dc.DrawIcon(p.left, p.top, *scale_icon_);
  auto cell = MarkedCell(dpi_, p, level_, backlight_.LevelCount());
  if (!cell) return;
  int ux = dpi_.ScaleX(1), uy = dpi_.ScaleY(1);
  int x0 = cell->x0, x1 = cell->x1;
  auto old = dc.SelectPen(gfx::Pen::Solid(kBarColour, ux));
  const gfx::Point outer[] = {{x0, p.top + uy / 2},
                              {x1 + ux / 2, p.top + uy / 2},
                              {x1 + ux / 2, p.bottom - 1},
                              {ux == 1 ? x0 - 1 : x0, p.bottom - 1}};
  dc.Polyline(outer);
  const gfx::Point inner[] = {{x1, p.top + uy + uy / 2},
                              {x0 + ux / 2, p.top + uy + uy / 2},
                              {x0 + ux / 2, p.bottom - uy - 1},
                              {x1, p.bottom - uy - 1}};
  dc.Polyline(inner);
  if (ux != 1) {
    const gfx::Point top[] = {{x0, p.top + uy}, {x1 + ux / 2, p.top + uy}, {x1 + ux / 2, p.top}};
    dc.Polyline(top);
  }
  dc.SelectPen(old);
}

void TodayPlugin::DrawBattery(gfx::DeviceContext& dc) {
  const gfx::Rect& g = positions_.gauge;
  // Depends on positions_ from PaintElements. The icon sits 16 units left of the gauge and 4 above
  // it, while the frame is always a 1-pixel pen one pixel outside the gauge.
  if (battery_icon_) dc.DrawIcon(g.left - dpi_.ScaleX(16), g.top - dpi_.ScaleY(4), *battery_icon_);
  auto old = dc.SelectPen(gfx::Pen::Solid(gfx::Rgb(128, 128, 128), 1));
  const gfx::Point outline[] = {{g.left - 1, g.top - 1},
                                {g.right, g.top - 1},
                                {g.right, g.bottom},
                                {g.left - 1, g.bottom},
                                {g.left - 1, g.top - 1}};
  dc.Polyline(outline);
  dc.SelectPen(old);
  // Before the first reply the percent is unknown (-1): the gauge shows empty.
  int percent = std::clamp(figures_.battery_percent, 0, 100);
  // For a 33-pixel gauge at 80 %, the grey part is 33*80/100 = 26 pixels wide.
  int split = g.left + (g.right - g.left) * percent / 100;
  dc.FillRect({g.left, g.top, split, g.bottom}, gfx::Rgb(192, 192, 192));
  dc.FillRect({split, g.top, g.right, g.bottom}, gfx::kWhite);
  gfx::LogFont lf;
  lf.face = "Tahoma";
  lf.weight = 400;
  // A negative height asks for character height, here 7 points: 96*7/72 = 9.33 rounds to 9 pixels,
  // and at 192 dpi 18.67 rounds to 19. The font is created on every paint, and if creation fails
  // only the text is left out.
  lf.height = -static_cast<int>(std::lround(dpi_.y * 7.0 / 72.0));
  auto font = gfx::Font::Create(lf);
  if (!font.ok()) return;
  auto old_font = dc.SelectFont(font.value());
  dc.SetTextColor(gfx::kBlack);
  // The text goes to the bottom of its rectangle when the minutes are 0, and is centred vertically
  // otherwise.
  unsigned flags = gfx::kDtRight | gfx::kDtSingleLine | gfx::kDtNoPrefix |
                   (figures_.battery_minutes == 0 ? gfx::kDtBottom : gfx::kDtVCenter);
  dc.DrawText(figures_.battery_text, positions_.battery_text, flags);
  dc.SelectFont(old_font);
}

}  // namespace today
