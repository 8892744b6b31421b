#include "service/power_monitor.h"

#include <algorithm>
#include <chrono>

namespace service {

PowerMonitor::~PowerMonitor() { Stop(); }

bool PowerMonitor::Register(PowerListener* listener) {
  {
    std::lock_guard lock(listeners_mutex_);
    if (listeners_.size() >= kMaxListeners) return false;
    listeners_.push_back(listener);
  }
  Start();
  return true;
}

bool PowerMonitor::Unregister(PowerListener* listener) {
  bool empty = false;
  {
    std::lock_guard lock(listeners_mutex_);
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    empty = listeners_.empty();
  }
  if (empty) Stop();
  return true;
}

void PowerMonitor::Start() {
  if (worker_.joinable()) return;
  {
    std::lock_guard lock(stop_mutex_);
    stop_ = false;
  }
  worker_ = std::thread([this] { Run(); });
}

void PowerMonitor::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(stop_mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  worker_.join();
}

void PowerMonitor::Run() {
  while (true) {
    {
      std::unique_lock lock(stop_mutex_);
      if (stop_cv_.wait_for(lock, std::chrono::milliseconds(period_ms_),
                            [this] { return stop_; })) {
        return;
      }
    }
    auto status = power_.GetStatus(false);
    if (!status.ok()) continue;
    std::lock_guard lock(listeners_mutex_);
    for (PowerListener* l : listeners_) l->OnPowerInfo(*status);
  }
}

MonitoredBattery::MonitoredBattery(platform::Power& power, platform::Clock& clock,
                                   std::unique_ptr<BatteryStatistics> statistics,
                                   std::unique_ptr<BatteryEstimator> estimator)
    : power_(power),
      clock_(clock),
      statistics_(std::move(statistics)),
      estimator_(std::move(estimator)) {}

void MonitoredBattery::OnPowerInfo(const platform::PowerStatus&) {
  std::lock_guard lock(update_mutex_);
  // The report only says that something changed: the figures are read afresh.
  auto status = power_.GetStatus(true);
  if (!status.ok()) return;
  if (statistics_) statistics_->Update(*status);
  estimator_->Update(*status);
  if (status->battery_life_percent != platform::kPercentUnknown) {
    percent_ = std::min<uint32_t>(status->battery_life_percent, 100);
  }
  external_ = status->ac_line_status != platform::kAcOffline;
  read_ = true;
}

uint32_t MonitoredBattery::RemainingTime() {
  std::lock_guard lock(update_mutex_);
  return estimator_->RemainingTime();
}

BatteryFigures MonitoredBattery::Battery() {
  // Before the worker's first report, one reading of our own, so a service just started does
  // not show a full battery for four seconds.
  if (!read_) OnPowerInfo({});
  std::lock_guard lock(update_mutex_);
  BatteryFigures f;
  f.percent = percent_;
  f.on_ac = external_;
  if (!f.on_ac) {
    uint32_t ms = estimator_->RemainingTime();
    if (ms != 0xFFFFFFFFu) f.minutes_left = std::max<uint32_t>(1, ms / 60000);
  }
  return f;
}

}  // namespace service
