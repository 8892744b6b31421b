// The pop-up statistics window a tap on the taskbar icon opens below the taskbar: the skin, the
// five lines of the chosen period, the seven-day chart with its day letters, the profile line,
// the Connect/Disconnect button, the brightness scale and the battery gauge and text. Made anew
// on each opening and destroyed when it loses activation, on the button, or on the next tap on
// the icon.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/localization.h"
#include "devicesupport/backlight_control.h"
#include "platform/core/clock.h"
#include "platform/core/locale.h"
#include "platform/core/window_system.h"
#include "service/battery_readout.h"
#include "service/notify_icon_window.h"
#include "service/period_stats.h"
#include "service/popup_drawing.h"

namespace service {

// The figures the window shows, read from the service when it opens.
struct PopupFigures {
  uint32_t popup_type = 0;  // the period of the first line: 0 day, 1 week, 2 month, else session
  PeriodFigure period;
  Percent block;
  uint32_t speed = 0;  // bytes per second
  Percent day_inclusive;
  InclusiveLeft inclusive_left;
  std::array<uint32_t, 7> week{};  // oldest first, today last
  bool connected = false;
  std::optional<std::string> profile_name;
  BatteryFigures battery;
};

// What the window asks of the service.
class PopupHost {
 public:
  virtual ~PopupHost() = default;
  virtual PopupFigures FiguresForPopup() = 0;
  virtual void ConnectOrDisconnect() = 0;
  // A tap on the chart.
  virtual void StartMainApplication() = 0;
};

struct PopupDeps {
  platform::WindowSystem& ws;
  platform::Clock& clock;
  platform::TimeZone& zone;
  platform::Locale& locale;
  const common::LocalizationTable& texts;
  PopupHost& host;
  devicesupport::BacklightControl* backlight = nullptr;  // nullptr: no brightness markers
  std::string skin_path = {};                            // host path of "skin.gif"; empty: none
};

// The label under a chart day from its abbreviated name ("ddd"): the first character in upper
// case, or for a Chinese or Japanese system language (the tag's first subtag "zh" or "ja") the
// third character (the last when the name is shorter).
std::string DayLetter(const std::string& name, const std::string& language_tag);

// The texts of the window from the figures, each through the localization table.
PopupContent PopupTexts(const PopupFigures& f, const common::LocalizationTable& texts,
                        platform::Locale& locale);

class StatisticsPopup : public IconPopup {
 public:
  explicit StatisticsPopup(const PopupDeps& deps);
  ~StatisticsPopup() override;
  StatisticsPopup(const StatisticsPopup&) = delete;
  StatisticsPopup& operator=(const StatisticsPopup&) = delete;

  void Toggle() override;
  void Close();
  platform::Hwnd hwnd() const { return hwnd_; }
  const PopupContent& content() const { return content_; }
  // The skin, its colours and fonts, loaded at the first call.
  const PopupSkin& skin();

 private:
  void Open();
  void Fill();
  platform::LResult WindowProc(uint32_t msg, platform::WParam wparam, platform::LParam lparam);
  void Paint();
  void ButtonUp(platform::Point p);
  void RepaintRect(const gfx::Rect& r);

  PopupDeps d_;
  PopupSkin skin_;
  bool skin_loaded_ = false;
  PopupContent content_;
  platform::Hwnd hwnd_ = platform::kNoWindow;
  bool tracking_ = false;
  bool connected_ = false;
};

}  // namespace service
