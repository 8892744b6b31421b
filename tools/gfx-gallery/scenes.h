// Representative paints: a pop-up statistics window and a Today item as the deliverables draw
// them, used by the gallery (to look at) and by the drawing benchmarks (to time).
#pragma once

#include <memory>

#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"
#include "service/popup_drawing.h"

namespace scenes {

// Everything a scene loads once (fonts, skin, icons), as the programs do at start.
class SceneAssets {
 public:
  static std::unique_ptr<SceneAssets> Load(gfx::Dpi dpi);
  gfx::Dpi dpi;
  service::PopupSkin popup;
  std::shared_ptr<const gfx::Font> tahoma13, tahoma11, tahoma13_bold, item_font, small_font;
  gfx::Icon brightness, own, battery, connected, disconnected;
};

// The pop-up over the whole width of a screen of `screen_width` pixels: the skin stretched,
// the button, five lines, the chart, day letters, the brightness markers, the battery gauge.
void PaintPopup(gfx::DeviceContext& dc, const SceneAssets& a, int screen_width);
// A Today item with the traffic line and the second row of elements, on a watermark.
void PaintToday(gfx::DeviceContext& dc, const SceneAssets& a, int width);
// The taskbar icon's three bars at the scene's dpi: speed arrow, ramp, battery, the cross.
void PaintIconBars(gfx::DeviceContext& dc, const SceneAssets& a, bool connected);

}  // namespace scenes
