/*
 * Implements the window-free rules of the Today item: option tests, parsing of the interval field
 * and the browser command, the texts it draws, its layout, hit testing, key navigation and the
 * change detection of the service's replies. The second row keeps one fixed left-to-right order
 * (kSecondRow), and layout, hit test, selection and navigation all walk that order, so pen and
 * keys agree on which element is first. ComputePositions yields the Positions that HitTest,
 * TapActionAt and HighlightRect read, so these are only as current as the options of the last
 * ComputePositions call. ApplyReply updates Figures in place and reports which areas need a
 * repaint.
 */
#include "today/today_logic.h"

#include <cmath>
#include <cstdio>

#include "platform/core/text.h"
#include "platform/core/window_messages.h"

namespace today {

namespace {

// Same order as ComputePositions lays the row out, left to right; FirstSecondRow, SecondRowIndex
// and Navigate rely on the two agreeing.
constexpr Element kSecondRow[] = {Element::kBrightnessPanel, Element::kBatteryPanel,
                                  Element::kConnectionIcon, Element::kBrowserIcon,
                                  Element::kInboxIcon};

// The leftmost second-row element the options show, or kNone when all five are off; the landing
// point for keys entering the row and HitTest's fallback.
Element FirstSecondRow(const TodayOptions& o) {
  for (Element e : kSecondRow) {
    if (o.Shows(e)) return e;
  }
  return Element::kNone;
}

// Gives -1 for kTrafficLine and kNone, which makes Navigate ignore left and right on those.
int SecondRowIndex(Element e) {
  for (int i = 0; i < 5; ++i) {
    if (kSecondRow[i] == e) return i;
  }
  return -1;
}

// A rectangle given for 96 dpi, x scaled with dpiX and y with dpiY.
gfx::Rect Scaled(const gfx::Dpi& dpi, int l, int t, int r, int b) {
  // Each corner is scaled on its own, so the width is ScaleX(r) - ScaleX(l), not ScaleX(r - l).
  return {dpi.ScaleX(l), dpi.ScaleY(t), dpi.ScaleX(r), dpi.ScaleY(b)};
}

}  // namespace

bool TodayOptions::Shows(Element e) const {
  switch (e) {
    case Element::kTrafficLine:
      return show_traffic != 0;
    case Element::kBrightnessPanel:
      return show_brightness != 0;
    case Element::kBatteryPanel:
      return show_battery != 0;
    case Element::kConnectionIcon:
      return show_connect != 0;
    case Element::kBrowserIcon:
      return show_ie != 0;
    case Element::kInboxIcon:
      return show_inbox != 0;
    case Element::kNone:
      break;
  }
  return false;
}

// True when at least one of the five second-row elements is on; ItemHeight uses it for the two-row
// height.
bool TodayOptions::AnySecondRow() const { return FirstSecondRow(*this) != Element::kNone; }

// For example 0 gives 3, 120 gives 60 and 10 stays 10.
uint32_t ClampInterval(uint32_t seconds) {
  return std::clamp(seconds, kMinRefreshRate, kMaxRefreshRate);
}

// Only space, tab and newline are skipped. Trace: "  +42" skips two blanks and the sign and gives
// 42; "12a" stops at 'a' with text left, so nothing; "99999999999" saturates at 4294967295, which
// ClampInterval later turns into 60.
std::optional<uint32_t> ParseInterval(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  // An empty text, blanks only, or a sign with no digit after it gives nothing.
  if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // a huge number is clamped later anyway
  }
  // "%c" converts any character after the number, blanks included: then two fields.
  if (i != text.size()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string BrowserPath(bool key_opened, const std::optional<std::string>& value) {
  if (!key_opened) return "";
  if (!value || value->empty()) return kDefaultBrowser;
  std::string_view v = *value;
  std::string path;
  if (v.front() == '"') {
    v.remove_prefix(1);
    // Without a closing quote find gives npos and the path runs to the end of the value.
    path = std::string(v.substr(0, v.find('"')));
  } else {
    size_t blank = v.find(' ', 1);  // a separator at the very first position is ignored
    path = std::string(v.substr(0, blank));
  }
  // For example "iexplore.exe -nohome" is cut to "iexplore.exe" and becomes
  // "\Windows\iexplore.exe"; a path holding any backslash is kept as it is.
  if (path.find('\\') == std::string::npos) path = "\\Windows\\" + path;
  return path;
}

// Id 19 and any id outside 1..21 give an empty text.
std::string_view EnglishText(int id) {
  switch (id) {
    case 1:
      return "TallydashWindow";
    case 2:
      return "%2d:%02d";
    case 3:
      return "%dKbit/s";
    case 4:
      return "Error parsing time period.";
    case 5:
      return "Tallydash";
    case 6:
      return "charge";
    case 7:
      return "Day:";
    case 8:
      return "Week:";
    case 9:
      return "Month:";
    case 10:
      return "Session:";
    case 11:
      return "day";
    case 12:
      return "week";
    case 13:
      return "month";
    case 14:
      return "session";
    case 15:
      return "B";
    case 16:
      return "KB";
    case 17:
      return "MB";
    case 18:
      return "Today : Tallyband Options";
    case 20:
      return "Display";
    case 21:
      return "Additional Items";
    default:
      return "";
  }
}

TodayTexts TodayTexts::English() {
  TodayTexts t;
  // Fills ids 1..21; entry 0 stays empty.
  for (int id = 1; id < 22; ++id) t.text[static_cast<size_t>(id)] = std::string(EnglishText(id));
  return t;
}

std::string SpeedText(std::string_view format, uint32_t bytes_per_second) {
  // The shift divides by 1024 and cuts: 131072 bytes per second gives 1048576 >> 10 = 1024.
  uint32_t kbit = (bytes_per_second * 8u) >> 10;  // 32-bit, as the figure wraps on the phone
  char buf[260];
  // The format comes from the string table and gets exactly one int argument.
  std::snprintf(buf, sizeof(buf), std::string(format).c_str(), static_cast<int>(kbit));
  return buf;
}

std::string BatteryText(const TodayTexts& texts, int32_t minutes) {
  if (minutes == 0) return texts[6];
  if (minutes == -1) return "";
  uint32_t m = static_cast<uint32_t>(minutes);
  char buf[260];
  // For example 61 minutes prints hours 1 and minutes 1 with text 2, " 1:01" in English.
  std::snprintf(buf, sizeof(buf), texts[2].c_str(), static_cast<int>(m / 60),
                static_cast<int>(m % 60));
  return buf;
}

std::string TrafficAmountText(platform::Locale& locale, const TodayTexts& texts, uint32_t bytes) {
  if (bytes > 1048575) {
    // For example 1600000 bytes gives 16000000 / 1048576 = 15 tenths, shown as 1.5MB although the
    // exact figure is 1.53.
    uint64_t tenths = static_cast<uint64_t>(bytes) * 10 / 1048576;  // cut to one decimal
    return locale.NumberToText(static_cast<double>(tenths) / 10.0) + texts[17];
  }
  // Integer division cuts: 1536 bytes gives 1KB.
  if (bytes > 1023) return locale.NumberToText(static_cast<double>(bytes / 1024)) + texts[16];
  return locale.NumberToText(static_cast<double>(bytes)) + texts[15];
}

std::string CostText(platform::Locale& locale, double cost) {
  // An infinity or NaN becomes 0, so the locale formatter always gets a digit string.
  if (!std::isfinite(cost)) cost = 0;
  char buf[352];  // "%.9lf" of the largest double: 309 digits, the point and nine decimals
  std::snprintf(buf, sizeof(buf), "%.9lf", cost);
  // The locale's number format with its two decimals, rounded on the printed digits (0.125
  // shows 0.13). A text longer than the 20 characters it is given does not fit: no cost shows.
  std::string text = locale.FormatNumber(buf, 2);
  return platform::Utf16Length(text) > 20 ? std::string() : text;
}

std::string TrafficLineText(platform::Locale& locale, const TodayTexts& texts,
                            const TodayOptions& options, uint32_t traffic, double cost,
                            uint32_t speed) {
  // Ids 7..10 are the Day, Week, Month and Session labels; a traffic_type above 3 is shown as
  // Session.
  int label = 7 + static_cast<int>(std::min<uint32_t>(options.traffic_type, 3));
  std::string text = texts[label] + " " + TrafficAmountText(locale, texts, traffic);
  if (options.show_cost) text += " / " + CostText(locale, cost);
  if (options.show_speed) text += "  " + SpeedText(texts[3], speed);
  // Cut to 256 bytes.
  if (text.size() > 256) text.resize(256);
  return text;
}

gfx::Rect Layout::TrafficRect() const {
  gfx::Rect t = Scaled(dpi, 29, 0, 240, 19);
  // When one unit scales to more than one pixel, the left edge moves one unit further left.
  if (ux() != 1) t.left -= ux();
  return t;
}

gfx::Rect Layout::TrafficTextRect() const {
  gfx::Rect t = TrafficRect();
  if (modern) {
    if (ux() == 1) t.left -= 1;
  } else {
    t.bottom = dpi.ScaleY(16);
    t.left += ux();
  }
  return t;
}

// Starts at the traffic text's left edge and moves right: brightness panel (48 units), battery
// gauge with its text (52), connection, browser and inbox icons (21 each). A hidden element takes
// no room, so those after it slide left; its own fields stay zero or empty, which HitTest and
// TapActionAt tolerate because they check the show flags. The row starts 17 units down under the
// traffic line, else 1 unit down.
Positions ComputePositions(const Layout& layout, const TodayOptions& o) {
  const gfx::Dpi& d = layout.dpi;
  Positions p;
  gfx::Rect t = layout.TrafficRect();
  p.row_top = o.show_traffic ? d.ScaleY(17) : d.ScaleY(1);
  int dx = (layout.modern && layout.ux() == 1) ? t.left - 1 : t.left + layout.ux();
  int ey = p.row_top;
  if (o.show_brightness) {
    p.panel = Scaled(d, 0, 3, 43, 14).Offset(dx, ey);
    dx += d.ScaleX(48);
  }
  if (o.show_battery) {
    p.gauge = Scaled(d, 14, 4, 47, 14).Offset(dx, ey);
    p.battery_text = Scaled(d, 15, 5, 45, 14).Offset(dx, ey);
    dx += d.ScaleX(52);
  }
  if (o.show_connect) {
    p.connection_x = dx;
    dx += d.ScaleX(21);
  }
  if (o.show_ie) {
    p.browser_x = dx;
    dx += d.ScaleX(21);
  }
  if (o.show_inbox) p.inbox_x = dx;
  return p;
}

int ItemHeight(const gfx::Dpi& dpi, const TodayOptions& o) {
  return (o.show_traffic && o.AnySecondRow()) ? dpi.ScaleY(36) : dpi.ScaleY(20);
}

gfx::Rect HighlightRect(const Layout& layout, const Positions& p, Element e) {
  const gfx::Dpi& d = layout.dpi;
  gfx::Rect r;
  // Icons are a 16 by 16 unit square one unit below the row's top.
  int icon_top = p.row_top + d.ScaleY(1);
  auto icon = [&](int x) {
    return gfx::Rect{x, icon_top, x + d.ScaleX(16), icon_top + d.ScaleY(16)};
  };
  switch (e) {
    case Element::kNone:
      return {};
    case Element::kTrafficLine:
      r = Scaled(d, 25, 4, 320, 15);
      break;
    case Element::kBrightnessPanel:
      r = {p.panel.left, p.panel.top - d.ScaleX(2), p.panel.right, p.panel.bottom + d.ScaleX(2)};
      break;
    case Element::kBatteryPanel:
      r = {p.gauge.left - d.ScaleX(13), p.gauge.top - d.ScaleX(3), p.gauge.right,
           p.gauge.bottom + d.ScaleX(2)};
      break;
    case Element::kConnectionIcon:
      r = icon(p.connection_x);
      break;
    case Element::kBrowserIcon:
      r = icon(p.browser_x);
      break;
    case Element::kInboxIcon:
      r = icon(p.inbox_x);
      break;
  }
  return r.Inflate(d.ScaleX(2), d.ScaleY(2));
}

// Cell width w is the panel width less the 8-unit automatic box at the right, divided by levels.
// With 35 pixels for the cells and 5 levels, w is 7 and level 2 covers panel.left + 14 to
// panel.left + 21. Level -1 (automatic) marks the box itself, from 8 to 1 units left of the right
// edge.
std::optional<Cell> MarkedCell(const gfx::Dpi& dpi, const gfx::Rect& panel, int level, int levels) {
  if (level < -1) return std::nullopt;
  if (level == -1) return Cell{panel.right - dpi.ScaleX(8), panel.right - dpi.ScaleX(1)};
  double w = static_cast<double>(panel.right - dpi.ScaleX(8) - panel.left) / levels;
  return Cell{static_cast<int>(level * w + panel.left),
              static_cast<int>((level + 1) * w + panel.left)};
}

// Checked from the right end leftwards, so the rightmost shown element whose start x is reached
// wins. A point left of every shown element falls back to the first shown row element, then to the
// traffic line; nothing comes back only when no element is shown.
std::optional<Element> HitTest(const gfx::Dpi& dpi, const Positions& p, const TodayOptions& o,
                               int x, int y) {
  if (o.show_traffic && y < dpi.ScaleY(16)) return Element::kTrafficLine;
  if (x >= p.inbox_x && o.show_inbox) return Element::kInboxIcon;
  if (x >= p.browser_x && o.show_ie) return Element::kBrowserIcon;
  if (x >= p.connection_x && o.show_connect) return Element::kConnectionIcon;
  if (x >= p.gauge.left - dpi.ScaleX(13) && o.show_battery) return Element::kBatteryPanel;
  if (x >= p.panel.left && o.show_brightness) return Element::kBrightnessPanel;
  Element first = FirstSecondRow(o);
  if (first != Element::kNone) return first;
  if (o.show_traffic) return Element::kTrafficLine;
  return std::nullopt;
}

// The leftmost 18 units are the item's own icon in either row. Unlike HitTest, the brightness bar
// needs x within the panel, and a miss gives kNone, not a fallback.
TapAction TapActionAt(const gfx::Dpi& dpi, const Positions& p, const TodayOptions& o, int x,
                      int y) {
  if (x < dpi.ScaleX(18)) return TapAction::kOwnIcon;
  if (o.show_traffic && y < dpi.ScaleY(16)) return TapAction::kStartMainApplication;
  if (x >= p.inbox_x && o.show_inbox) return TapAction::kStartMail;
  if (x >= p.browser_x && o.show_ie) return TapAction::kStartBrowser;
  if (x >= p.connection_x && o.show_connect) return TapAction::kToggleConnection;
  if (x >= p.gauge.left - dpi.ScaleX(13) && o.show_battery) return TapAction::kOpenPowerSettings;
  if (o.show_brightness && p.panel.left <= x && x <= p.panel.right) return TapAction::kSetLevel;
  return TapAction::kNone;
}

int LevelFromX(const gfx::Dpi& dpi, const gfx::Rect& panel, int x, int levels,
               bool automatic_available) {
  double w = static_cast<double>(panel.right - dpi.ScaleX(8) - panel.left) / levels;
  // With w 7 and x - panel.left 30, level is 4; at 36 with 5 levels it is 5, past the last cell.
  int level = static_cast<int>((x - panel.left) / w);
  if (level >= levels) level = automatic_available ? -1 : levels - 1;
  return level;
}

// With 10 levels the step is 2: 0, 2, 4, 6, 8, then 9 (capped), then -1 (or 0 without automatic),
// then 0. With 3 levels the step is at least 1: 0, 1, 2, -1.
int StepLevel(int current, int levels, bool automatic_available) {
  if (current == levels - 1) return automatic_available ? -1 : 0;
  if (current == -1) return 0;
  return std::min(current + std::max(1, levels / 5), levels - 1);
}

TapAction ActionOf(Element e) {
  switch (e) {
    case Element::kTrafficLine:
      return TapAction::kStartMainApplication;
    case Element::kBrightnessPanel:
      return TapAction::kSetLevel;  // stepped, not from x
    case Element::kBatteryPanel:
      return TapAction::kOpenPowerSettings;
    case Element::kConnectionIcon:
      return TapAction::kToggleConnection;
    case Element::kBrowserIcon:
      return TapAction::kStartBrowser;
    case Element::kInboxIcon:
      return TapAction::kStartMail;
    case Element::kNone:
      break;
  }
  return TapAction::kNone;
}

// Down enters from above at the traffic line, or the first row element without it; up enters from
// below at the first row element, else the traffic line.
Element ReceivedSelection(const TodayOptions& o, uint32_t key) {
  if (key == platform::VK_DOWN) {
    return o.show_traffic ? Element::kTrafficLine : FirstSecondRow(o);
  }
  if (key == platform::VK_UP) {
    Element first = FirstSecondRow(o);
    if (first != Element::kNone) return first;
    return o.show_traffic ? Element::kTrafficLine : Element::kNone;
  }
  return Element::kNone;
}

// Left and right move only within the second row and give nothing at its ends; up from a row
// element goes to the traffic line; down from the traffic line goes to the first row element.
// Every other case gives nothing, so the Today screen moves on.
std::optional<Element> Navigate(const TodayOptions& o, Element current, uint32_t key) {
  int index = SecondRowIndex(current);
  if (key == platform::VK_LEFT && index >= 0) {
    for (int i = index - 1; i >= 0; --i) {
      if (o.Shows(kSecondRow[i])) return kSecondRow[i];
    }
  } else if (key == platform::VK_RIGHT && index >= 0) {
    for (int i = index + 1; i < 5; ++i) {
      if (o.Shows(kSecondRow[i])) return kSecondRow[i];
    }
  } else if (key == platform::VK_UP) {
    if (current != Element::kTrafficLine && o.show_traffic) return Element::kTrafficLine;
  } else if (key == platform::VK_DOWN && current == Element::kTrafficLine) {
    Element first = FirstSecondRow(o);
    if (first != Element::kNone) return first;
  }
  return std::nullopt;
}

// Each part is compared only while it is shown, so hidden parts never cause a repaint.
Changes ApplyReply(Figures& f, const common::DataReply& reply, const TodayOptions& o,
                   platform::Locale& locale, const TodayTexts& texts) {
  Changes changes;
  if (o.show_connect && reply.connected != f.connected) {
    f.connected = reply.connected;
    changes.connection = true;
  }
  if (o.show_traffic) {
    // The stored traffic starts at -1, which no reply matches, so the first reply, and the first
    // after ForgetFigures, always rebuilds the text.
    bool changed = static_cast<int64_t>(reply.traffic) != f.traffic ||
                   (o.show_cost && reply.cost != f.cost) ||
                   (o.show_speed && static_cast<int64_t>(reply.speed) != f.speed);
    if (changed) {
      f.traffic = reply.traffic;
      f.cost = reply.cost;
      f.speed = reply.speed;
      std::string text = TrafficLineText(locale, texts, o, reply.traffic, reply.cost, reply.speed);
      // Different figures can give the same text (1100 and 1200 bytes both show 1KB); then the
      // text is kept and no repaint is asked for.
      if (text != f.traffic_text) {
        f.traffic_text = std::move(text);
        changes.traffic = true;
      }
    }
  } else {
    // A hidden traffic line leaves the stored value at 0, which HasData counts as data.
    f.traffic = 0;
  }
  uint32_t m = static_cast<uint32_t>(reply.battery_minutes);
  // For example 125 minutes gives hours 2 and mins 5; these two are compared even when the battery
  // panel is hidden.
  int64_t hours = m / 60, mins = m % 60;
  if ((o.show_battery && reply.battery_percent != f.battery_percent) || hours != f.battery_hours ||
      mins != f.battery_mins) {
    f.battery_percent = reply.battery_percent;
    f.battery_hours = hours;
    f.battery_mins = mins;
    f.battery_minutes = reply.battery_minutes;
    f.battery_text = BatteryText(texts, reply.battery_minutes);
    changes.battery = true;
  }
  return changes;
}

}  // namespace today
