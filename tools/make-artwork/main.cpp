// make-artwork RESOURCES_DIR: draws every icon and bitmap of the deliverables into
// RESOURCES_DIR/<deliverable>/ as PNG files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/gfx/image.h"
#include "tools/make-artwork/art.h"

namespace artwork {

// The pixel size is part of the name, so one id can have several sizes; id 128 on a 16 x 16 canvas
// becomes dir/icon_128_16x16.png.
bool SaveIcon(const std::string& dir, int id, const ArtCanvas& art) {
  const std::string path = dir + "/icon_" + std::to_string(id) + "_" +
                           std::to_string(art.pixel_width()) + "x" +
                           std::to_string(art.pixel_height()) + ".png";
  platform::Status s = gfx::WritePng(art.ToIcon(), path);
  if (!s.ok()) std::fprintf(stderr, "make-artwork: %s\n", s.ToString().c_str());
  return s.ok();
}

bool SaveBitmap(const std::string& dir, int id, const gfx::Bitmap& bitmap) {
  const std::string path = dir + "/bitmap_" + std::to_string(id) + "_" +
                           std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height()) +
                           ".png";
  platform::Status s = gfx::WritePng(bitmap, path);
  if (!s.ok()) std::fprintf(stderr, "make-artwork: %s\n", s.ToString().c_str());
  return s.ok();
}

// Flattens the canvas onto the matte, then writes it under the bitmap_ name.
bool SaveBitmap(const std::string& dir, int id, const ArtCanvas& art, gfx::ColorRef matte) {
  return SaveBitmap(dir, id, art.ToBitmap(matte));
}

// The mark is designed on a 16-unit grid and scaled by k = s / 16. With s = 32, k = 2 and the tile
// spans 1..31. The three white bars start at x = 3, 7 and 11, are 3 wide, and rise to tops at 9, 6
// and 3 above a common base of 13. A green rising line is drawn over them.
void DrawProductMark(ArtCanvas& art, double s) {
  const double k = s / 16.0;
  art.RoundBoxV(0.5 * k, 0.5 * k, 15.5 * k, 15.5 * k, 3 * k, C(70, 150, 225), C(20, 80, 150));
  const double bars[3][2] = {{3, 9}, {7, 6}, {11, 3}};
  for (const auto& b : bars) art.Box(b[0] * k, b[1] * k, (b[0] + 3) * k, 13 * k, C(255, 255, 255));
  art.Segment({2.5 * k, 7.5 * k}, {12.5 * k, 2 * k}, 1.3 * k, C(140, 230, 90));
}

}  // namespace artwork

int main(int argc, char** argv) {
  // The exit code is 2 for wrong usage, 1 if any picture failed to write, and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-artwork RESOURCES_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  std::error_code ec;
  // The error_code overload keeps a failure from throwing. A folder that could not be made shows
  // up later as a failed PNG write.
  for (const char* d : {"/service", "/app", "/today"})
    std::filesystem::create_directories(root + d, ec);
  bool ok = artwork::DrawServiceArt(root + "/service");
  // Each deliverable is drawn even if an earlier one failed.
  ok = artwork::DrawAppArt(root + "/app") && ok;
  ok = artwork::DrawTodayArt(root + "/today") && ok;
  return ok ? 0 : 1;
}
