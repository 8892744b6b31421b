// Picture files: GIF, PNG and BMP decoded into 24-bit pictures, PNG written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

namespace gfx {

// Decodes the first picture of a GIF, PNG or BMP file held in memory. Transparency is dropped:
// each pixel keeps its own colour. InvalidArgument (with the decoder's reason) for anything
// else or a damaged file.
platform::Result<Bitmap> DecodeImage(std::span<const uint8_t> bytes);
// Reads and decodes a file; NotFound / IoError when it cannot be read.
platform::Result<Bitmap> LoadImageFile(const std::string& path);
// Decodes with the transparency kept as an icon mask (alpha of 128 and more is opaque).
platform::Result<Icon> DecodeIcon(std::span<const uint8_t> bytes);

// PNG bytes of a picture (24-bit), or of an icon (32-bit with the mask as alpha).
std::vector<uint8_t> EncodePng(const Bitmap& bitmap);
std::vector<uint8_t> EncodePng(const Icon& icon);
// Writes the PNG to `path` through a temporary file, so a reader never sees half of it.
platform::Status WritePng(const Bitmap& bitmap, const std::string& path);
platform::Status WritePng(const Icon& icon, const std::string& path);

// Nearest-pixel resampling to a new size (icons and bitmaps loaded at a requested size).
Bitmap Resize(const Bitmap& bitmap, int width, int height);
Icon Resize(const Icon& icon, int width, int height);

}  // namespace gfx
