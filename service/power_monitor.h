// Following the device's power source: PowerMonitor runs one worker that learns of power
// changes and calls its listeners; MonitoredBattery is the listener that keeps the service's
// battery figures (charge percent, external power, the learned estimate).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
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

// The worker polls the platform's cached power status every `period_ms` (the platform does
// not deliver power notifications to programs here) and calls every listener with it, under
// the listener list's lock. It runs while at least one listener is registered.
class PowerMonitor {
 public:
  static constexpr size_t kMaxListeners = 10;
  explicit PowerMonitor(platform::Power& power, uint32_t period_ms = 4000)
      : power_(power), period_ms_(period_ms) {}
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

  platform::Power& power_;
  const uint32_t period_ms_;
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
