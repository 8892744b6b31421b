// The Today item's rules without a window: its options, texts, layout, hit test, selection
// moves, backlight steps and the change detection of the service's figures. The item window
// (today_item.*) turns messages into calls of these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "platform/core/locale.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/scale.h"

namespace today {

// The item's selectable parts, in the platform's numbering.
enum class Element : int {
  kNone = 0,
  kTrafficLine = 1,
  kBrightnessPanel = 2,
  kBatteryPanel = 3,
  kConnectionIcon = 4,
  kBrowserIcon = 5,
  kInboxIcon = 6,
};

// Registry values of the item under the product key, and their defaults.
inline constexpr uint32_t kDefaultRefreshRate = 3;
inline constexpr uint32_t kMinRefreshRate = 3;
inline constexpr uint32_t kMaxRefreshRate = 60;
inline constexpr const char* kDefaultMailLink = "\\Windows\\tmail.exe";
inline constexpr const char* kDefaultBrowser = "\\Windows\\iexplore.exe";

struct TodayOptions {
  uint32_t refresh_rate = kDefaultRefreshRate;  // "todayrefreshrate"
  uint32_t show_traffic = 1;                    // "todayshowtraffic"
  uint32_t traffic_type = 0;                    // "todaytraffictype": 0 day .. 3 session
  uint32_t show_cost = 1;                       // "todayshowcost"
  uint32_t show_speed = 1;                      // "todayshowspeed"
  uint32_t show_brightness = 1;                 // "todayshowbrightness"
  uint32_t show_battery = 1;                    // "todayshowbattery"
  uint32_t show_connect = 1;                    // "todayshowconnect"
  uint32_t show_ie = 1;                         // "todayshowie"
  uint32_t show_inbox = 1;                      // "todayshowinbox"
  std::string mail_link;                        // "maillink", read only

