// Pictures compiled into a program, looked up by id. An id may come in several sizes (drawn for
// 96 and 192 dpi); loading at a requested size picks the best and resamples it when needed.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/result.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

namespace gfx {

enum class ResourceKind { kIcon, kBitmap };

struct ResourceImage {
  int id = 0;
  ResourceKind kind = ResourceKind::kBitmap;
  int width = 0;
  int height = 0;
  std::span<const uint8_t> png;
};

using ResourceTable = std::span<const ResourceImage>;

// A bitmap at its own (smallest) size. NotFound for an unknown id.
platform::Result<Bitmap> LoadBitmapResource(ResourceTable table, int id);
// A bitmap or an icon at a requested size: the variant of exactly that size, else the smallest
// one at least as large, else the largest, resampled. NotFound for an unknown id,
// InvalidArgument for a size that is not positive.
platform::Result<Bitmap> LoadBitmapResource(ResourceTable table, int id, int width, int height);
platform::Result<Icon> LoadIconResource(ResourceTable table, int id, int width, int height);

}  // namespace gfx
