// The service's one window: a child of the taskbar titled "STNotifyIcon" that owns the service
// state. It turns its timer, the driver's reports, the connection-state notifications and the
// registered messages of the other programs into calls of the accounting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/history_file.h"
#include "common/localization.h"
#include "platform/core/clock.h"
#include "platform/core/devices.h"
#include "platform/core/library.h"
#include "platform/core/locale.h"
#include "platform/core/modules.h"
#include "platform/core/network.h"
#include "platform/core/notify.h"
#include "platform/core/registry.h"
#include "platform/core/shell.h"
#include "platform/core/window_system.h"
#include "service/accounting.h"
#include "service/battery_readout.h"
#include "service/icon_drawing.h"
#include "service/notify_icon_window.h"
#include "service/service_ports.h"
#include "service/shell_notifier.h"
#include "service/soft_reset.h"
#include "service/statistics_popup.h"
#include "service/traffic_sources.h"

namespace service {

inline constexpr uint32_t kPollTimerId = 1;
inline constexpr uint32_t kPollPeriodMs = 1000;
inline constexpr uint32_t kBubbleOkCommand = 10;
inline constexpr uint32_t kConnectionsChangedMessage = platform::WM_USER + 14;
inline constexpr uint32_t kRotationChangedMessage = platform::WM_USER + 15;

// The numbers of the five names the service answers, registered once at program start.
struct ServiceMessages {
  uint32_t request_data = 0;
  uint32_t profile_before = 0;
  uint32_t profile_after = 0;
  uint32_t options_changed = 0;
  uint32_t connect = 0;
};
ServiceMessages RegisterServiceMessages(platform::WindowSystem& ws);

// What the service works with; built by the program's main() and passed down. Everything must
// outlive the window.
struct ServiceFacilities {
  platform::WindowSystem& ws;
  platform::Registry& registry;
  platform::Clock& clock;
  platform::TimeZone& zone;
  platform::Locale& locale;
  platform::Network& network;
  platform::Devices& devices;
  platform::Libraries& libraries;
  platform::Modules& modules;
  platform::Shell& shell;
  platform::RegistryNotifications& notifications;
  const common::HistoryStore& history;
  const common::LocalizationTable& texts;
  ServiceMessages messages;
  OsVersion os;
  // Called on every tick of the one-second timer, before the accounting's tick (the program
  // looks at the registry's watched values here, so the idle service wakes once a second).
  std::function<void()> each_second = {};
  // The battery figures of the icon's battery bar; nullptr: full, on external power.
  BatteryReadout* battery = nullptr;
  // The pop-up's brightness scale; nullptr: no markers, taps on it do nothing.
  devicesupport::BacklightControl* backlight = nullptr;
  // Host path of the pop-up's skin picture; empty or undecodable: the built-in skin.
  std::string skin_path = {};
};

// Counts of what arrived by WM_COPYDATA, and how punctual the one-second timer was, for
// diagnostics and measurements.
struct ReportCounts {
  uint64_t counted = 0;
  uint64_t refused = 0;  // blocks too short to be a report
  uint64_t ticks = 0;
  uint64_t late_ticks = 0;       // more than 1.25 s after the one before
  uint32_t longest_tick_ms = 0;  // the longest time between two ticks
};

class ServiceWindow : public NotifyIconWindow, private ServiceHost, private PopupHost {
 public:
  // Construct: the accounting's state and the traffic sources switched on; no window yet.
  explicit ServiceWindow(const ServiceFacilities& f);
  ~ServiceWindow() override;

  // Creates the window under `taskbar` (kNoWindow: none found; the service then runs without a
  // window, counting nothing), reloads the settings, restores the previous run's counters, asks
  // for the registry notifications and registers with the traffic driver. False without window.
  bool Start(platform::Hwnd taskbar);
  // The window server that held the window went away (devicehost ended) and `taskbar` is the
  // taskbar of the server that serves the device now: makes the window anew under it, takes the
  // message numbers that server gave, and hands the new window to the driver and to the
  // registry watches. The window from before keeps counting the reports the driver still sends
  // it for a minute, then goes. Also for a service that started without a taskbar. False when
  // the window cannot be made (the one from before, if any, goes on).
  bool Reattach(platform::Hwnd taskbar, const ServiceMessages& messages);

  Accounting& accounting() { return *accounting_; }
  // Reads the three icon bars from the product key, then UpdateLevels.
  void LoadIconBars();
  // Recomputes the bars' levels from the running figures; the icon is repainted when what it
  // shows changed.
  void UpdateLevels();
  const IconView& icon_view() const { return view_; }
  StatisticsPopup& popup() { return *popup_; }
  // Chart taps that started the main application.
  uint32_t main_application_requests() const { return main_application_requests_; }
  const ReportCounts& report_counts() const { return counts_; }

 protected:
  platform::LResult WindowProc(uint32_t msg, platform::WParam wparam,
                               platform::LParam lparam) override;
  platform::LResult FormerWindowProc(platform::Hwnd hwnd, uint32_t msg, platform::WParam wparam,
                                     platform::LParam lparam) override;
  void DrawIcon(gfx::DeviceContext& dc) override;

 private:
  // ServiceHost.
  std::string ProgramPath(uint32_t program) override;
  void QuietPeriodNotice() override;
  void LevelsChanged() override;
  void RequestQuit() override;
  // PopupHost.
  PopupFigures FiguresForPopup() override;
  void ConnectOrDisconnect() override;
  void StartMainApplication() override;

  void NoteTick();
  // The one-second tick: the accounting's and the window's.
  void PollTick();
  // A data request puts the ticks in step with it (see the .cpp).
  void TickInStepWithRequest();
  platform::LResult OnCopyData(const platform::CopyDataStruct& data);
  void AnswerDataRequest(platform::Hwnd requester, uint32_t period);
  std::optional<platform::LResult> OnRegisteredMessage(uint32_t msg, platform::WParam wparam,
                                                       platform::LParam lparam);
  // The registry watches and the driver's registration for the current window.
  void Attach();
  void WatchRegistry();
  void DropFormerWindows();

  ServiceFacilities f_;
  ShellNotifier notifier_;
  TrafficSources sources_;
  SoftResetOffer soft_reset_;
  std::unique_ptr<Accounting> accounting_;
  std::vector<platform::NotifyHandle> watches_;
  // Windows made under a window server that went away, and the ticks since the last was left.
  std::vector<platform::Hwnd> former_;
  uint32_t ticks_since_reattach_ = 0;
  ReportCounts counts_;
  uint32_t last_tick_ms_ = 0;
  uint64_t ticks_at_step_ = 0;  // the tick count when a request last moved the ticks
  // What the icon shows, and whether it was painted since the window was made.
  std::unique_ptr<StatisticsPopup> popup_;
  uint32_t main_application_requests_ = 0;
  IconBars bars_ = IconView{}.bars;
  IconView view_;
  bool painted_ = false;
  // Five-second checks in a row without traffic, and the report count at the last one.
  uint32_t quiet_checks_ = 0;
  uint64_t counted_at_check_ = 0;
  bool history_failing_ = false;
};

}  // namespace service
