// gfx-gallery OUTDIR: draws a sample of every drawing primitive, every font the system uses and
// every resource picture into PNG files in OUTDIR, to be looked at.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "tools/gfx-gallery/sheets.h"

// Exits with 2 on a wrong argument count, with 1 if any page could not be written, and with 0
// otherwise. A failed page does not stop the later ones.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gfx-gallery OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  // The result is ignored, so an OUTDIR that already exists is no obstacle.
  mkdir(out.c_str(), 0755);
  // Each name becomes OUTDIR/name.png. The lambdas bind the argument that each sheet function
  // needs.
  const std::vector<std::pair<const char*, std::function<gfx::Bitmap()>>> pages = {
      {"primitives", gallery::PrimitivesSheet},
      {"fonts", gallery::FontsSheet},
      {"resources-service", [] { return gallery::ResourcesSheet("service"); }},
      {"resources-app", [] { return gallery::ResourcesSheet("app"); }},
      {"resources-today", [] { return gallery::ResourcesSheet("today"); }},
      {"popup-96dpi", [] { return gallery::PopupSheet(96); }},
      {"popup-192dpi", [] { return gallery::PopupSheet(192); }},
      {"today", gallery::TodaySheet},
      {"iconbars", gallery::IconBarsSheet},
      {"title-strip", gallery::TitleStripSheet},
  };
  int failures = 0;
  for (const auto& [name, draw] : pages) {
    const std::string path = out + "/" + name + ".png";
    platform::Status s = gfx::WritePng(draw(), path);
    if (!s.ok()) {
      std::fprintf(stderr, "gfx-gallery: %s\n", s.ToString().c_str());
      ++failures;
    } else {
      // Written paths go to stdout and errors to stderr, so the list of produced files can be
      // captured separately.
      std::printf("%s\n", path.c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}
