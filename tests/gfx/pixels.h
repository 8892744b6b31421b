// Pictures as text for pixel tests: '#' for the ink colour, '.' for anything else.
#pragma once

#include <string>

#include "platform/gfx/bitmap.h"

namespace gfx::testing {

inline std::string Ascii(const Bitmap& b, ColorRef ink) {
  std::string s;
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) s += b.GetPixel(x, y) == ink ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Rows joined with newlines, so expectations read like the picture.
template <typename... Rows>
std::string Picture(Rows... rows) {
  return ((std::string(rows) + "\n") + ...);
}

}  // namespace gfx::testing
