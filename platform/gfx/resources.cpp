/*
 * Loads bitmaps and icons by id from a table of PNG-encoded entries, which may hold one id in
 * several sizes. Pick chooses the entry and the image code decodes it. A picture whose decoded
 * size differs from the request is resampled to that size.
 */
#include "platform/gfx/resources.h"

#include <string>

#include "platform/gfx/image.h"

namespace gfx {
namespace {

// Among entries of this id and kind, prefers an exact size, then the smallest in area that covers
// w by h, then the largest; it returns null only when none match. For 32x32, with 16x16, 48x48 and
// 64x64 present, 48x48 is chosen.
const ResourceImage* Pick(ResourceTable table, ResourceKind kind, int id, int w, int h) {
  const ResourceImage* exact = nullptr;
  const ResourceImage* larger = nullptr;
  const ResourceImage* largest = nullptr;
  for (const ResourceImage& r : table) {
    if (r.id != id || r.kind != kind) continue;
    if (r.width == w && r.height == h) exact = &r;
    if (r.width >= w && r.height >= h &&
        (larger == nullptr || r.width * r.height < larger->width * larger->height)) {
      larger = &r;
    }
    if (largest == nullptr || r.width * r.height > largest->width * largest->height) largest = &r;
  }
  return exact ? exact : larger ? larger : largest;
}

platform::Status Missing(const char* what, int id) {
  return platform::Status::NotFound(std::string(what) + " resource " + std::to_string(id) +
                                    " does not exist");
}

}  // namespace

platform::Result<Bitmap> LoadBitmapResource(ResourceTable table, int id) {
  // With a 1 by 1 request every entry with a positive size counts as larger, so the smallest entry
  // of the id is decoded.
  const ResourceImage* r = Pick(table, ResourceKind::kBitmap, id, 1, 1);
  if (r == nullptr) return Missing("bitmap", id);
  return DecodeImage(r->png);
}

platform::Result<Bitmap> LoadBitmapResource(ResourceTable table, int id, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return platform::Status::InvalidArgument("bitmap size out of range");
  }
  const ResourceImage* r = Pick(table, ResourceKind::kBitmap, id, width, height);
  if (r == nullptr) return Missing("bitmap", id);
  auto b = DecodeImage(r->png);
  // A decode failure is passed on unchanged, and a picture already at the requested size is
  // returned without resampling.
  if (!b.ok() || (b->width() == width && b->height() == height)) return b;
  return Resize(*b, width, height);
}

platform::Result<Icon> LoadIconResource(ResourceTable table, int id, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return platform::Status::InvalidArgument("icon size out of range");
  }
  const ResourceImage* r = Pick(table, ResourceKind::kIcon, id, width, height);
  if (r == nullptr) return Missing("icon", id);
  auto icon = DecodeIcon(r->png);
  if (!icon.ok() || (icon->width() == width && icon->height() == height)) return icon;
  return Resize(*icon, width, height);
}

}  // namespace gfx
