// The gallery's pages, each a picture written as OUTDIR/<name>.png.
#pragma once

#include <string>

#include "platform/gfx/bitmap.h"

namespace gallery {

gfx::Bitmap PrimitivesSheet();
gfx::Bitmap FontsSheet();
gfx::Bitmap ResourcesSheet(const std::string& deliverable);
gfx::Bitmap PopupSheet(int dpi);
gfx::Bitmap TodaySheet();
gfx::Bitmap IconBarsSheet();
gfx::Bitmap TitleStripSheet();

// Each pixel as a `zoom` x `zoom` block, to look at small pictures.
gfx::Bitmap Zoom(const gfx::Bitmap& b, int zoom);

}  // namespace gallery
