// The traffic driver's core: answers the control codes of "NLG0:" and, once a window is
// registered, sends it one traffic report per transfer, in order, none dropped. Reports come
// from a scenario (played by time after the first registration) or are offered live.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/traffic_report.h"
#include "platform/core/devices.h"
#include "platform/core/event_loop.h"
#include "platform/linux/devices/socket_device.h"

namespace netlog {

// The codes of "NLG0:".
inline constexpr uint32_t kCodeStartLogging = 1;
inline constexpr uint32_t kCodeStopLogging = 2;
inline constexpr uint32_t kCodeRegisterWindow = 9;  // input: the window handle as the value
inline constexpr uint32_t kCodeQuietPeriod = 10;
// Our own: answers a line of "key=value" fields about the driver's state (for devicectl and
// tests): window, logging, sent, undelivered, pending, registrations, quiet, links.
inline constexpr uint32_t kCodeStatus = 0x4E4C0100;

// Where reports go: the window system in netlogd, a list in tests.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Sends one report to the window without waiting for its answer; false when it could not be
  // delivered (no such window). Called on the driver's loop thread.
  virtual bool Send(uint32_t window, std::span<const unsigned char> report) = 0;
  // A window was registered (a chance to find the window system again). Loop thread.
  virtual void Registered() {}
};

// A scenario report ready to send: the report and how many times in a row.
struct TimedReport {
  uint32_t at_ms = 0;
  common::TrafficReport report;
  uint32_t repeat = 1;
};

// Where a scenario's reports come from, in order of time: a list, or a file read as it plays.
class ScenarioSource {
 public:
  virtual ~ScenarioSource() = default;
  // The report due next; nullptr after the last. Stays valid until Next().
  virtual const TimedReport* Peek() = 0;
  virtual void Next() = 0;
};

class NetlogDriver {
 public:
  // `loop` and `sink` must outlive the driver. Everything but Control() runs on the loop's
  // thread.
  NetlogDriver(platform::EventLoop& loop, ReportSink& sink) : loop_(loop), sink_(sink) {}
  NetlogDriver(const NetlogDriver&) = delete;
  NetlogDriver& operator=(const NetlogDriver&) = delete;

  // One control code; any thread. The change is made on the loop's thread, in the order the
  // codes came; the answer does not wait for it.
  platform::linux_backend::IoReply Control(uint32_t code, const platform::IoInput& input,
                                           uint32_t output_size);

  // Plays the reports of `source` (`total` of them, repeats counted) after the first
  // registration. With `then_exit` the loop is quit once the last one was sent.
  void SetScenario(std::unique_ptr<ScenarioSource> source, uint64_t total, bool then_exit);
  // The same for a list in order of at_ms.
  void SetScenario(std::vector<TimedReport> reports, bool then_exit);
  // A live report: sent at once when a window is registered and logging is on, else dropped
  // (nobody is counting).
  void Offer(const common::TrafficReport& report);
  // Extra text for the status ("links=GPRS:up").
  void SetLinksText(std::function<std::string()> links) { links_text_ = std::move(links); }
  // Told of each registered window (loop thread), so that a driver started again can go on
  // sending to it.
  void SetRegistrationHook(std::function<void(uint32_t window)> hook) {
    on_registered_ = std::move(hook);
  }

  // Counts, for the status and the end-of-run line (loop thread).
  uint64_t sent() const { return sent_; }
  uint64_t undelivered() const { return undelivered_; }
  bool deliverable() const { return window_ != 0 && logging_; }
  // The status line (loop thread), and refreshing what Control() answers with it.
  std::string StatusText() const;
  void PublishStatus();

 private:
  void Apply(uint32_t code, uint32_t value);
  void Pump();
  void Deliver(const common::TrafficReport& report);

  platform::EventLoop& loop_;
  ReportSink& sink_;
  std::function<std::string()> links_text_;
  std::function<void(uint32_t)> on_registered_;

  // Loop thread.
  uint32_t window_ = 0;
  bool logging_ = true;
  uint64_t registrations_ = 0;
  uint64_t quiet_notices_ = 0;
  uint64_t sent_ = 0;
  uint64_t undelivered_ = 0;
  std::unique_ptr<ScenarioSource> scenario_;
  uint64_t scenario_total_ = 0;  // reports in it, repeats counted
  uint64_t scenario_done_ = 0;   // of them sent (delivered or not)
  uint32_t next_copies_ = 0;     // of the report due next, already sent
  bool then_exit_ = false;
  bool playing_ = false;
  bool pump_queued_ = false;
  uint32_t timer_ = 0;
  std::chrono::steady_clock::time_point started_;

  // What Control() answers a status request with, refreshed by the loop thread.
  mutable std::mutex status_mu_;
  std::string status_;
};

}  // namespace netlog