  // Whether the element takes part (any non-zero value turns it on); kNone never does.
  bool Shows(Element e) const;
  bool AnySecondRow() const;
};

// The interval used: clamped to 3..60 seconds.
uint32_t ClampInterval(uint32_t seconds);
// The options page's interval field: exactly one unsigned decimal number and nothing after it
// (leading blanks allowed, as "%u%c" reads); nothing for "", "12a", "-", ...
std::optional<uint32_t> ParseInterval(std::string_view text);

// The browser program from the default value of the classes-root key "\http\Shell\Open\Command":
// `key_opened` false gives "" (no browser); an unreadable or empty value "\Windows\iexplore.exe";
// a quoted path the text between the quotes; else the text before the first blank (a blank at
// the very start is skipped); a path without a backslash gets "\Windows\" in front.
std::string BrowserPath(bool key_opened, const std::optional<std::string>& value);

// The library's string table after translation, by id (1..21; unused ids are empty).
struct TodayTexts {
  std::array<std::string, 22> text;
  const std::string& operator[](int id) const { return text[static_cast<size_t>(id)]; }
  static TodayTexts English();
};
std::string_view EnglishText(int id);

// "7Kbit/s" for 1000 bytes per second: format text 3 with (speed * 8) >> 10.
std::string SpeedText(std::string_view format, uint32_t bytes_per_second);
// The battery text: text 6 on charge (0), empty when unknown (-1), else text 2 with the hours
// and minutes (" 2:05" for 125).
std::string BatteryText(const TodayTexts& texts, int32_t minutes);
// 1023 -> "1023B", 1024 -> "1KB", 1048575 -> "1023KB", 1048576 -> "1MB", 1572864 -> "1.5MB"
// (the locale's separator); kilobytes and megabytes are cut, not rounded.
std::string TrafficAmountText(platform::Locale& locale, const TodayTexts& texts, uint32_t bytes);
// The cost in the locale's number format with two decimals ("1,234.57", "0.13" for 0.125),
// at most 20 characters (empty when it would be longer).
std::string CostText(platform::Locale& locale, double cost);
// "Day: 1.5MB / 0.12  7Kbit/s": the label of the period, the amount, the cost and the speed as
// the options ask.
std::string TrafficLineText(platform::Locale& locale, const TodayTexts& texts,
                            const TodayOptions& options, uint32_t traffic, double cost,
                            uint32_t speed);

// The layout constants scaled for the screen, and whether the platform is the modern one.
struct Layout {
  gfx::Dpi dpi;
  bool modern = true;
  explicit Layout(gfx::Dpi d, bool is_modern) : dpi(d), modern(is_modern) {}
  int ux() const { return dpi.ScaleX(1); }
  int uy() const { return dpi.ScaleY(1); }
  // The traffic text rectangle as scaled (T.left reduced by ux when ux is not 1).
  gfx::Rect TrafficRect() const;
  // Where the traffic text is drawn: modern at T (left - 1 when ux is 1), legacy at
  // T.left + ux with its bottom at ScaleY(16).
  gfx::Rect TrafficTextRect() const;
};

// Where the elements were put by a paint; the hit test uses the last one.
struct Positions {
  gfx::Rect panel;         // BrightnessPanel
  gfx::Rect gauge;         // battery gauge
  gfx::Rect battery_text;  // battery text
  int connection_x = 0;
  int browser_x = 0;
  int inbox_x = 0;
  int row_top = 0;  // Ey
};

// The positions for these options, as a paint puts the elements.
Positions ComputePositions(const Layout& layout, const TodayOptions& options);
// ScaleY(36) with the traffic line and at least one second-row element, else ScaleY(20).
int ItemHeight(const gfx::Dpi& dpi, const TodayOptions& options);
// The highlight of the selected element, already enlarged by 2 units on each side; empty for
// kNone.
gfx::Rect HighlightRect(const Layout& layout, const Positions& pos, Element e);
// The cell of the brightness bar marked for `level` of `levels` in panel P: x0 and x1; nothing
// for a level below -1.
struct Cell {
  int x0 = 0;
  int x1 = 0;
};
std::optional<Cell> MarkedCell(const gfx::Dpi& dpi, const gfx::Rect& panel, int level, int levels);

// The element under a point at pen-down; nothing when the selection stays as it is.
std::optional<Element> HitTest(const gfx::Dpi& dpi, const Positions& pos,
                               const TodayOptions& options, int x, int y);

// What lifting the pen at a point does.
enum class TapAction {
  kNone,
  kOwnIcon,  // hosted: pass the tap on; else start the main application
  kStartMainApplication,
  kStartMail,
  kStartBrowser,
  kToggleConnection,
  kOpenPowerSettings,
  kSetLevel,
};
TapAction TapActionAt(const gfx::Dpi& dpi, const Positions& pos, const TodayOptions& options, int x,
                      int y);
// The level a tap at x on the brightness bar asks for (-1 automatic when available, else the
// highest when the tap is past the last cell).
int LevelFromX(const gfx::Dpi& dpi, const gfx::Rect& panel, int x, int levels,
               bool automatic_available);
// The action key on the brightness bar: up by levels / 5 (at least 1) to the highest, then
// automatic (or 0), then 0.
int StepLevel(int current, int levels, bool automatic_available);
// The action of the selected element.
TapAction ActionOf(Element e);

// The Today screen moved its selection onto the item with `key`: the element to select, or
// kNone for a key that selects nothing.
Element ReceivedSelection(const TodayOptions& options, uint32_t key);
// A direction key while the item holds the selection: the new element, or nothing when the
// Today screen should move on to the neighbouring item.
std::optional<Element> Navigate(const TodayOptions& options, Element current, uint32_t key);

// The figures the item shows and remembers, with the change detection of a new DataReply.
struct Figures {
  int64_t traffic = -1;  // -1: no data has arrived yet
  double cost = -1.0;
  int64_t speed = -1;
  int32_t battery_percent = -1;
  int64_t battery_hours = -1;
  int64_t battery_mins = -1;
  int32_t battery_minutes = -1;  // the last reply's remaining minutes, as given
  int32_t connected = 0;
  std::string traffic_text;
  std::string battery_text;
  bool HasData() const { return traffic != -1; }
};

// What a reply changed, so that only those areas are repainted.
struct Changes {
  bool connection = false;  // the connection icon's square (erase)
  bool traffic = false;     // the traffic text rectangle (erase)
  bool battery = false;     // the gauge (no erase)
};
Changes ApplyReply(Figures& figures, const common::DataReply& reply, const TodayOptions& options,
                   platform::Locale& locale, const TodayTexts& texts);

}  // namespace today
