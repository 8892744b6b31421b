// The pictures of each deliverable; each writer puts its PNG files into the folder it is given.
#pragma once

#include <string>

#include "tools/make-artwork/art_canvas.h"

namespace artwork {

// Writes icon_<id>_<w>x<h>.png / bitmap_<id>_<w>x<h>.png; false after printing an error.
bool SaveIcon(const std::string& dir, int id, const ArtCanvas& art);
bool SaveBitmap(const std::string& dir, int id, const ArtCanvas& art, gfx::ColorRef matte);
bool SaveBitmap(const std::string& dir, int id, const gfx::Bitmap& bitmap);

bool DrawServiceArt(const std::string& dir);
bool DrawAppArt(const std::string& dir);
bool DrawTodayArt(const std::string& dir);

// The product's own mark (a rising bar chart on a blue tile), shared by the programs' icons.
void DrawProductMark(ArtCanvas& art, double size);

}  // namespace artwork
