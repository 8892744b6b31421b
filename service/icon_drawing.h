// The taskbar icon's picture: three bars side by side, each with the pictogram of what it
// measures above a stack of up to five strokes, and a cross over the first two while the
// packet-data connection is down. Drawn onto a picture whose background is already there.
#pragma once

#include <array>

#include "common/icon_bar_settings.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"

namespace service {

using IconBars = std::array<common::IconBarSettings, common::kIconBarCount>;
using IconLevels = std::array<int, common::kIconBarCount>;

// What the icon shows.
struct IconView {
  IconBars bars = {common::DefaultIconBar(0), common::DefaultIconBar(1), common::DefaultIconBar(2)};
  IconLevels levels = {0, 0, common::kMaxBarLevel};
  bool connected = false;
  bool operator==(const IconView&) const = default;
};

// Draws the pictograms, the cross (when not connected) and the strokes at (0, 0) of `dc`.
// The pictograms keep their 96 dpi pixels; the cross and the strokes scale with the dpi.
void DrawIconBars(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const IconView& view);

}  // namespace service
