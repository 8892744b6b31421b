/*
 * Draws a program's small icon instead of reading one from a file. It first checks that the host
 * file exists, then picks a picture by the phone path's file name. The picture is drawn onto a
 * size-by-size bitmap filled beforehand with a key colour, and the mask is built from the pixels
 * that still hold that colour.
 */
#include "devicehost/shell_file_icons.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/core/text.h"
#include "platform/gfx/bitmap.h"

namespace devicehost {

namespace {

// A disc of radius r (in 16ths of the icon) around (cx, cy) as a polygon.
std::vector<gfx::Point> Disc(int size, double cx, double cy, double r) {
  std::vector<gfx::Point> points;
  // Produces 32 points, each scaled from 16ths to pixels and rounded. For size 32, centre 8 and
  // radius 7, angle 0 lands at x 30 and y 16.
  for (int i = 0; i < 32; ++i) {
    double a = i * 2 * M_PI / 32;
    points.push_back({static_cast<int>(std::lround((cx + r * std::cos(a)) * size / 16)),
                      static_cast<int>(std::lround((cy + r * std::sin(a)) * size / 16))});
  }
  return points;
}

}  // namespace

std::optional<gfx::Icon> ProgramIcon(std::string_view phone_path, std::string_view host_file,
                                     int size) {
  std::error_code ec;
  // The error_code form makes a failed check return false instead of throwing. An empty or missing
  // host file gives no icon.
  if (host_file.empty() || !std::filesystem::is_regular_file(std::string(host_file), ec)) {
    return std::nullopt;
  }
  // With no backslash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
  // used as the name.
  std::string_view file = phone_path.substr(phone_path.find_last_of('\\') + 1);
  constexpr gfx::ColorRef kKey = gfx::Rgb(255, 0, 255);
  gfx::Bitmap image(size, size, kKey);
  gfx::DeviceContext dc(&image);
  // Converts 16ths of the icon to pixels: identity at size 16, and u(15) is 30 at size 32.
  auto u = [size](double v) { return static_cast<int>(std::lround(v * size / 16)); };
  // File names are compared without regard to case.
  if (platform::EqualsIgnoreCase(file, "iexplore.exe")) {
    // A blue globe with its meridian and equator.
    dc.SelectPen(gfx::Pen::Solid(gfx::Rgb(20, 70, 150)));
    dc.SelectBrush(gfx::Brush::Solid(gfx::Rgb(80, 160, 235)));
    dc.Polygon(Disc(size, 8, 8, 7));
    dc.SelectBrush(gfx::Brush::Null());
    dc.Polygon(Disc(size, 8, 8, 3.5));
    dc.MoveTo(u(1), u(8));
    dc.LineTo(u(15), u(8));
    dc.MoveTo(u(8), u(1));
    dc.LineTo(u(8), u(15));
  } else if (platform::EqualsIgnoreCase(file, "tmail.exe")) {
    // An envelope.
    dc.SelectPen(gfx::Pen::Solid(gfx::Rgb(60, 80, 120)));
    dc.SelectBrush(gfx::Brush::Solid(gfx::Rgb(255, 250, 230)));
    dc.Rectangle({u(1), u(3), u(15), u(13)});
    const gfx::Point flap[] = {{u(1), u(3)}, {u(8), u(9)}, {u(15), u(3)}};
    dc.Polyline(flap);
  } else {
    // A program window: title bar and body.
    dc.SelectPen(gfx::Pen::Solid(gfx::Rgb(40, 60, 100)));
    dc.SelectBrush(gfx::Brush::Solid(gfx::kWhite));
    dc.Rectangle({u(1), u(2), u(15), u(14)});
    dc.FillRect({u(2), u(3), u(14), u(6)}, gfx::Rgb(40, 90, 180));
  }
  // The mask starts at 1 for every pixel and is cleared to 0 wherever the drawing left the key
  // colour.
  gfx::Icon icon{image, std::vector<uint8_t>(static_cast<size_t>(size) * size, 1)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (dc.GetPixel(x, y) == kKey) icon.mask[static_cast<size_t>(y) * size + x] = 0;
    }
  }
  return icon;
}

}  // namespace devicehost
