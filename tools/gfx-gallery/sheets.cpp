/*
 * Produces the gallery's pages, one finished bitmap per public function, each drawn in memory with
 * fonts and assets it creates itself. PrimitivesSheet and FontsSheet call the drawing layer
 * directly, and ResourcesSheet walks one resource table. PopupSheet, TodaySheet and IconBarsSheet
 * paint the shared scenes at 96 and 192 dpi, and TitleStripSheet calls the dialog-styling title
 * strip. Small drawings are enlarged with Resize or StretchBlt so single pixels can be compared.
 */
#include "tools/gfx-gallery/sheets.h"

#include <string>
#include <vector>

#include "devicesupport/dialog_styling.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"
#include "resources/images.h"
#include "tools/gfx-gallery/scenes.h"

namespace gallery {
namespace {

using gfx::Point;
using gfx::Rect;
using gfx::Rgb;

constexpr gfx::ColorRef kLabel = Rgb(90, 90, 90);

std::shared_ptr<const gfx::Font> MakeFont(const char* face, int height, int weight,
                                          gfx::FontQuality q = gfx::FontQuality::kMonochrome) {
  gfx::LogFont lf;
  lf.face = face;
  lf.height = height;
  lf.weight = weight;
  lf.quality = q;
  auto f = gfx::Font::Create(lf);
  return f.ok() ? *f : nullptr;
}

// Creates a fresh 12-pixel Tahoma on every call and leaves it selected, along with transparent
// mode and the grey colour. Drawing that follows on the same dc inherits these unless it selects
// its own.
void Label(gfx::DeviceContext& dc, int x, int y, const std::string& text) {
  dc.SelectFont(MakeFont("Tahoma", 12, 400));
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(kLabel);
  dc.TextOut(x, y, text);
}

// Grey and white squares, so that an icon's transparent pixels show.
void Checker(gfx::DeviceContext& dc, Rect r, int cell) {
  for (int y = r.top; y < r.bottom; y += cell) {
    for (int x = r.left; x < r.right; x += cell) {
      // With a cell of 4, the square at offset (4,0) sums to 1 and is grey, while (4,4) sums to 2
      // and is white. Intersect trims the last squares so they stay inside r.
      const bool dark = ((x - r.left) / cell + (y - r.top) / cell) % 2;
      dc.FillRect(Rect{x, y, x + cell, y + cell}.Intersect(r),
                  dark ? Rgb(200, 200, 200) : gfx::kWhite);
    }
  }
}

}  // namespace

// Enlarges by an integer factor: a 160x100 bitmap at zoom 4 becomes 640x400.
gfx::Bitmap Zoom(const gfx::Bitmap& b, int zoom) {
  return gfx::Resize(b, b.width() * zoom, b.height() * zoom);
}

gfx::Bitmap PrimitivesSheet() {
  // Drawn small, then shown at four times the size so single pixels can be checked.
  gfx::Bitmap small(160, 100, gfx::kWhite);
  gfx::DeviceContext dc(&small);
  const gfx::ColorRef ink = Rgb(0, 0, 156);
  // The three samples start at x 4, 18 and 32.
  for (int w = 1; w <= 3; ++w) {  // pen widths 1..3: horizontal, vertical, diagonal
    dc.SelectPen(gfx::Pen::Solid(ink, w));
    const int x = 4 + (w - 1) * 14;
    dc.MoveTo(x, 4);
    dc.LineTo(x + 10, 4);
    dc.MoveTo(x, 8);
    dc.LineTo(x, 18);
    dc.MoveTo(x + 3, 8);
    dc.LineTo(x + 11, 18);
  }
  dc.SelectPen(gfx::Pen::Solid(Rgb(204, 0, 0), 1));
  dc.SelectBrush(gfx::Brush::Solid(Rgb(255, 180, 180)));
  const Point triangle[] = {{48, 18}, {58, 18}, {58, 4}};
  dc.Polygon(triangle);
  dc.SelectPen(gfx::Pen::Null());
  dc.SelectBrush(gfx::Brush::Solid(Rgb(0, 150, 0)));
  // The five points cross each other and are filled with no outline, because the null pen is
  // selected.
  const Point star[] = {{76, 2}, {82, 22}, {66, 9}, {86, 9}, {70, 22}};
  dc.Polygon(star);
  dc.SelectPen(gfx::Pen::Solid(gfx::kBlack, 1));
  dc.SelectBrush(gfx::Brush::Solid(Rgb(255, 230, 120)));
  dc.Rectangle({92, 4, 104, 14});
  dc.FillRect({108, 4, 118, 14}, Rgb(90, 174, 222));
  for (int i = 0; i < 5; ++i) dc.SetPixel(122 + 2 * i, 6 + i, gfx::kBlack);
  const Point zig[] = {{134, 4}, {140, 14}, {146, 4}, {152, 14}};
  dc.SelectPen(gfx::Pen::Solid(Rgb(204, 0, 0), 2));
  dc.Polyline(zig);
  // A region of three rectangles, filled through a clip.
  gfx::Region region = gfx::CreateRectRgn(4, 30, 20, 40);
  gfx::CombineRgnOr(region, region, gfx::CreateRectRgn(12, 36, 30, 50));
  gfx::CombineRgnOr(region, region, gfx::CreateRectRgn(26, 28, 34, 34));
  dc.SelectClipRegion(region);
  dc.FillRect({0, 0, 160, 100}, Rgb(120, 60, 160));
  // Removing the clip here matters: without it, every later drawing step would be limited to the
  // three rectangles.
  dc.SelectClipRegion(std::nullopt);
  // A stretched copy of the triangle and the star.
  dc.StretchBlt(40, 28, 40, 24, small, 46, 2, 20, 12);
  dc.BitBlt(84, 28, 40, 24, small, 46, 2);
  // Text in both background modes.
  dc.SelectFont(MakeFont("Tahoma", 13, 400));
  dc.SetTextColor(Rgb(0, 58, 117));
  dc.SetBkColor(Rgb(209, 225, 243));
  dc.SetBkMode(gfx::BkMode::kOpaque);
  dc.TextOut(4, 56, "Opaque 1:05");
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.TextOut(84, 56, "Transparent");
  // DrawText alignment in a framed box.
  const Rect frame{3, 70, 157, 98}, box{6, 72, 154, 96};
  dc.SelectPen(gfx::Pen::Solid(Rgb(200, 200, 200), 1));
  dc.SelectBrush(gfx::Brush::Null());
  dc.Rectangle(frame);
  dc.SetTextColor(gfx::kBlack);
  dc.DrawText("left", box, gfx::kDtSingleLine);
  dc.DrawText("centre", box, gfx::kDtSingleLine | gfx::kDtCenter | gfx::kDtVCenter);
  dc.DrawText("right", box, gfx::kDtSingleLine | gfx::kDtRight | gfx::kDtBottom);
  return Zoom(small, 4);
}

// Each sample advances y by the font's own line height plus 4. At 192 dpi the heights are doubled,
// and negative character heights stay negative. The last line names the families the system
// returns for Tahoma and Arial.
gfx::Bitmap FontsSheet() {
  gfx::Bitmap page(680, 460, gfx::kWhite);
  gfx::DeviceContext dc(&page);
  struct Sample {
    const char* what;
    const char* face;
    int height;
    int weight;
  };
  // Every font the programs create, at 96 dpi and at 192 dpi (heights scaled).
  const Sample samples[] = {
      {"Tahoma 13 (dialogs, pop-up)", "Tahoma", 13, 400},
      {"Tahoma 13 bold (dialogs, title strip)", "Tahoma", 13, 700},
      {"Arial 13 bold (pop-up title)", "Arial", 13, 700},
      {"Tahoma 12 (chart)", "Tahoma", 12, 400},
      {"Tahoma 11 (week chart label)", "Tahoma", 11, 400},
      {"Tahoma char 9 (Today battery text)", "Tahoma", -9, 400},
      {"Tahoma char 11 (Today item)", "Tahoma", -11, 400},
  };
  int y = 4;
  for (int dpi : {96, 192}) {
    Label(dc, 4, y, dpi == 96 ? "96 dpi" : "192 dpi");
    y += 16;
    for (const Sample& s : samples) {
      const int h = dpi == 96 ? s.height : s.height * 2;
      auto font = MakeFont(s.face, h, s.weight);
      Label(dc, 4, y + 2, s.what);
      dc.SelectFont(font);
      dc.SetTextColor(Rgb(0, 0, 156));
      dc.TextOut(240, y, "Speed: 12Kbit/sec 1:05 Äé");
      y += font->metrics().height + 4;
    }
    y += 6;
  }
  Label(dc, 4, y,
        std::string("Tahoma -> ") + MakeFont("Tahoma", 13, 400)->family() + ",  Arial -> " +
            MakeFont("Arial", 13, 700)->family());
  return page;
}

gfx::Bitmap ResourcesSheet(const std::string& deliverable) {
  // Any name other than "service" or "app" selects the Today table. Service pictures are zoomed by
  // 2 and the rest by 4.
  const gfx::ResourceTable table = deliverable == "service" ? resources::ServiceImages()
                                   : deliverable == "app"   ? resources::AppImages()
                                                            : resources::TodayImages();
  const int zoom = deliverable == "service" ? 2 : 4;
  // Lay the pictures out in rows, each at its size and zoomed, with its id.
  int width = 760, x = 4, y = 4, row_h = 0;
  std::vector<std::pair<Point, const gfx::ResourceImage*>> places;
  for (const gfx::ResourceImage& r : table) {
    // A cell holds the picture, its zoomed copy and a gap, and is at least 70 wide. For a 16x16
    // icon at zoom 4 it is 16*5+12 = 92 wide and 16*4+20 = 84 high.
    const int w = std::max(r.width * (zoom + 1) + 12, 70), h = r.height * zoom + 20;
    // Positions are all worked out in a first pass so the page height is known before the bitmap
    // is made. A cell that would pass the 760 width starts a new row below the tallest cell of the
    // row before.
    if (x + w > width) {
      x = 4;
      y += row_h + 6;
      row_h = 0;
    }
    places.push_back({{x, y}, &r});
    x += w + 6;
    row_h = std::max(row_h, h);
  }
  gfx::Bitmap page(width, y + row_h + 8, gfx::kWhite);
  gfx::DeviceContext dc(&page);
  for (const auto& [at, r] : places) {
    Label(dc, at.x, at.y,
          std::to_string(r->id) + " " + std::to_string(r->width) + "x" + std::to_string(r->height));
    const int top = at.y + 16;
    // Icons go over a checker both at their own size and resized. Bitmaps are copied and then
    // stretched. A picture that fails to load keeps only its label.
    if (r->kind == gfx::ResourceKind::kIcon) {
      auto icon = gfx::LoadIconResource(table, r->id, r->width, r->height);
      if (!icon.ok()) continue;
      Checker(dc, Rect::FromSize(at.x, top, r->width, r->height), 4);
      dc.DrawIcon(at.x, top, *icon);
      Checker(dc, Rect::FromSize(at.x + r->width + 6, top, r->width * zoom, r->height * zoom), 8);
      dc.DrawIcon(at.x + r->width + 6, top, gfx::Resize(*icon, r->width * zoom, r->height * zoom));
    } else {
      auto bitmap = gfx::LoadBitmapResource(table, r->id, r->width, r->height);
      if (!bitmap.ok()) continue;
      dc.BitBlt(at.x, top, r->width, r->height, *bitmap, 0, 0);
      dc.StretchBlt(at.x + r->width + 6, top, r->width * zoom, r->height * zoom, *bitmap, 0, 0,
                    r->width, r->height);
    }
  }
  return page;
}

gfx::Bitmap PopupSheet(int dpi) {
  auto assets = scenes::SceneAssets::Load({dpi, dpi});
  // Any dpi other than 96 gives the 480-wide page, while the assets still load at the requested
  // dpi.
  const int width = dpi == 96 ? 240 : 480;
  gfx::Bitmap page(width, width == 240 ? 214 : 428, Rgb(60, 60, 60));
  gfx::DeviceContext dc(&page);
  // Only the window's shape shows; outside it the screen below stays.
  gfx::Bitmap popup(page.width(), page.height(), gfx::kWhite);
  gfx::DeviceContext pdc(&popup);
  scenes::PaintPopup(pdc, *assets, width);
  dc.SelectClipRegion(gfx::RegionFromColorKey(assets->popup.skin, gfx::kWhite, 1, width / 240, 1));
  dc.BitBlt(0, 0, page.width(), page.height(), popup, 0, 0);
  return page;
}

// The 96 dpi item goes at the top and the 192 dpi item at y 44. Below them, the 120x22 area from y
// 14 of the 96 dpi item is stretched four times to 480x88.
gfx::Bitmap TodaySheet() {
  gfx::Bitmap page(480, 216, gfx::kWhite);
  gfx::DeviceContext dc(&page);
  auto a96 = scenes::SceneAssets::Load({96, 96});
  auto a192 = scenes::SceneAssets::Load({192, 192});
  gfx::Bitmap item96(240, 36), item192(480, 72);
  gfx::DeviceContext d96(&item96), d192(&item192);
  scenes::PaintToday(d96, *a96, 240);
  scenes::PaintToday(d192, *a192, 480);
  dc.BitBlt(0, 0, 240, 36, item96, 0, 0);
  dc.BitBlt(0, 44, 480, 72, item192, 0, 0);
  dc.StretchBlt(0, 124, 480, 88, item96, 0, 14, 120, 22);  // the second row at 96 dpi, zoomed
  return page;
}

gfx::Bitmap IconBarsSheet() {
  gfx::Bitmap page(560, 300, gfx::kWhite);
  gfx::DeviceContext dc(&page);
  int x = 4;
  for (int dpi : {96, 192}) {
    auto a = scenes::SceneAssets::Load({dpi, dpi});
    for (bool connected : {true, false}) {
      // Both sizes are zoomed to 128 pixels, so each icon advances x by 136: four icons end at 4 +
      // 4*136 = 548, inside the 560 width.
      const int n = dpi / 6;                     // 16 or 32 pixels
      gfx::Bitmap icon(n, n, Rgb(30, 60, 120));  // a dark taskbar row repeated
      gfx::DeviceContext idc(&icon);
      scenes::PaintIconBars(idc, *a, connected);
      const int zoom = dpi == 96 ? 8 : 4;
      Label(dc, x, 4, std::to_string(dpi) + (connected ? " dpi, connected" : " dpi, cross"));
      dc.BitBlt(x, 22, n, n, icon, 0, 0);
      dc.StretchBlt(x, 60, n * zoom, n * zoom, icon, 0, 0, n, n);
      x += n * zoom + 8;
    }
  }
  return page;
}

// The three screens are 240, 240 and 480 wide. With the gaps they fit the 984-wide page, and the
// tallest (140 at 192 dpi) fits the 148 height with a 4-pixel top margin.
gfx::Bitmap TitleStripSheet() {
  // The page title strip at 96 dpi unscrolled and scrolled by 10 pixels, and at 192 dpi.
  struct Shot {
    int dpi, b;
    const char* title;
  };
  const Shot shots[] = {{96, 0, "Options"}, {96, -10, "Options (scrolled)"}, {192, 0, "Options"}};
  gfx::Bitmap page(240 + 240 + 480 + 24, 148, gfx::Rgb(60, 60, 60));
  gfx::DeviceContext dc(&page);
  int x = 4;
  for (const Shot& s : shots) {
    const int w = 240 * s.dpi / 96;
    gfx::Bitmap screen(w, 70 * s.dpi / 96, gfx::kWhite);
    gfx::DeviceContext sdc(&screen);
    devicesupport::DrawTitleStrip(sdc, s.title, 23, s.b, {{s.dpi, s.dpi}, w, gfx::kWhite});
    dc.BitBlt(x, 4, w, screen.height(), screen, 0, 0);
    x += w + 8;
  }
  return page;
}

}  // namespace gallery
