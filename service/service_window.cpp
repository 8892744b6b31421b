#include "service/service_window.h"

#include <cstdio>

#include "common/messages.h"
#include "common/traffic_report.h"

namespace service {
namespace {

constexpr std::string_view kRotationKey = "System\\GDI\\Rotation";
// Quiet five-second checks between two quiet-period notices after the first: an hour.
constexpr uint32_t kQuietRemindEvery = 720;
// Ticks a window left behind by a re-attach stays for the reports the driver sent it before it
// learned of the new one (they may come on a connection of their own, after newer reports).
constexpr uint32_t kFormerWindowTicks = 60;

}  // namespace

ServiceMessages RegisterServiceMessages(platform::WindowSystem& ws) {
  ServiceMessages m;
  m.request_data = ws.RegisterWindowMessage(common::kRequestDataMessage);
  m.profile_before = ws.RegisterWindowMessage(common::kProfileChangedBeforeMessage);
  m.profile_after = ws.RegisterWindowMessage(common::kProfileChangedAfterMessage);
  m.options_changed = ws.RegisterWindowMessage(common::kOptionsChangedMessage);
  m.connect = ws.RegisterWindowMessage(common::kConnectMessage);
  return m;
}

ServiceWindow::ServiceWindow(const ServiceFacilities& f)
    : NotifyIconWindow(f.ws, f.registry),
      f_(f),
      notifier_(f.shell),
      sources_(f.devices, f.libraries),
      soft_reset_(f.registry, f.shell, f.libraries, f.os) {
  accounting_ = std::make_unique<Accounting>(AccountingDeps{
      f.clock, f.zone, f.locale, f.registry, f.network, f.history, f.texts, notifier_, *this});
  sources_.StartSources();
  popup_ = std::make_unique<StatisticsPopup>(
      PopupDeps{f.ws, f.clock, f.zone, f.locale, f.texts, *this, f.backlight, f.skin_path});
  SetPopup(popup_.get());
}

ServiceWindow::~ServiceWindow() {
  SetPopup(nullptr);
  popup_.reset();
  for (platform::NotifyHandle h : watches_) (void)f_.notifications.Unregister(h);
  DropFormerWindows();
}

bool ServiceWindow::Start(platform::Hwnd taskbar) {
  bool created = taskbar != platform::kNoWindow && Create(taskbar, common::kServiceWindowTitle);
  if (created) {
    notifier_.SetSink(hwnd(), in_vga() ? kWarningIconVga : kWarningIconQvga);
  }
  accounting_->Start();
  if (!created) return false;
  LoadIconBars();
  ApplyIconPlacement();
  Attach();
  return true;
}

bool ServiceWindow::Reattach(platform::Hwnd taskbar, const ServiceMessages& messages) {
  platform::Hwnd before = hwnd();
  if (!Create(taskbar, common::kServiceWindowTitle)) return false;
  f_.messages = messages;
  if (before != platform::kNoWindow) {
    // The new window's timer ticks from now on; the old one only takes reports.
    ws_.KillTimer(before, kPollTimerId);
    former_.push_back(before);
    ticks_since_reattach_ = 0;
  }
  notifier_.SetSink(hwnd(), in_vga() ? kWarningIconVga : kWarningIconQvga);
  painted_ = false;
  LoadIconBars();
  ApplyIconPlacement();
  Attach();
  return true;
}

void ServiceWindow::Attach() {
  for (platform::NotifyHandle h : watches_) (void)f_.notifications.Unregister(h);
  watches_.clear();
  WatchRegistry();
  if (!sources_.RegisterWithDriver(hwnd())) soft_reset_.AskForSoftReset(hwnd());
}

void ServiceWindow::DropFormerWindows() {
  for (platform::Hwnd h : former_) {
    ws_.SetWindowUserData(h, nullptr);
    ws_.DestroyWindow(h);
  }
  former_.clear();
}

void ServiceWindow::WatchRegistry() {
  struct Watch {
    std::string_view key, value;
    uint32_t message;
  };
  const Watch watches[] = {
      {platform::kCellularStateKey, platform::kStateDescriptions, kConnectionsChangedMessage},
      {platform::kModemStateKey, platform::kStateDescriptions, kConnectionsChangedMessage},
      {kRotationKey, "Angle", kRotationChangedMessage}};
  for (const Watch& w : watches) {
    auto handle = f_.notifications.Register(platform::RegRoot::kLocalMachine, w.key, w.value,
                                            hwnd(), w.message);
    if (handle.ok()) watches_.push_back(*handle);
  }
}

std::string ServiceWindow::ProgramPath(uint32_t program) {
  return f_.modules.ModuleFileName(program);
}

void ServiceWindow::QuietPeriodNotice() {
  // The driver learns that a quiet period began; while it lasts, it is reminded once an hour
  // rather than every five seconds, so that an idle service does not open the driver (and the
  // device record its calls) to say nothing new.
  if (counts_.counted != counted_at_check_) quiet_checks_ = 0;
  counted_at_check_ = counts_.counted;
  if (quiet_checks_++ % kQuietRemindEvery == 0) sources_.QuietPeriodNotice();
}

void ServiceWindow::LevelsChanged() { UpdateLevels(); }

void ServiceWindow::LoadIconBars() {
  common::SettingsKey product = common::ProductKey(f_.registry);
  for (int i = 0; i < common::kIconBarCount; ++i) {
    std::optional<std::string> text = product.TryReadText(common::IconBarValueName(i));
    bars_[i] = common::ParseIconBar(i, text ? &*text : nullptr);
  }
  UpdateLevels();
}

void ServiceWindow::UpdateLevels() {
  Accounting& a = *accounting_;
  const Figures& fig = a.figures();
  const TrafficTotals& session = a.Live().session;
  common::IconBarInputs in;
  in.speed = a.speed().Current();
  in.session = session.received_bytes + session.sent_bytes;
  in.day = fig.today_traffic;
  in.day_inclusive = fig.day_inclusive;
  in.month = fig.month_traffic;
  in.month_inclusive = fig.inclusive;
  in.block_size = common::BlockSize(a.tariff().block_index);
  in.battery = f_.battery != nullptr ? f_.battery->Battery().percent : 100;
  IconView now{bars_, common::IconBarLevels(bars_, in, a.counting_enabled()), a.connected()};
  if (hwnd() == platform::kNoWindow) {
    view_ = now;
    return;
  }
  // The idle service stays asleep: the icon is repainted only when what it shows changed.
  if (painted_ && now == view_) return;
  painted_ = true;
  view_ = now;
  ws_.InvalidateRect(hwnd(), nullptr, true);
  ws_.InvalidateRect(hwnd(), nullptr, false);
}

PopupFigures ServiceWindow::FiguresForPopup() {
  Accounting& a = *accounting_;
  PopupFigures f;
  f.popup_type = common::ProductKey(f_.registry).TryReadDword("popuptype").value_or(0);
  f.period = a.ComputePeriod(f.popup_type < kPeriodSession ? f.popup_type : kPeriodSession);
  const TrafficTotals& session = a.Live().session;
  f.block = BlockUsagePercent(a.tariff(), session.received_bytes + session.sent_bytes);
  f.speed = a.speed().Current();
  f.day_inclusive = DayInclusivePercent(a.figures());
  f.inclusive_left = InclusiveLeftOf(a.figures());
  for (int k = 0; k < 7; ++k) f.week[k] = a.stats().bucket(k + 1).Bytes();
  f.connected = a.connected();
  f.profile_name = common::ActiveProfileKey(f_.registry).TryReadText("name");
  if (f_.battery != nullptr) f.battery = f_.battery->Battery();
  return f;
}

void ServiceWindow::ConnectOrDisconnect() { accounting_->ConnectOrDisconnect(); }

void ServiceWindow::StartMainApplication() {
  // "languagedir" names the installation folder; a device installed without it still has the
  // program in the default folder.
  std::string folder = common::ProductKey(f_.registry).ReadText("languagedir", "");
  if (folder.empty()) folder = "\\Program Files\\Tallyband";
  ++main_application_requests_;
  (void)f_.shell.Execute(folder + "\\Tallyband.exe", "", platform::SW_SHOW);
}

void ServiceWindow::DrawIcon(gfx::DeviceContext& dc) { DrawIconBars(dc, dpi(), view_); }

void ServiceWindow::RequestQuit() {
  // The hour waits in memory and in the registry's pending pair, and the flush is tried again at
  // the next check: ending the service here would leave every later transfer uncounted, as
  // nothing starts it again.
  if (!history_failing_) {
    std::fprintf(stderr, "Tallyvigil: the history file cannot be written; the hour is kept\n");
  }
  history_failing_ = true;
}

platform::LResult ServiceWindow::WindowProc(uint32_t msg, platform::WParam wparam,
                                            platform::LParam lparam) {
  switch (msg) {
    case platform::WM_CREATE:
      ws_.SetTimer(hwnd(), kPollTimerId, kPollPeriodMs);
      return 0;
    case platform::WM_TIMER:
      if (wparam == kPollTimerId) PollTick();
      return NotifyIconWindow::WindowProc(msg, wparam, lparam);
    case platform::WM_COPYDATA:
      return OnCopyData(*reinterpret_cast<const platform::CopyDataStruct*>(lparam));
    case platform::WM_COMMAND:
      if ((wparam & 0xFFFF) == kBubbleOkCommand) {
        accounting_->OnBubbleOk(static_cast<uint32_t>(lparam));
        return 0;
      }
      break;
    case platform::WM_CLOSE:
      sources_.StopSources();  // the window and its timer stay
      return 0;
    case platform::WM_DESTROY:
      // The hour in progress is saved before the service ends, so the next start continues it.
      accounting_->SaveCounters(true);
      ws_.Quit(0);
      return 0;
    case kConnectionsChangedMessage:
      accounting_->RefreshConnections();
      return 0;
    case kRotationChangedMessage:
      ApplyIconPlacement();
      return 0;
    default:
      if (auto handled = OnRegisteredMessage(msg, wparam, lparam)) return *handled;
      break;
  }
  return NotifyIconWindow::WindowProc(msg, wparam, lparam);
}

platform::LResult ServiceWindow::FormerWindowProc(platform::Hwnd hwnd, uint32_t msg,
                                                  platform::WParam wparam,
                                                  platform::LParam lparam) {
  // Reports the driver sent before it was told of the new window.
  if (msg == platform::WM_COPYDATA) {
    return OnCopyData(*reinterpret_cast<const platform::CopyDataStruct*>(lparam));
  }
  return NotifyIconWindow::FormerWindowProc(hwnd, msg, wparam, lparam);
}

void ServiceWindow::PollTick() {
  NoteTick();
  if (!former_.empty() && ++ticks_since_reattach_ >= kFormerWindowTicks) DropFormerWindows();
  if (f_.each_second) f_.each_second();
  accounting_->Tick();
  // Once every waiting record is written, the failing streak ends (its message is shown again
  // the next time).
  if (history_failing_) history_failing_ = !accounting_->unwritten().empty();
}

void ServiceWindow::TickInStepWithRequest() {
  // The idle service wakes for its tick and for each request of the Today item (every two
  // seconds). A request moves the ticks into step with it, so that every other tick comes in
  // the request's wake-up: when the last tick was less than a quarter second ago, the next one
  // comes a second after the request (a tick at most a quarter second later, so never late);
  // otherwise the tick runs now, with the request, and the next a second after. One move per
  // tick at most, so requests however frequent neither hold the ticks back nor multiply them.
  if (hwnd() == platform::kNoWindow || counts_.ticks <= ticks_at_step_) return;
  const bool tick_now = f_.clock.TickCount() - last_tick_ms_ >= kPollPeriodMs / 4;
  ws_.SetTimer(hwnd(), kPollTimerId, kPollPeriodMs);
  if (tick_now) PollTick();
  ticks_at_step_ = counts_.ticks;
}

void ServiceWindow::NoteTick() {
  uint32_t now = f_.clock.TickCount();
  if (counts_.ticks++ > 0) {
    uint32_t gap = now - last_tick_ms_;
    if (gap > kPollPeriodMs + kPollPeriodMs / 4) ++counts_.late_ticks;
    if (gap > counts_.longest_tick_ms) counts_.longest_tick_ms = gap;
  }
  last_tick_ms_ = now;
}

platform::LResult ServiceWindow::OnCopyData(const platform::CopyDataStruct& data) {
  auto report =
      common::DecodeTrafficReport({static_cast<const unsigned char*>(data.lpData), data.cbData});
  if (!report.ok()) {
    // Only whole reports are read: a shorter block would make the service read past it.
    if (counts_.refused++ == 0) {
      std::fprintf(stderr, "Tallyvigil: refused a %u-byte block (a report has %zu)\n", data.cbData,
                   common::kTrafficReportSize);
    }
    return 0;
  }
  ++counts_.counted;
  accounting_->OnTrafficReport(*report);
  return 0;
}

std::optional<platform::LResult> ServiceWindow::OnRegisteredMessage(uint32_t msg,
                                                                    platform::WParam wparam,
                                                                    platform::LParam lparam) {
  const ServiceMessages& m = f_.messages;
  if (msg < platform::kFirstRegisteredMessage) return std::nullopt;
  if (msg == m.request_data) {
    TickInStepWithRequest();
    AnswerDataRequest(static_cast<platform::Hwnd>(wparam), static_cast<uint32_t>(lparam));
  } else if (msg == m.profile_before) {
    accounting_->ProfileChangeBefore();
  } else if (msg == m.profile_after) {
    accounting_->ReloadSettings();
  } else if (msg == m.options_changed) {
    accounting_->ReloadSettings();
    LoadIconBars();
    ApplyIconPlacement();
  } else if (msg == m.connect) {
    accounting_->ConnectOrDisconnect();
  } else {
    return std::nullopt;
  }
  return 0;
}

void ServiceWindow::AnswerDataRequest(platform::Hwnd requester, uint32_t period) {
  common::DataReply reply = accounting_->DataRequestFigures(period);
  // Without a battery readout: full, on external power.
  BatteryFigures battery = f_.battery != nullptr ? f_.battery->Battery() : BatteryFigures{};
  reply.battery_percent = static_cast<int32_t>(battery.percent);
  reply.battery_minutes = common::BatteryMinutesOfReply(
      battery.on_ac          ? std::optional<uint32_t>(0)
      : battery.minutes_left ? std::optional<uint32_t>(*battery.minutes_left * 60000)
                             : std::nullopt);
  auto bytes = common::EncodeDataReply(reply);
  platform::CopyDataStruct out;
  out.cbData = static_cast<uint32_t>(bytes.size());
  out.lpData = bytes.data();
  // The requester's send is waiting: it takes the answer before its request returns. Its result
  // tells nothing, so the service does not wait for it (a second wake-up for each request of
  // the Today item). A requester that is gone makes this a no-op.
  ws_.SendNotifyMessage(requester, platform::WM_COPYDATA, hwnd(),
                        reinterpret_cast<platform::LParam>(&out));
}

}  // namespace service
