/*
 * Builds fixed sample scenes for the gallery. SceneAssets::Load creates, once per dpi, the pop-up
 * skin, the Tahoma fonts and the Today icons, and the Paint functions draw fixed figures with them
 * into a device context the caller owns. PaintPopup fills a PopupContent and hands it to the
 * service's pop-up painter, and PaintIconBars fills an IconView for the service's bar drawing in
 * the same way. PaintToday instead redraws the Today item itself, using literal coordinates scaled
 * by the dpi. A font that can't be created is stored as null, and an icon that can't be loaded is
 * stored as a blank one, so Load still returns a full set of assets.
 */
#include "tools/gfx-gallery/scenes.h"

#include <algorithm>
#include <string>

#include "resources/images.h"
#include "service/icon_drawing.h"
#include "service/popup_drawing.h"

namespace scenes {
namespace {

using gfx::Point;
using gfx::Rect;
using gfx::Rgb;

// Returns null when creation fails. Callers select the result without checking it.
std::shared_ptr<const gfx::Font> MakeFont(const char* face, int height, int weight) {
  gfx::LogFont lf;
  lf.face = face;
  lf.height = height;
  lf.weight = weight;
  lf.pitch_and_family = 0x20;
  auto f = gfx::Font::Create(lf);
  return f.ok() ? *f : nullptr;
}

// A failed load still gives an icon of the requested size, with an all-zero mask, so Load always
// has an Icon value to store.
gfx::Icon IconOrEmpty(int id, int w, int h) {
  auto icon = gfx::LoadIconResource(resources::TodayImages(), id, w, h);
  return icon.ok() ? *icon : gfx::Icon{gfx::Bitmap(w, h), std::vector<uint8_t>(w * h, 0)};
}

}  // namespace

std::unique_ptr<SceneAssets> SceneAssets::Load(gfx::Dpi dpi) {
  auto a = std::make_unique<SceneAssets>();
  a->dpi = dpi;
  // The pop-up as on a portrait screen of the dpi's size (240 wide at 96 dpi).
  a->popup = service::PopupSkin::Load(dpi, "", dpi.ScaleX(240), dpi.ScaleY(320));
  a->tahoma13 = MakeFont("Tahoma", dpi.ScaleY(13), 400);
  a->tahoma11 = MakeFont("Tahoma", dpi.ScaleY(11), 400);
  a->tahoma13_bold = MakeFont("Tahoma", dpi.ScaleY(13), 700);
  // The item font: Tahoma with a character height of the shell's font size (11 pixels at 96 dpi).
  a->item_font = MakeFont("Tahoma", -dpi.ScaleY(11), 400);
  // Rounds 7 points to the nearest pixel: (96*7+36)/72 = 9 at 96 dpi and (192*7+36)/72 = 19 at 192
  // dpi.
  a->small_font = MakeFont("Tahoma", -((dpi.y * 7 + 36) / 72), 400);
  // Sizes scale with the dpi: at 192 dpi the brightness picture is 86x22 and the other icons are
  // 32x32.
  a->brightness = IconOrEmpty(102, dpi.ScaleX(43), dpi.ScaleY(11));
  a->own = IconOrEmpty(103, dpi.ScaleX(16), dpi.ScaleY(16));
  a->battery = IconOrEmpty(107, dpi.ScaleX(16), dpi.ScaleY(16));
  a->connected = IconOrEmpty(110, dpi.ScaleX(16), dpi.ScaleY(16));
  a->disconnected = IconOrEmpty(109, dpi.ScaleX(16), dpi.ScaleY(16));
  return a;
}

// The seven week values line up with the seven day letters, and the brightness is level 6 of 10.
void PaintPopup(gfx::DeviceContext& dc, const SceneAssets& a, int screen_width) {
  service::PopupContent c;
  c.button = "Disconnect";
  c.profile_line = "Profile: Home";
  c.battery_percent = 80;
  c.battery_text = "80%\n1:05";
  c.brightness_level = 6;
  c.brightness_levels = 10;
  c.day_letters = {"T", "W", "T", "F", "S", "S", "M"};
  c.lines = {"Day: 1.2MB/0.35", "Block usage: 50 %", "Speed: 12Kbit/sec", "Day inclusive: 40 %",
             "Inclusive left: 18.4MB"};
  c.week = {120000, 340000, 90000, 0, 510000, 260000, 180000};
  c.step_label = "100KB";
  service::PaintPopup(dc, a.popup, c, screen_width);
}

// Draws in a fixed order: watermark, highlight block, own icon, traffic text, then the second row
// (brightness, battery, both connection icons), all from literal positions scaled by the dpi.
void PaintToday(gfx::DeviceContext& dc, const SceneAssets& a, int width) {
  const gfx::Dpi& d = a.dpi;
  const int ux = d.ScaleX(1), uy = d.ScaleY(1);
  const int height = d.ScaleY(36);
  // Watermark: a soft vertical gradient as the Today screen draws below its items.
  for (int y = 0; y < height; ++y) {
    // Red falls from 236 by up to 30 and green from 242 by up to 20 across the height. At 96 dpi
    // the last row (y 35) gets 236-29 and 242-19, because 35*30/36 is 29 and 35*20/36 is 19 in
    // integer division.
    dc.FillRect({0, y, width, y + 1}, Rgb(236 - y * 30 / height, 242 - y * 20 / height, 250));
  }
  // The rectangle 25..320 by 4..15 is grown by 2 units on every side, so at 96 dpi it spans
  // 23..322 by 2..17.
  dc.FillRect(Rect{d.ScaleX(25), d.ScaleY(4), d.ScaleX(320), d.ScaleY(15)}.Inflate(d.ScaleX(2),
                                                                                   d.ScaleY(2)),
              Rgb(49, 106, 197));
  dc.DrawIcon(d.ScaleX(2), d.ScaleY(1), a.own);
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SelectFont(a.item_font);
  dc.SetTextColor(gfx::kWhite);
  // Starts one pen unit further left when a unit is wider than a pixel: 58 - 2 = 56 at 192 dpi.
  Rect t{d.ScaleX(29) - (ux != 1 ? ux : 0), 0, d.ScaleX(240), d.ScaleY(19)};
  dc.DrawText("1.5MB  0.35  12Kbit/s", t, gfx::kDtSingleLine | gfx::kDtVCenter);
  const int ey = d.ScaleY(17);
  // dx walks the second row from left to right: the brightness bar at t.left + ux, the battery 48
  // units on, the connected icon 52 units after that, and the disconnected icon 21 units further.
  int dx = t.left + ux;
  // Brightness bar with level 6 of 10 marked.
  Rect p{dx, ey + d.ScaleY(3), dx + d.ScaleX(43), ey + d.ScaleY(14)};
  dc.DrawIcon(p.left, p.top, a.brightness);
  // Ten cells share the bar width less 8 units. At 96 dpi that is 3.5 pixels each, so level 6
  // marks from left+21 to left+24, with 7*3.5 = 24.5 truncated.
  const double w = static_cast<double>(p.right - d.ScaleX(8) - p.left) / 10;
  const int x0 = static_cast<int>(6 * w + p.left), x1 = static_cast<int>(7 * w + p.left);
  dc.SelectPen(gfx::Pen::Solid(Rgb(12, 73, 134), ux));
  const Point outer[] = {{x0, p.top + uy / 2},
                         {x1 + ux / 2, p.top + uy / 2},
                         {x1 + ux / 2, p.bottom - 1},
                         {ux == 1 ? x0 - 1 : x0, p.bottom - 1}};
  dc.Polyline(outer);
  dx += d.ScaleX(48);
  // Battery gauge at 80 %.
  Rect g{dx + d.ScaleX(14), ey + d.ScaleY(4), dx + d.ScaleX(47), ey + d.ScaleY(14)};
  dc.DrawIcon(g.left - d.ScaleX(16), g.top - d.ScaleY(4), a.battery);
  dc.SelectPen(gfx::Pen::Solid(Rgb(128, 128, 128), 1));
  const Point frame[] = {{g.left - 1, g.top - 1},
                         {g.right, g.top - 1},
                         {g.right, g.bottom},
                         {g.left - 1, g.bottom},
                         {g.left - 1, g.top - 1}};
  dc.Polyline(frame);
  // At 96 dpi the gauge is 33 pixels wide, so the grey part ends at 33*80/100 = 26 pixels from its
  // left edge.
  const int split = g.left + g.width() * 80 / 100;
  dc.FillRect({g.left, g.top, split, g.bottom}, Rgb(192, 192, 192));
  dc.FillRect({split, g.top, g.right, g.bottom}, gfx::kWhite);
  dc.SelectFont(a.small_font);
  dc.SetTextColor(gfx::kBlack);
  dc.DrawText("80%",
              Rect{dx + d.ScaleX(15), ey + d.ScaleY(5), dx + d.ScaleX(45), ey + d.ScaleY(14)},
              gfx::kDtRight | gfx::kDtVCenter | gfx::kDtSingleLine);
  dx += d.ScaleX(52);
  dc.DrawIcon(dx, ey + uy, a.connected);
  dx += d.ScaleX(21);
  dc.DrawIcon(dx, ey + uy, a.disconnected);
}

// The three level values and colours go to bars 0..2 in order. DrawIconBars draws at the assets'
// dpi into whatever bitmap the caller made.
void PaintIconBars(gfx::DeviceContext& dc, const SceneAssets& a, bool connected) {
  // A speed bar, a session bar and a battery bar in three colours, partly filled.
  service::IconView view;
  view.bars[0].colour = gfx::kWhite;
  view.bars[1].colour = Rgb(255, 220, 90);
  view.bars[2].colour = Rgb(140, 230, 90);
  view.levels = {3, 5, 4};
  view.connected = connected;
  service::DrawIconBars(dc, a.dpi, view);
}

}  // namespace scenes
