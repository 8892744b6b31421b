// How the Today screen looks, drawn alike by the screen in devicehost (its background, the
// built-in lines, the date strip) and by an item host in todayhost (the background behind its
// plug-in, which asks for it with TODAYM_DRAWWATERMARK).
#pragma once

#include <functional>
#include <string>

#include "platform/core/window_system.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/scale.h"

namespace devicehost {

inline constexpr gfx::ColorRef kTodayTextColour = gfx::Rgb(16, 16, 16);
inline constexpr gfx::ColorRef kTodayHighlight = gfx::Rgb(49, 106, 197);
inline constexpr gfx::ColorRef kTodayHighlightText = gfx::kWhite;

// The answer to TODAYM_GETCOLOR.
gfx::ColorRef TodayColour(uint64_t which);

// The screen's background: a light sky blending from white into pale blue down the screen,
// with a soft band of colour across its lower part. `rect` is in the drawn window's client
// coordinates, `top` is that window's top within the screen and `screen_height` the height of
// the whole screen, so that the picture runs on unbroken behind every item.
void DrawTodayBackground(gfx::DeviceContext& dc, const platform::Rect& rect, int top,
                         int screen_height);

// A built-in line: its mark, its text and the rule under it, highlighted when selected.
void DrawTodayLine(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const platform::Rect& client,
                   const std::string& text, bool selected);

// Paints `hwnd` between BeginPaint and EndPaint with `draw` (nothing when it has no surface).
void PaintTodayWindow(platform::WindowSystem& ws, platform::Hwnd hwnd,
                      const std::function<void(gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                               const platform::Rect& client)>& draw);

}  // namespace devicehost
