// Following the device's power source: PowerMonitor runs one worker that learns of power
// changes and calls its listeners; MonitoredBattery is the listener that keeps the service's
// battery figures (charge percent, external power, the learned estimate).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/coredll.h"
#include "platform/core/library.h"
#include "platform/core/power.h"
#include "service/battery_readout.h"
#include "service/battery_statistics.h"

namespace service {

class PowerListener {
 public:
  virtual ~PowerListener() = default;
  // The power status changed (or, when polling, was read again): called on the worker.
  virtual void OnPowerInfo(const platform::PowerStatus& status) = 0;
  // The device woke up.
  virtual void OnPowerOn() {}
};

// The platform's message-queue calls that deliver power notifications ("coredll.dll").
struct PowerQueueCalls {
  platform::coredll::CreateMsgQueueFn* create = nullptr;
  platform::coredll::ReadMsgQueueFn* read = nullptr;
  platform::coredll::CloseMsgQueueFn* close = nullptr;
  platform::coredll::RequestPowerNotificationsFn* request = nullptr;
  platform::coredll::StopPowerNotificationsFn* stop = nullptr;
  std::shared_ptr<platform::Library> library;  // kept loaded while the calls are kept
};
// Looked up by name in "coredll.dll"; nullopt when the library or any of the five is missing.
std::optional<PowerQueueCalls> FindPowerQueueCalls(platform::Libraries& libraries);

// One worker calls every listener, under the listener list's lock, while at least one is
// registered. With `queues` it sleeps on a message queue of power notifications and calls
// OnPowerInfo for each power information change and OnPowerOn for a transition to power-on;
// without, it polls the platform's cached power status every `period_ms`.
class PowerMonitor {
 public:
  static constexpr size_t kMaxListeners = 10;
  explicit PowerMonitor(platform::Power& power, uint32_t period_ms = 4000,
                        std::optional<PowerQueueCalls> queues = std::nullopt)
      : power_(power), period_ms_(period_ms), queues_(queues) {}
  ~PowerMonitor();
  PowerMonitor(const PowerMonitor&) = delete;
  PowerMonitor& operator=(const PowerMonitor&) = delete;

  // False when 10 listeners are registered. Starts the worker.
  bool Register(PowerListener* listener);
  // False when not registered. The last one stops the worker.
  bool Unregister(PowerListener* listener);
  bool running() const { return worker_.joinable(); }

 private:
  void Start();
  void Stop();
  void Run();
  void RunQueue();
  template <typename Call>
  void ForEachListener(Call call);

  platform::Power& power_;
  const uint32_t period_ms_;
  const std::optional<PowerQueueCalls> queues_;
  platform::coredll::Handle queue_ = nullptr;  // the worker's queue while it waits (stop_mutex_)
  std::mutex listeners_mutex_;
  std::vector<PowerListener*> listeners_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::thread worker_;
};

// The service's battery: on each power report it reads the status afresh, updates the
// statistics and the estimator and keeps the percent; Battery() is what the icon, the pop-up
// and the data replies show. The worker's update and the window thread's reading take turns
// on one lock (an update holds it for the registry work of a percent change).
class MonitoredBattery : public PowerListener, public BatteryReadout {
 public:
  MonitoredBattery(platform::Power& power, platform::Clock& clock,
                   std::unique_ptr<BatteryStatistics> statistics,
                   std::unique_ptr<BatteryEstimator> estimator);

  void OnPowerInfo(const platform::PowerStatus& status) override;
  BatteryFigures Battery() override;
  // Milliseconds left as the estimator gives them: 0 on external power, 0xFFFFFFFF unknown.
  uint32_t RemainingTime();

 private:
  platform::Power& power_;
  platform::Clock& clock_;
  std::unique_ptr<BatteryStatistics> statistics_;
  std::unique_ptr<BatteryEstimator> estimator_;
  std::mutex update_mutex_;  // the estimator's fields between the worker and the readers
  std::atomic<uint32_t> percent_{100};
  std::atomic<bool> external_{true};
  std::atomic<bool> read_{false};
};

}  // namespace service
