/*
 * Runs the driver's side on one event loop. Control answers I/O control codes at once and posts
 * the state changes as tasks. Apply changes the logging and window state on the loop and then
 * calls Pump. Pump replays a scenario's timed reports against a steady clock in bounded batches,
 * then either arms a timer or posts itself again. Every change republishes a status line under
 * status_mu_, so kCodeStatus can be answered from any thread.
 */
#include "drivers/netlog/netlog_driver.h"

#include <cinttypes>
#include <cstdio>

namespace netlog {

namespace {

using platform::linux_backend::IoReply;

// Reports sent in one turn of the loop before the loop gets to its other events.
constexpr int kReportsPerTurn = 4096;

}  // namespace

IoReply NetlogDriver::Control(uint32_t code, const platform::IoInput& input, uint32_t) {
  switch (code) {
    case kCodeStartLogging:
    case kCodeStopLogging:
    case kCodeQuietPeriod:
      // The change is only queued, so a success reply says nothing about whether Apply has run
      // yet.
      loop_.PostTask([this, code] { Apply(code, 0); });
      return IoReply::Success();
    case kCodeRegisterWindow: {
      uint32_t window = 0;
      if (input.value) {
        window = *input.value;
      } else if (input.bytes.size() == 4) {
        // The four bytes are read least significant first: bytes 78 56 34 12 give 0x12345678.
        for (int i = 3; i >= 0; --i) window = (window << 8) | input.bytes[i];
      } else {
        return IoReply::Failure(platform::kErrorInvalidParameter);
      }
      // A zero window is refused like a malformed one, so Apply never receives zero from here.
      if (window == 0) return IoReply::Failure(platform::kErrorInvalidParameter);
      loop_.PostTask([this, window] { Apply(kCodeRegisterWindow, window); });
      return IoReply::Success();
    }
    case kCodeStatus: {
      std::lock_guard lock(status_mu_);
      // Reads only the published copy under the mutex and touches no loop state.
      return IoReply::Success(status_);
    }
    default:
      return IoReply::Failure(platform::kErrorNotSupported);
  }
}

namespace {

class ListSource : public ScenarioSource {
 public:
  explicit ListSource(std::vector<TimedReport> reports) : reports_(std::move(reports)) {}
  // Returns null once every report was handed out; Next moves past the current one.
  const TimedReport* Peek() override { return next_ < reports_.size() ? &reports_[next_] : nullptr; }
  void Next() override { ++next_; }

 private:
  std::vector<TimedReport> reports_;
  size_t next_ = 0;
};

}  // namespace

void NetlogDriver::SetScenario(std::unique_ptr<ScenarioSource> source, uint64_t total,
                               bool then_exit) {
  scenario_ = std::move(source);
  scenario_total_ = total;
  then_exit_ = then_exit;
  PublishStatus();
}

void NetlogDriver::SetScenario(std::vector<TimedReport> reports, bool then_exit) {
  uint64_t total = 0;
  // The total counts deliveries: each report counts its repeat times.
  for (const TimedReport& r : reports) total += r.repeat;
  SetScenario(std::make_unique<ListSource>(std::move(reports)), total, then_exit);
}

void NetlogDriver::Apply(uint32_t code, uint32_t value) {
  switch (code) {
    case kCodeStartLogging:
      logging_ = true;
      break;
    case kCodeStopLogging:
      logging_ = false;
      break;
    case kCodeQuietPeriod:
      ++quiet_notices_;
      break;
    case kCodeRegisterWindow:
      // A new registration (the service started again) takes over; a scenario keeps its
      // clock from the first one, so what is left of it goes to the new window.
      window_ = value;
      logging_ = true;
      ++registrations_;
      sink_.Registered();
      if (on_registered_) on_registered_(value);
      // Only the first registration starts the clock, because playing_ stays set afterwards.
      if (scenario_ && !playing_) {
        playing_ = true;
        started_ = std::chrono::steady_clock::now();
      }
      break;
  }
  // Runs after every code, so resumed logging or a new window delivers what is already due.
  Pump();
}

void NetlogDriver::Offer(const common::TrafficReport& report) {
  if (deliverable()) Deliver(report);
  PublishStatus();
}

void NetlogDriver::Deliver(const common::TrafficReport& report) {
  std::array<unsigned char, common::kTrafficReportSize> bytes = common::EncodeTrafficReport(report);
  if (sink_.Send(window_, bytes)) {
    ++sent_;
  } else {
    ++undelivered_;
  }
}

void NetlogDriver::Pump() {
  pump_queued_ = false;
  // When not playing or not deliverable nothing is scheduled; the next Apply calls Pump again.
  if (playing_ && deliverable()) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started_)
                       .count();
    int budget = kReportsPerTurn;
    const TimedReport* r = scenario_->Peek();
    // Stops at the first report not yet due, so reports play as timed only when ordered by at_ms.
    while (r && r->at_ms <= elapsed && budget > 0) {
      Deliver(r->report);
      ++scenario_done_;
      --budget;
      // next_copies_ counts deliveries of the current report; with repeat 3 it is delivered three
      // times before the source moves on.
      if (++next_copies_ >= r->repeat) {
        scenario_->Next();
        r = scenario_->Peek();
        next_copies_ = 0;
      }
    }
    if (!r) {
      PublishStatus();
      if (then_exit_) loop_.Quit(0);
      return;
    }
    if (budget == 0) {
      // A spent budget posts Pump again instead of waiting, so other loop events run between
      // batches; pump_queued_ stops duplicate posts until Pump runs.
      if (!pump_queued_) {
        pump_queued_ = true;
        loop_.PostTask([this] { Pump(); });
      }
    } else {
      // Cancels any earlier timer, so at most one timer is pending.
      if (timer_ != 0) loop_.CancelTimer(timer_);
      // at_ms exceeds elapsed here because the loop stopped on this report; for example, elapsed
      // 1200 and at_ms 1500 give a 300 ms timer.
      uint32_t wait = static_cast<uint32_t>(r->at_ms - elapsed);
      timer_ = loop_.StartTimer(wait, false, [this] {
        timer_ = 0;
        Pump();
      });
    }
  }
  PublishStatus();
}

std::string NetlogDriver::StatusText() const {
  char text[256];
  std::snprintf(text, sizeof(text),
                "window=0x%08" PRIX32 " logging=%d registrations=%" PRIu64 " sent=%" PRIu64
                " undelivered=%" PRIu64 " pending=%" PRIu64 " quiet=%" PRIu64,
                window_, logging_ ? 1 : 0, registrations_, sent_, undelivered_,
                scenario_total_ - scenario_done_, quiet_notices_);
  std::string status = text;
  if (links_text_) status += " links=" + links_text_();
  return status;
}

void NetlogDriver::PublishStatus() {
  std::string status = StatusText();
  // The text is built outside the lock; only the swap is locked.
  std::lock_guard lock(status_mu_);
  status_ = std::move(status);
}

}  // namespace netlog
