// What the shell's screens draw alike: the taskbar, the desktop, the boxes and the Today
// screen's date strip.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/window_system.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/scale.h"

namespace devicehost {

// The shell's text face at this pixel height (null when no font is found).
std::shared_ptr<const gfx::Font> ShellFont(int height, bool bold);

// A vertical blend from `top` to `bottom` colours, as the shell draws its bars.
void Gradient(gfx::DeviceContext& dc, gfx::Rect r, gfx::ColorRef top, gfx::ColorRef bottom);

// The desktop's date banner in `area`, with `date` (the Today screen's date strip over it
// draws the same).
void DrawDateBanner(gfx::DeviceContext& dc, const gfx::Dpi& dpi, gfx::Rect area,
                    const std::string& date);

// Paints `hwnd` between BeginPaint and EndPaint: `draw` gets a device context on the window's
// surface, the screen's dpi and the paint (nothing is drawn when the window has no surface).
void PaintWindow(platform::WindowSystem& ws, platform::Hwnd hwnd,
                 const std::function<void(gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                          const platform::PaintStruct& ps)>& draw);

// The Today screen's date line: "Saturday, December 12, 2026".
std::string TodayDateText(const platform::LocalTime& t);

}  // namespace devicehost
