/*
 * Draws the Today screen's pieces with the colours the header fixes. TodayColour answers plug-ins'
 * colour queries, and DrawTodayBackground paints a gradient row by row in screen coordinates so
 * that separate windows line up. DrawTodayLine paints one built-in line, and PaintTodayWindow
 * wraps a drawing callback in PaintWindow with the client rectangle.
 */
#include "devicehost/today_drawing.h"

#include <algorithm>
#include <cstdlib>

#include "devicehost/shell_drawing.h"
#include "platform/ui/today_plugin.h"

namespace devicehost {

gfx::ColorRef TodayColour(uint64_t which) {
  if (which == ui::TODAYCOLOR_HIGHLIGHT) return kTodayHighlight;
  if (which == ui::TODAYCOLOR_HIGHLIGHTEDTEXT) return kTodayHighlightText;
  return kTodayTextColour;
}

void DrawTodayBackground(gfx::DeviceContext& dc, const platform::Rect& rect, int top,
                         int screen_height) {
  // max keeps a zero or negative height from causing a division by zero.
  int total = std::max(1, screen_height);
  for (int y = rect.top; y < rect.bottom; ++y) {
    int sy = y + top;
    int t = std::clamp(sy * 255 / total, 0, 255);
    // For a 320-pixel screen, row 0 has t 0 and no band, so it is white. The band spans rows
    // within 40 of row 240, and row 240 gets t 191 and band 12, giving red 255-13-12=230, green
    // 255-7-6=242 and blue 255.
    int band = std::abs(sy - total * 3 / 4) < total / 8
                   ? 12 - std::abs(sy - total * 3 / 4) * 12 / (total / 8 + 1)
                   : 0;
    dc.FillRect(
        gfx::Rect{rect.left, y, rect.right, y + 1},
        gfx::Rgb(static_cast<uint8_t>(255 - t * 18 / 255 - band),
                 static_cast<uint8_t>(255 - t * 10 / 255 - band / 2), static_cast<uint8_t>(255)));
  }
}

void DrawTodayLine(gfx::DeviceContext& dc, const gfx::Dpi& dpi, const platform::Rect& client,
                   const std::string& text, bool selected) {
  int h = client.height();
  if (selected) {
    dc.FillRect(gfx::Rect{dpi.ScaleX(2), dpi.ScaleY(1), client.width() - dpi.ScaleX(2),
                          h - dpi.ScaleY(3)},
                kTodayHighlight);
  }
  dc.FillRect(gfx::Rect{dpi.ScaleX(8), dpi.ScaleY(4), dpi.ScaleX(16), dpi.ScaleY(12)},
              gfx::Rgb(96, 140, 210));
  dc.SetBkMode(gfx::BkMode::kTransparent);
  dc.SetTextColor(selected ? kTodayHighlightText : kTodayTextColour);
  if (auto font = ShellFont(dpi.ScaleY(11), false)) dc.SelectFont(font);
  // The text area is only the top 16 scaled pixels beside the mark, centred vertically there.
  dc.DrawText(text, gfx::Rect{dpi.ScaleX(24), 0, client.width(), dpi.ScaleY(16)},
              gfx::kDtLeft | gfx::kDtVCenter | gfx::kDtSingleLine | gfx::kDtNoPrefix);
  dc.FillRect(gfx::Rect{dpi.ScaleX(4), h - dpi.ScaleY(3), client.width() - dpi.ScaleX(4),
                        h - dpi.ScaleY(2)},
              gfx::Rgb(220, 226, 236));
}

void PaintTodayWindow(platform::WindowSystem& ws, platform::Hwnd hwnd,
                      const std::function<void(gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                                               const platform::Rect& client)>& draw) {
  const platform::Rect client = ws.GetClientRect(hwnd);
  PaintWindow(ws, hwnd, [&](gfx::DeviceContext& dc, const gfx::Dpi& dpi,
                            const platform::PaintStruct&) { draw(dc, dpi, client); });
}

}  // namespace devicehost
