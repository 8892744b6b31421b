// A window's update region, kept as one rectangle in client coordinates, and whether its
// background is to be erased at the next paint; the real window system and the test fake keep it
// the same way.
#pragma once

#include "platform/core/window_system.h"

namespace platform {

struct UpdateRegion {
  Rect rect;  // empty: nothing to paint
  bool erase = false;

  bool empty() const { return rect.empty(); }
  // Adds `r` (the whole client area when null), clipped to a client area of width x height.
  void Invalidate(const Rect* r, int width, int height, bool erase_background) {
    Rect all{0, 0, width, height};
    Rect part = r != nullptr ? IntersectRect(*r, all) : all;
    if (part.empty()) return;
    rect = UnionRect(rect, part);
    erase = erase || erase_background;
  }
  // Validating part of the region validates it only when the part covers it.
  void Validate(const Rect* r) {
    if (r == nullptr || IntersectRect(*r, rect) == rect) Clear();
  }
  void Clear() {
    rect = Rect{};
    erase = false;
  }
  // What a paint covers: the region, or the whole client area when nothing is invalid.
  Rect PaintArea(int width, int height) const {
    return rect.empty() ? Rect{0, 0, width, height} : rect;
  }
};

}  // namespace platform
