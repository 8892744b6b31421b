// The look shared by the main application's and the Today options' dialogs: the dialog fonts,
// which font and height each control gets, and the page title strip.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"

namespace devicesupport {

// The two dialog fonts: "Tahoma" with a cell of ScaleY(13) pixels, weights 400 and 700.
// Created at the first use and kept until Release (the owning module's unload); any thread.
class DialogFonts {
 public:
  explicit DialogFonts(gfx::Dpi dpi) : dpi_(dpi) {}
  DialogFonts(const DialogFonts&) = delete;
  DialogFonts& operator=(const DialogFonts&) = delete;

  // Null only when no font at all can be opened on this machine.
  std::shared_ptr<const gfx::Font> Normal();
  std::shared_ptr<const gfx::Font> Bold();
  void Release();

 private:
  gfx::Dpi dpi_;
  std::shared_ptr<const gfx::Font> normal_, bold_;
};

// Class names and styles the styling looks at (the platform's values).
inline constexpr uint32_t kButtonTypeMask = 0x0000000F;  // 0 = push button
inline constexpr uint32_t kGroupStyle = 0x00020000;      // WS_GROUP

enum class ControlFont { kNone, kNormal, kBold };

// What the font set-up does to one child control of a dialog.
struct ControlStyling {
  ControlFont font = ControlFont::kNormal;
  int height_limit = 0;        // 0: height left alone; else adjusted with AdjustedHeight
  bool even_top_edge = false;  // moved up one pixel when its top (screen) is odd
};

// By the exact (case-sensitive) class name: "Button" with a type other than push button gets
// the normal font and an even top edge, a push button the bold font; "static" with the group
// style the normal font, without it the bold one; "msctls_updown32" no font and height 20;
// anything else the normal font, "combobox" height 19 and "Edit" height 20.
ControlStyling StylingFor(std::string_view class_name, uint32_t style);

// A control taller than `limit` pixels (the unscaled number) becomes ScaleY(limit) high; one of
// `limit` or less keeps its height. So the adjustment can make a control taller at high dpi.
int AdjustedHeight(int height, int limit, const gfx::Dpi& dpi);
// The top edge (screen coordinates) of a control that wants an even one.
inline int EvenTop(int screen_top) { return (screen_top & 1) ? screen_top - 1 : screen_top; }

// What the title strip needs of the screen.
struct ScreenInfo {
  gfx::Dpi dpi;
  int width = 240;                            // pixels
  gfx::ColorRef window_colour = gfx::kWhite;  // the system's window colour
};

// Draws the page title strip of height `h` (96-dpi units) at the vertical offset `b` pixels
// (0, or minus the scroll position) into `target`: the title in bold Tahoma, dark blue, single
// line, vertically centred from ScaleX(8), on the window colour, and a black separator line
// ScaleY(1) thick below it. Nothing is drawn once the strip is scrolled out of view.
void DrawTitleStrip(gfx::DeviceContext& target, std::string_view title, int h, int b,
                    const ScreenInfo& screen);

}  // namespace devicesupport
