/*
 * Runs the power monitor's single worker and the battery listener that consumes its reports. The
 * first Register starts the worker and the last Unregister stops and joins it; stop_ together with
 * stop_mutex_ and stop_cv_ tells the worker to end. The worker either blocks on a platform message
 * queue and decodes each notification into listener calls, or polls the power status on a timer.
 * MonitoredBattery re-reads the status on every report and serves its figures under update_mutex_.
 */
#include "service/power_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

namespace service {

PowerMonitor::~PowerMonitor() { Stop(); }

bool PowerMonitor::Register(PowerListener* listener) {
  {
    std::lock_guard lock(listeners_mutex_);
    if (listeners_.size() >= kMaxListeners) return false;
    listeners_.push_back(listener);
  }
  // Start is called outside the listener lock and does nothing while a worker is already running.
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
    // Clearing the flag lets a worker started after an earlier Stop keep running instead of ending
    // at once.
    stop_ = false;
  }
  worker_ = std::thread([this] { Run(); });
}

void PowerMonitor::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(stop_mutex_);
    stop_ = true;
    // Closing the queue ends the worker's wait on it.
    if (queue_ != nullptr) queues_->close(queue_);
  }
  stop_cv_.notify_all();
  // Blocks until Run returns; the worker is woken either by the closed queue or by the condition
  // variable.
  worker_.join();
}

std::optional<PowerQueueCalls> FindPowerQueueCalls(platform::Libraries& libraries) {
  auto coredll = libraries.Load("coredll.dll");
  if (!coredll.ok()) return std::nullopt;
  PowerQueueCalls c;
  c.create = (*coredll)->FindAs<platform::coredll::CreateMsgQueueFn>("CreateMsgQueue");
  c.read = (*coredll)->FindAs<platform::coredll::ReadMsgQueueFn>("ReadMsgQueue");
  c.close = (*coredll)->FindAs<platform::coredll::CloseMsgQueueFn>("CloseMsgQueue");
  c.stop =
      (*coredll)->FindAs<platform::coredll::StopPowerNotificationsFn>("StopPowerNotifications");
  c.request = (*coredll)->FindAs<platform::coredll::RequestPowerNotificationsFn>(
      "RequestPowerNotifications");
  if (!c.create || !c.read || !c.close || !c.stop || !c.request) return std::nullopt;
  // The library is kept in the result only after all five lookups succeed, which keeps the
  // pointers loaded.
  c.library = std::move(coredll.value());
  return c;
}

template <typename Call>
void PowerMonitor::ForEachListener(Call call) {
  // Listeners are called under the lock, so a Register or Unregister from another thread waits for
  // the current round of calls to finish.
  std::lock_guard lock(listeners_mutex_);
  for (PowerListener* l : listeners_) call(*l);
}

void PowerMonitor::RunQueue() {
  namespace cd = platform::coredll;
  const PowerQueueCalls& c = *queues_;
  cd::MsgQueueOptions options;
  options.max_messages = 3;
  options.max_message_size = 216;
  options.read_access = 1;
  cd::Handle queue = c.create(nullptr, &options);
  if (queue == nullptr) return;
  cd::Handle notifications = c.request(queue, 0xFFFFFFFF);
  // If the queue or the notification request fails, the worker simply ends; it does not fall back
  // to polling.
  if (notifications == nullptr) {
    c.close(queue);
    return;
  }
  {
    std::lock_guard lock(stop_mutex_);
    // The queue is published only if Stop has not begun. Otherwise queue_ stays null, the loop is
    // skipped, and the worker goes straight to cleanup.
    if (!stop_) queue_ = queue;
  }
  constexpr uint32_t kTransition = 1, kInfoChange = 8, kPowerOn = 0x00010000;
  alignas(uint32_t) uint8_t buffer[648];
  while (queue_ != nullptr) {
    uint32_t got = 0, flags = 0;
    // Waits until a message arrives or Stop closes the queue.
    const bool read = c.read(queue, buffer, sizeof buffer, &got, 0xFFFFFFFF, &flags) != 0;
    {
      std::unique_lock lock(stop_mutex_);
      // The flag is checked after every read, so a message read during shutdown is never
      // delivered.
      if (stop_) break;
      // A read that failed for another reason (a message too long for the buffer) is retried
      // after a pause, so a queue gone wrong cannot spin the worker.
      if (!read &&
          stop_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; }))
        break;
    }
    // Messages are read as a 16-byte header followed by the payload. The type is in bytes 0..3 and
    // the flags in bytes 4..7.
    if (!read || got < 16) continue;
    uint32_t type, message_flags;
    // memcpy reads the words without any alignment or aliasing assumption about the buffer.
    std::memcpy(&type, buffer, 4);
    std::memcpy(&message_flags, buffer + 4, 4);
    if (type == kTransition && (message_flags & kPowerOn)) {
      ForEachListener([](PowerListener& l) { l.OnPowerOn(); });
    } else if (type == kInfoChange) {
      platform::PowerStatus status;
      // If the message is too short for a status record, listeners still receive a default status.
      if (got >= 16 + platform::kPowerStatusRecordSize) {
        status = platform::DecodePowerStatusRecord(
            std::span<const uint8_t, platform::kPowerStatusRecordSize>(
                buffer + 16, platform::kPowerStatusRecordSize));
      }
      ForEachListener([&](PowerListener& l) { l.OnPowerInfo(status); });
    }
  }
  // Notifications are stopped first; then queue_ is cleared under the lock so Stop no longer
  // touches the queue, and the queue is closed here.
  c.stop(notifications);
  {
    std::lock_guard lock(stop_mutex_);
    queue_ = nullptr;
  }
  c.close(queue);  // fails when Stop closed it already
}

void PowerMonitor::Run() {
  if (queues_) return RunQueue();
  while (true) {
    {
      std::unique_lock lock(stop_mutex_);
      // The wait returns true only when stop_ is set; a timeout means one polling period has
      // passed.
      if (stop_cv_.wait_for(lock, std::chrono::milliseconds(period_ms_),
                            [this] { return stop_; })) {
        return;
      }
    }
    auto status = power_.GetStatus(false);
    // A failed reading skips that round and the worker waits again.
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
  // An unknown percent keeps the previous value, and larger values are clamped to 100.
  if (status->battery_life_percent != platform::kPercentUnknown) {
    percent_ = std::min<uint32_t>(status->battery_life_percent, 100);
  }
  // Any AC status other than offline, unknown included, counts as external power.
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
    // An unknown time leaves minutes_left unset. Other values round down but never below 1: 30000
    // ms gives 1 and 150000 ms gives 2.
    if (ms != 0xFFFFFFFFu) f.minutes_left = std::max<uint32_t>(1, ms / 60000);
  }
  return f;
}

}  // namespace service
