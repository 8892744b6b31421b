/*
 * Pixel storage and DIB conversion for gfx::Bitmap. A bitmap either owns its pixels in `owned_` or
 * wraps outside memory; in both cases every access goes through `data_` and `stride_`. Copies
 * always own their pixels with a tight stride, and moves hand the buffer over. ToDib24 and
 * FromDib24 swap red and blue and, when asked, flip the row order.
 */
#include "platform/gfx/bitmap.h"

#include <cstring>
#include <string>
#include <utility>

namespace gfx {

// Negative sizes become 0. The stride is exactly 3 * width with no padding.
Bitmap::Bitmap(int width, int height, ColorRef fill)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), stride_(width_ * 3) {
  owned_.resize(static_cast<size_t>(stride_) * height_);
  data_ = owned_.data();
  Fill(bounds(), fill);
}

// Leaves `owned_` empty and does not check its arguments, so `data_` points into the caller's
// memory.
Bitmap Bitmap::Wrap(uint8_t* pixels, int width, int height, int stride) {
  Bitmap b;
  b.width_ = width;
  b.height_ = height;
  b.stride_ = stride;
  b.data_ = pixels;
  return b;
}

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_), height_(other.height_), stride_(other.width_ * 3) {
  owned_.resize(static_cast<size_t>(stride_) * height_);
  data_ = owned_.data();
  for (int y = 0; y < height_; ++y) std::memcpy(row(y), other.row(y), stride_);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  // Builds an owning copy and moves it in, so `owned_` and `data_` are set together.
  if (this != &other) *this = Bitmap(other);
  return *this;
}

// The members start at their defaults, so the move assignment below never sees a self-move.
Bitmap::Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  stride_ = std::exchange(other.stride_, 0);
  // Moving the vector keeps its buffer, so the `data_` taken from `other` still points into
  // `owned_`.
  owned_ = std::move(other.owned_);
  data_ = std::exchange(other.data_, nullptr);
  // The moved-from vector is cleared so that `other` is left empty.
  other.owned_.clear();
  return *this;
}

ColorRef Bitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
  const uint8_t* p = row(y) + x * 3;
  return Rgb(p[0], p[1], p[2]);
}

void Bitmap::SetPixel(int x, int y, ColorRef c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = row(y) + x * 3;
  p[0] = RedOf(c);
  p[1] = GreenOf(c);
  p[2] = BlueOf(c);
}

void Bitmap::Fill(Rect r, ColorRef c) {
  r = r.Intersect(bounds());
  if (r.empty()) return;
  const uint8_t rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  const int n = r.width();
  uint8_t* first = row(r.top) + r.left * 3;
  // In a grey colour all three bytes are equal, so each row is one memset; for example Rgb(10, 10,
  // 10) sets every byte to 10.
  if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
    for (int y = r.top; y < r.bottom; ++y) std::memset(row(y) + r.left * 3, rgb[0], n * 3);
    return;
  }
  // Builds the first row pixel by pixel, then copies that row into each row below it.
  for (int i = 0; i < n; ++i) std::memcpy(first + i * 3, rgb, 3);
  for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(row(y) + r.left * 3, first, n * 3);
}

bool Bitmap::operator==(const Bitmap& o) const {
  if (width_ != o.width_ || height_ != o.height_) return false;
  for (int y = 0; y < height_; ++y) {
    // Only 3 * width bytes per row are compared, so stride padding and ownership do not affect
    // equality.
    if (std::memcmp(row(y), o.row(y), static_cast<size_t>(width_) * 3) != 0) return false;
  }
  return true;
}

Dib24 ToDib24(const Bitmap& bitmap, int stride, bool bottom_up) {
  Dib24 dib;
  dib.width = bitmap.width();
  dib.height = bitmap.height();
  // A stride of 0 or less becomes DibStride; for example a width of 5 gives (15 + 3) & ~3 = 16
  // bytes.
  dib.stride = stride > 0 ? stride : DibStride(dib.width);
  dib.bottom_up = bottom_up;
  // Zero-filling the whole buffer leaves every row's padding bytes at 0.
  dib.bits.assign(static_cast<size_t>(dib.stride) * dib.height, 0);
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* src = bitmap.row(y);
    uint8_t* dst =
        dib.bits.data() + static_cast<size_t>(bottom_up ? dib.height - 1 - y : y) * dib.stride;
    for (int x = 0; x < dib.width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  return dib;
}

platform::Result<Bitmap> FromDib24(std::span<const uint8_t> bits, int width, int height, int stride,
                                   bool bottom_up) {
  // The sizes are checked before anything is allocated. Because width is at most kMaxPictureSide,
  // width * 3 cannot overflow an int.
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return platform::Status::InvalidArgument("DIB size " + std::to_string(width) + "x" +
                                             std::to_string(height) +
                                             " is not positive or too large");
  }
  if (stride < width * 3) return platform::Status::InvalidArgument("DIB row length too short");
  // The product is computed in size_t, so a large stride times height does not wrap.
  if (bits.size() < static_cast<size_t>(stride) * height) {
    return platform::Status::InvalidArgument("DIB holds fewer bytes than its rows need");
  }
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits.data() + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
    uint8_t* dst = b.row(y);
    for (int x = 0; x < width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  return b;
}

}  // namespace gfx
