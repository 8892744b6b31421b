// The Today item: the plug-in's process-global state and its window. One TodayPlugin lives per
// process from the library's attach to its detach; the exports (tallydash_exports.cpp) call it.
// Everything runs on the Today screen's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/localization.h"
#include "common/messages.h"
#include "devicesupport/backlight_control.h"
#include "devicesupport/device_identification.h"
#include "platform/gfx/font.h"
#include "platform/ui/today_plugin.h"
#include "today/today_logic.h"

namespace today {

// The window class (text 1) and the timers of the item.
inline constexpr uint32_t kRefreshTimer = 1;
inline constexpr uint32_t kScrollTimer = 2;
inline constexpr uint32_t kScrollTimerMs = 400;

class TodayPlugin {
 public:
  // The library's attach: reads the dpi, the options, the browser path, the translated texts,
  // the icons and the font, and registers the window class. `platform` must outlive the object.
  explicit TodayPlugin(const ui::PluginPlatform& platform);
  ~TodayPlugin();
  TodayPlugin(const TodayPlugin&) = delete;
  TodayPlugin& operator=(const TodayPlugin&) = delete;

  // The two creating entries: nothing for a disabled item; else the item window.
  platform::Hwnd CreateItem(ui::TodayListItem* item, platform::Hwnd parent, bool hosted);
  // Icon 118 at 12 × 11 (scaled), a new one on each call; the caller owns it.
  std::unique_ptr<gfx::Icon> TabIcon();
  // The options dialog's procedure (template 500): runs the two-page sheet modally.
  int32_t OptionsDialogProc(platform::Hwnd dialog, uint32_t msg, platform::WParam wparam,
                            platform::LParam lparam);

  // The item window's procedure.
  platform::LResult Proc(platform::Hwnd hwnd, uint32_t msg, platform::WParam wparam,
                         platform::LParam lparam);

  // State the options pages and tests look at and change.
  TodayOptions& options() { return options_; }
  const Figures& figures() const { return figures_; }
  Element selection() const { return selection_; }
  const Positions& positions() const { return positions_; }
  const std::string& browser_path() const { return browser_path_; }
  platform::Hwnd item() const { return item_; }
  const TodayTexts& texts() const { return texts_; }
  const gfx::Dpi& dpi() const { return dpi_; }
  int backlight_level() const { return level_; }
  bool modern() const { return modern_; }
  const ui::PluginPlatform& platform() const { return platform_; }
  // The options changed the refresh interval: the timer restarts on the next message.
  void MarkIntervalChanged() { interval_changed_ = true; }
  // The figures count as not received, so the next reply rebuilds the text.
  void ForgetFigures() { figures_.traffic = -1; }
  // Asks the service for the figures (the reply comes before this returns); false when the
  // service's window is not there.
  bool SendDataRequest();
  // Reads the options from the registry (defaults for what is missing) and the browser path.
  void LoadOptions();

 private:
  void LoadTexts();
  void LoadIcons();
  void CreateItemFont();
  // The service's window: kept from the last lookup (a handle never comes to mean another
  // window), looked up when there is none.
  platform::Hwnd Service();
  void OnCreate(platform::Hwnd hwnd);
  void OnReply(const platform::CopyDataStruct* data);
  void OnScrollTimer(platform::Hwnd hwnd);
  void Paint(platform::Hwnd hwnd);
  void PaintElements(gfx::DeviceContext& dc, platform::Hwnd hwnd);
  void DrawBrightness(gfx::DeviceContext& dc, const gfx::Rect& panel);
  void DrawBattery(gfx::DeviceContext& dc);
  void DrawProgramIcon(gfx::DeviceContext& dc, int x, int y, const std::string& program,
                       std::optional<gfx::Icon>& cache, int& state);
  gfx::ColorRef ParentColor(uint32_t which);
  platform::LResult OnTapDown(platform::Hwnd hwnd, platform::WParam wparam,
                              platform::LParam lparam);
  platform::LResult OnTapUp(platform::Hwnd hwnd, platform::WParam wparam, platform::LParam lparam);
  void Perform(TapAction action, int x);
  void StartMainApplication();
  void StartProgram(const std::string& path);
  void ToggleConnection();
  void SetLevelFromX(int x);
  void StepBacklight();
  void ReadLevel();
  void Invalidate(const gfx::Rect& r, bool erase);

  const ui::PluginPlatform& platform_;
  platform::WindowSystem& ws_;
  devicesupport::ProfileDeviceFacts facts_;
  devicesupport::DeviceIdentification identification_;
  devicesupport::BacklightControl backlight_;
  common::LocalizationTable table_;
  gfx::Dpi dpi_;
  bool modern_ = true;
  TodayOptions options_;
  std::string browser_path_;
  std::string language_dir_;
  TodayTexts texts_;
  std::optional<gfx::Icon> own_icon_, battery_icon_, scale_icon_, connected_icon_,
      disconnected_icon_;
  std::optional<gfx::Icon> browser_icon_, mail_icon_;
  int browser_icon_state_ = 0;  // 0 not loaded, 1 loaded, 2 unavailable
  int mail_icon_state_ = 0;
  std::shared_ptr<const gfx::Font> font_;
  uint32_t request_msg_ = 0, connect_msg_ = 0, metric_change_msg_ = 0, draw_over_msg_ = 0;
  platform::Hwnd item_ = platform::kNoWindow;
  platform::Hwnd parent_ = platform::kNoWindow;
  platform::Hwnd service_ = platform::kNoWindow;
  uint64_t replies_ = 0;  // data replies received
  Figures figures_;
  Positions positions_;
  Element selection_ = Element::kNone;
  bool refresh_due_ = false;
  bool interval_changed_ = false;
  bool hosted_ = false;
  platform::Rect window_rect_;
  int level_ = 0;
  uint32_t timer_interval_ = 0;
};

}  // namespace today
