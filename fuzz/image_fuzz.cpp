// Picture files (GIF, PNG, BMP) as the skin and resources arrive: a damaged or hostile file is
// refused with the decoder's reason, never read out of bounds; a decoded picture has a size in
// range, survives a PNG round trip pixel for pixel, and yields the pop-up's shape.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto picture = gfx::DecodeImage(bytes);
  auto icon = gfx::DecodeIcon(bytes);
  FUZZ_CHECK(picture.ok() == icon.ok());
  if (!picture.ok()) {
    FUZZ_CHECK(picture.code() == platform::ErrorCode::kInvalidArgument);
    return 0;
  }
  FUZZ_CHECK(picture->width() > 0 && picture->height() > 0);
  FUZZ_CHECK(picture->width() <= gfx::kMaxPictureSide && picture->height() <= gfx::kMaxPictureSide);
  FUZZ_CHECK(icon->image == *picture);

  // The round trip for pictures of a skin's size; larger ones would only slow the search.
  if (picture->width() * picture->height() <= 640 * 480) {
    auto again = gfx::DecodeImage(gfx::EncodePng(*picture));
    FUZZ_CHECK(again.ok() && *again == *picture);
    auto icon_again = gfx::DecodeIcon(gfx::EncodePng(*icon));
    FUZZ_CHECK(icon_again.ok() && icon_again->mask == icon->mask);
  }

  // The skin's colour key is in its first column (1 px at 96 dpi, 2 at 192).
  (void)gfx::RegionFromColorKey(*picture, picture->GetPixel(0, 0), 1, 2, 1);
  return 0;
}
