// A 24-bit picture: rows top-down in memory, three bytes per pixel in the order red, green, blue.
// It either owns its pixels or draws into memory owned by someone else (a window surface).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/result.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace gfx {

class Bitmap {
 public:
  Bitmap() = default;
  // An owned picture, every pixel `fill`.
  Bitmap(int width, int height, ColorRef fill = kBlack);
  // Draws into `pixels` (at least stride * height bytes), which must outlive the bitmap and every
  // copy of it. `stride` is the distance between rows in bytes, at least 3 * width.
  static Bitmap Wrap(uint8_t* pixels, int width, int height, int stride);

  Bitmap(const Bitmap& other);  // a copy always owns its pixels
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;  // leaves `other` empty
  Bitmap& operator=(Bitmap&& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  Rect bounds() const { return {0, 0, width_, height_}; }

  uint8_t* row(int y) { return data_ + static_cast<size_t>(y) * stride_; }
  const uint8_t* row(int y) const { return data_ + static_cast<size_t>(y) * stride_; }

  // Outside the picture: Get answers black, Set does nothing.
  ColorRef GetPixel(int x, int y) const;
  void SetPixel(int x, int y, ColorRef c);
  // Clipped to the picture.
  void Fill(Rect r, ColorRef c);

  bool operator==(const Bitmap& o) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> owned_;
  uint8_t* data_ = nullptr;
};

// The largest side of a picture the raster accepts from outside (files, DIBs, requested sizes);
// larger ones are refused rather than allocated.
inline constexpr int kMaxPictureSide = 16384;

// Row length in bytes of a 24-bit device-independent bitmap: 3 * width rounded up to 4 bytes.
inline int DibStride(int width) { return (width * 3 + 3) & ~3; }

// A 24-bit device-independent bitmap: bytes blue, green, red; rows bottom-up unless told.
struct Dib24 {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  bool bottom_up = true;
  std::vector<uint8_t> bits;
};

// Exports a picture as a DIB with the given row length (DibStride(width) when 0).
Dib24 ToDib24(const Bitmap& bitmap, int stride = 0, bool bottom_up = true);
// Imports DIB bits. InvalidArgument when sizes are not positive or above kMaxPictureSide, the
// stride is too short or the buffer holds fewer than stride * height bytes.
platform::Result<Bitmap> FromDib24(std::span<const uint8_t> bits, int width, int height, int stride,
                                   bool bottom_up = true);

}  // namespace gfx
