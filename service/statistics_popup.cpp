/*
 * Builds and runs the statistics pop-up. PopupTexts turns the host's figures into translated
 * lines, and DayLetter shortens day names for the chart. Open loads the skin once, calls Fill to
 * read the figures and the brightness, and creates a topmost window centred horizontally and
 * shaped by the skin. The class procedure finds the instance through the window's user data and
 * passes its messages to WindowProc, which paints, closes on deactivation and sends taps to the
 * host or the backlight control. Close clears that user data before destroying the window.
 */
#include "service/statistics_popup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/texts.h"
#include "resources/strings.h"

namespace service {
namespace {

constexpr const char* kPopupClass = "TallyvigilPopup";

// A string of the service's table, in English (the key of its translation).
const char* S(int id) { return resources::FindString(resources::ServiceStrings(), id).data(); }

// printf with a translated format; the table keeps only formats with the English conversions.
template <typename... Args>
std::string Format(const common::LocalizationTable& texts, const char* english, Args... args) {
  const std::string format = texts.TranslateFormat(english);
  // Output longer than 255 bytes is cut off by snprintf, which still terminates the buffer.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format.c_str(), args...);
  return buffer;
}

std::string PercentLine(const common::LocalizationTable& texts, const Percent& p, const char* value,
                        const char* none, const char* depleted) {
  // A depleted value with no depleted text (the block line passes nullptr) shows the `none` text.
  switch (p.kind) {
    case Percent::kValue:
      return Format(texts, value, p.value);
    case Percent::kDepleted:
      return depleted ? texts.TranslateText(depleted) : texts.TranslateText(none);
    default:
      return texts.TranslateText(none);
  }
}

}  // namespace

std::string DayLetter(const std::string& name, const std::string& language_tag) {
  // The characters of the name, as byte offsets (UTF-8).
  std::vector<size_t> starts;
  for (size_t i = 0; i < name.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, and every other byte starts one. "星期一" (9
    // bytes) gives starts {0,3,6}, then 9 is appended as the end.
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.empty()) return name;
  starts.push_back(name.size());
  // Chinese and Japanese abbreviated day names may start with the same two characters
  // ("星期一"): the third tells the days apart. Shorter names ("周一", "月") end with the
  // character that does.
  const std::string primary = language_tag.substr(0, language_tag.find_first_of("-_"));
  if (primary == "zh" || primary == "ja") {
    // k is the third character, or the last for shorter names. "周一" has starts {0,3,6}, so k =
    // min(2,1) = 1, which picks "一"; "月" has {0,3}, so k = 0.
    const size_t k = std::min<size_t>(2, starts.size() - 2);
    return name.substr(starts[k], starts[k + 1] - starts[k]);
  }
  std::string letter = name.substr(0, starts[1]);
  // Only a one-byte (ASCII) first character is upper-cased, since toupper works on single bytes.
  if (letter.size() == 1) {
    letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  }
  return letter;
}

namespace {}  // namespace

PopupContent PopupTexts(const PopupFigures& f, const common::LocalizationTable& texts,
                        platform::Locale& locale) {
  PopupContent c;
  const std::string traffic = common::TrafficText(locale, f.period.traffic);
  const std::string money = common::MoneyText(f.period.cost);
  static constexpr int kPeriodFormats[] = {114, 115, 124, 116};  // day, week, month, session
  // popup_type 0, 1 and 2 pick day, week and month, and any larger value picks the session format.
  c.lines[0] = Format(texts, S(kPeriodFormats[f.popup_type < 3 ? f.popup_type : 3]),
                      traffic.c_str(), money.c_str());
  c.lines[1] = PercentLine(texts, f.block, S(107), S(108), nullptr);
  // Bytes per second times 8 gives bits, and >>10 divides by 1024. For example, 12800 B/s becomes
  // 102400 bits, which shows as 100.
  c.lines[2] = Format(texts, S(109), static_cast<int>((f.speed * 8u) >> 10));
  c.lines[3] = PercentLine(texts, f.day_inclusive, S(110), S(120), S(111));
  switch (f.inclusive_left.state) {
    case InclusiveState::kNone:
      c.lines[4] = texts.TranslateText(S(121));
      break;
    case InclusiveState::kDepleted:
      c.lines[4] = texts.TranslateText(S(113));
      break;
    case InclusiveState::kLeft:
      c.lines[4] =
          Format(texts, S(112), common::TrafficText(locale, f.inclusive_left.bytes).c_str());
      break;
  }
  if (f.battery.on_ac) {
    c.battery_text = texts.TranslateText(S(117));
  } else if (!f.battery.minutes_left) {
    c.battery_text = texts.TranslateText(S(122));
  } else {
    // Minutes are split into hours and minutes: 135 becomes 2 and 15.
    const uint32_t m = *f.battery.minutes_left;
    c.battery_text = Format(texts, S(105), static_cast<int>(f.battery.percent),
                            static_cast<int>(m / 60), static_cast<int>(m % 60));
  }
  c.battery_percent = f.battery.percent;
  c.title = texts.TranslateText(S(134));
  c.button = texts.TranslateText(S(f.connected ? 136 : 135));
  c.profile_line = texts.TranslateText(S(118)) + " " +
                   (f.profile_name ? *f.profile_name : texts.TranslateText(S(130)));
  c.week = f.week;
  c.step_label = common::TrafficText(locale, WeekScaleOf(f.week).step);
  return c;
}

StatisticsPopup::StatisticsPopup(const PopupDeps& deps) : d_(deps) {}

const PopupSkin& StatisticsPopup::skin() {
  // Decoded at the first opening and kept for the service's life: the idle service with the
  // icon alone does not hold the skin and the fonts.
  if (!skin_loaded_) {
    platform::ScreenInfo screen = d_.ws.GetScreenInfo();
    skin_ =
        PopupSkin::Load({screen.dpi_x, screen.dpi_y}, d_.skin_path, screen.width, screen.height);
    skin_loaded_ = true;
  }
  return skin_;
}

StatisticsPopup::~StatisticsPopup() { Close(); }

void StatisticsPopup::Toggle() {
  // The stored handle may name a window that is already gone. IsWindow catches this, and Open then
  // makes a new one.
  if (hwnd_ != platform::kNoWindow && d_.ws.IsWindow(hwnd_)) {
    Close();
  } else {
    Open();
  }
}

void StatisticsPopup::Close() {
  if (hwnd_ == platform::kNoWindow) return;
  const platform::Hwnd h = hwnd_;
  // hwnd_ and the user data are cleared before DestroyWindow. Messages sent during destruction
  // then go to DefWindowProc, and a nested Close returns at once.
  hwnd_ = platform::kNoWindow;
  tracking_ = false;
  content_.pressed = false;
  d_.ws.SetWindowUserData(h, nullptr);
  d_.ws.DestroyWindow(h);
}

void StatisticsPopup::Open() {
  platform::WindowSystem& ws = d_.ws;
  platform::WindowClass wc;
  wc.name = kPopupClass;
  wc.proc = [&ws](platform::Hwnd hwnd, uint32_t msg, platform::WParam w,
                  platform::LParam l) -> platform::LResult {
    if (msg == platform::WM_CREATE) {
      // create_param is `this` (set below), so from WM_CREATE on the window's messages can reach
      // this instance.
      ws.SetWindowUserData(hwnd, reinterpret_cast<const platform::CreateStruct*>(l)->create_param);
    }
    auto* self = static_cast<StatisticsPopup*>(ws.GetWindowUserData(hwnd));
    // During CreateWindow hwnd_ is still kNoWindow, so creation messages are accepted. After that,
    // only messages for the current window reach WindowProc.
    if (self == nullptr || (self->hwnd_ != platform::kNoWindow && self->hwnd_ != hwnd)) {
      return ws.DefWindowProc(hwnd, msg, w, l);
    }
    return self->WindowProc(msg, w, l);
  };
  (void)ws.RegisterClass(wc);  // registered already at an earlier opening
  // The skin must be loaded before the size is read, because the window takes its width and height
  // from it.
  skin();
  Fill();
  platform::ScreenInfo screen = ws.GetScreenInfo();
  const int width = skin_.width(), height = skin_.height();
  // Centred horizontally; the top sits 26 pixels down at 96 dpi, scaled to the screen.
  const int x = (screen.width - width) / 2, y = skin_.dpi.ScaleY(26);
  platform::CreateWindowParams p;
  p.class_name = kPopupClass;
  p.title = "";  // the taskbar keeps the title of the program below
  p.style = platform::WS_POPUP;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.create_param = this;
  hwnd_ = ws.CreateWindow(p);
  if (hwnd_ == platform::kNoWindow) return;  // the next tap tries again
  // The window's shape: the skin's rows without their white ends, so the rounded corners show
  // what lies below and do not take taps.
  const gfx::Region shape =
      gfx::RegionFromColorKey(skin_.skin, gfx::kWhite, 1, skin_.num, skin_.den);
  std::vector<platform::Rect> rects;
  rects.reserve(shape.rects().size());
  for (const gfx::Rect& r : shape.rects()) rects.push_back({r.left, r.top, r.right, r.bottom});
  ws.SetWindowRgn(hwnd_, rects);
  ws.SetWindowPos(hwnd_, platform::HWND_TOPMOST, x, y, width, height, 0);
  ws.ShowWindow(hwnd_, platform::SW_SHOW);
  ws.SetActiveWindow(hwnd_);
  ws.SetForegroundWindow(hwnd_);
  ws.UpdateWindow(hwnd_);
}

void StatisticsPopup::Fill() {
  const PopupFigures f = d_.host.FiguresForPopup();
  content_ = PopupTexts(f, d_.texts, d_.locale);
  connected_ = f.connected;
  // The day letters of the last seven days, today last, in the device's language.
  const platform::UtcSeconds now = d_.clock.UtcNow();
  for (int k = 0; k < 7; ++k) {
    // k = 0 is six days before now and k = 6 is now. For example, k = 4 gives now − 2·86400.
    platform::LocalTime t = d_.zone.ToLocal(now - static_cast<platform::UtcSeconds>(6 - k) * 86400);
    content_.day_letters[k] = DayLetter(d_.locale.FormatDate(t, "ddd"), d_.locale.LanguageTag());
  }
  if (d_.backlight != nullptr) {
    content_.brightness_levels = d_.backlight->LevelCount();
    content_.brightness_level = d_.backlight->CurrentLevel(devicesupport::kCurrentSource);
  } else {
    content_.brightness_level = -2;
  }
}

void StatisticsPopup::RepaintRect(const gfx::Rect& r) {
  const platform::Rect pr{r.left, r.top, r.right, r.bottom};
  // Invalidating without erase and then calling UpdateWindow paints the area at once instead of at
  // the next idle moment.
  d_.ws.InvalidateRect(hwnd_, &pr, false);
  d_.ws.UpdateWindow(hwnd_);
}

platform::LResult StatisticsPopup::WindowProc(uint32_t msg, platform::WParam wparam,
                                              platform::LParam lparam) {
  const gfx::Dpi& dpi = skin_.dpi;
  // Signed words of lparam give client coordinates. They only mean something for the mouse
  // messages below.
  const platform::Point p{platform::LoWordSigned(lparam), platform::HiWordSigned(lparam)};
  const gfx::Rect button = Scaled(dpi, kButtonRect96);
  auto inside = [&](const gfx::Rect& r) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  switch (msg) {
    case platform::WM_PAINT:
      Paint();
      return 0;
    case platform::WM_ERASEBKGND:
      // Reporting the erase as done means nothing is erased before Paint draws.
      return 1;
    case platform::WM_ACTIVATE:
      // The low word of wparam holds the activation state, so the pop-up closes as soon as another
      // window becomes active.
      if ((wparam & 0xFFFF) == platform::WA_INACTIVE) Close();
      return 0;
    case platform::WM_CANCELMODE:
      Close();
      return 0;
    case platform::WM_SETTINGCHANGE: {
      // The screen turned: the pop-up stays centred under the taskbar.
      const platform::ScreenInfo screen = d_.ws.GetScreenInfo();
      const platform::Rect r = d_.ws.GetWindowRect(hwnd_);
      // The window is centred again with its current width, and moved only when the x differs.
      const int x = (screen.width - r.width()) / 2;
      if (x != r.left) {
        d_.ws.SetWindowPos(hwnd_, platform::HWND_TOPMOST, x, r.top, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOACTIVATE);
      }
      return 0;
    }
    case platform::WM_LBUTTONDOWN:
      if (inside(Scaled(dpi, kChartRect96))) {
        d_.host.StartMainApplication();
      } else if (inside(button)) {
        // Capture keeps move and up messages coming while the finger leaves the button, so the
        // pressed look can follow it.
        content_.pressed = tracking_ = true;
        d_.ws.SetCapture(hwnd_);
        RepaintRect(button);
      }
      return 0;
    case platform::WM_MOUSEMOVE:
      // The button is repainted only when the pointer crosses its edge during a press.
      if (tracking_ && inside(button) != content_.pressed) {
        content_.pressed = inside(button);
        RepaintRect(button);
      }
      return 0;
    case platform::WM_LBUTTONUP:
      if (tracking_) d_.ws.ReleaseCapture();
      tracking_ = false;
      // ButtonUp runs on every release. The button's action still needs content_.pressed, meaning
      // the press began on it.
      ButtonUp(p);
      return 0;
    default:
      return d_.ws.DefWindowProc(hwnd_, msg, wparam, lparam);
  }
}

void StatisticsPopup::ButtonUp(platform::Point p) {
  const gfx::Dpi& dpi = skin_.dpi;
  auto inside = [&](const gfx::Rect& r96) {
    const gfx::Rect r = Scaled(dpi, r96);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  devicesupport::BacklightControl* light = d_.backlight;
  if (inside(kBrightnessTap96)) {
    if (light == nullptr) return;
    const int n = light->LevelCount();
    // The scale's bottom is at y = 164 and it is 85 tall (96 dpi). With n = 10, p.y = 120 gives
    // (164−120−1)·10/85 = 5, and p.y = 79 gives 10.
    int level = ((dpi.ScaleY(164) - p.y - 1) * n) / dpi.ScaleY(85);
    // A tap at or above the top maps to the automatic level if there is one, otherwise to the
    // highest.
    if (level >= n) level = light->AutomaticAvailable() ? devicesupport::kAutomaticLevel : n - 1;
    if (!light->SetLevel(level, devicesupport::kCurrentSource)) {
      // If the level cannot be set, the user gets the backlight control panel instead.
      light->OpenBacklightControlPanel();
    }
    // The level is read back, not assumed, so the scale shows what the device actually took.
    content_.brightness_level = light->CurrentLevel(devicesupport::kCurrentSource);
    // The repaint covers the scale with a margin on each side and below its bottom.
    RepaintRect({dpi.ScaleX(154) - dpi.ScaleX(8), dpi.ScaleY(62), dpi.ScaleX(169) + dpi.ScaleX(7),
                 dpi.ScaleY(164) + dpi.ScaleY(5)});
  } else if (inside(kBacklightTap96)) {
    if (light != nullptr) light->OpenBacklightControlPanel();
  } else if (inside(kBatteryTap96)) {
    if (light != nullptr) light->OpenPowerSettings();
  } else if (content_.pressed && inside(kButtonRect96)) {
    content_.pressed = false;
    // The window is closed right after asking the host to connect or disconnect.
    d_.host.ConnectOrDisconnect();
    Close();
  }
}

void StatisticsPopup::Paint() {
  platform::PaintStruct ps = d_.ws.BeginPaint(hwnd_);
  // With no pixel surface nothing is drawn, but EndPaint still ends the paint.
  if (ps.surface.pixels != nullptr) {
    gfx::Bitmap target = gfx::Bitmap::Wrap(ps.surface.pixels, ps.surface.width, ps.surface.height,
                                           ps.surface.stride);
    gfx::DeviceContext dc(&target);
    platform::ScreenInfo screen = d_.ws.GetScreenInfo();
    // PaintPopup gets the smaller screen dimension.
    PaintPopup(dc, skin_, content_, std::min(screen.width, screen.height));
  }
  d_.ws.EndPaint(hwnd_, ps);
}

}  // namespace service
