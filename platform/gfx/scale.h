// Lengths given for 96 dots per inch turned into device pixels for the screen's logical dpi.
#pragma once

namespace gfx {

// (dpi * n + 48) / 96 in integer arithmetic; a negative n is scaled by its magnitude and keeps
// its sign.
constexpr int ScaleLength(int n, int dpi) {
  return n >= 0 ? (dpi * n + 48) / 96 : -((dpi * -n + 48) / 96);
}

// The screen's logical dpi, read once per process by the program and passed down.
struct Dpi {
  int x = 96;
  int y = 96;
  constexpr int ScaleX(int n) const { return ScaleLength(n, x); }
  constexpr int ScaleY(int n) const { return ScaleLength(n, y); }
};

}  // namespace gfx
