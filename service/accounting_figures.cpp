// The figures of the periods, computed each second, and the warnings evaluated on them.
#include <cstdio>
#include <vector>

#include "common/settings.h"
#include "service/accounting.h"

namespace service {
namespace {

// Only the bubble bodies go through TranslateFormat; this title is passed as it is.
constexpr std::string_view kWarningTitle = "Traffic warning";
// The "%s" takes the rule's threshold text; the button named 'cmd:10' sends command 10, which
// OnBubbleOk handles.
constexpr std::string_view kDayWarning =
    "<html><body><p>Today's traffic exceeds %s.</p><p align=right><input type=button "
    "name='cmd:10' value='Ok'></body></html>";
constexpr std::string_view kMonthWarning =
    "<html><body><p>This month's traffic exceeds %s.</p><p align=right><input type=button "
    "name='cmd:10' value='Ok'></body></html>";

// printf of a format with one "%s" (a translation is used only when its conversions match).
std::string FormatWithText(const std::string& format, const std::string& text) {
  // A null buffer only measures the output; a negative count means the format failed, and the
  // format is then returned unformatted.
  int n = std::snprintf(nullptr, 0, format.c_str(), text.c_str());
  if (n < 0) return format;
  // One byte more than the measured length for the terminating null, which the returned string
  // leaves out.
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::snprintf(buffer.data(), buffer.size(), format.c_str(), text.c_str());
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

Figures Accounting::ComputeFigures() {
  platform::UtcSeconds now = deps_.clock.UtcNow();
  // The waiting records are added after the rescan because the history file does not hold them
  // yet.
  if (stats_.DayChanged(now)) {
    // The running hour belongs to the old day: into the file before the buckets are rebuilt.
    FlushHour();
    ResetAfterFlush(false);
    int active = common::ActiveProfile(deps_.registry);
    stats_.Rescan(now, payment_day_, deps_.history.OpenHistory(active, false));
    for (const UnwrittenRecord& u : unwritten_) {
      if (u.profile == active) stats_.AddRecord(u.record);
    }
  }
  const TrafficTotals& all = Live().all;
  // Live() has just updated live_changes_, so equal counts and an equal revision mean neither the
  // cache nor the buckets changed.
  if (!figures_stale_ && figures_changes_ == live_changes_ &&
      figures_revision_ == stats_.revision()) {
    return figures_;
  }
  stats_.SetLive(all.received_bytes, all.sent_bytes);
  figures_ = stats_.Compute(now, payment_day_, tariff_);
  figures_changes_ = live_changes_;
  figures_revision_ = stats_.revision();
  figures_stale_ = false;
  return figures_;
}

// Reads figures_ as they are; call ComputeFigures first, as ComputePeriod does, for current
// values.
PeriodFigure Accounting::PeriodFigures(uint32_t period) {
  uint32_t session = Live().session.Bytes();
  return stats_.ForPeriod(period, figures_, tariff_, session, SessionHours());
}

PeriodFigure Accounting::ComputePeriod(uint32_t period) {
  ComputeFigures();
  return PeriodFigures(period);
}

void Accounting::LoadWarnings() {
  common::SettingsKey profile = common::ActiveProfileKey(deps_.registry);
  for (int i = 0; i < common::kWarningRuleCount; ++i) {
    std::optional<std::string> text = profile.TryReadText(common::WarningValueName(i));
    warnings_[i] = common::ParseWarningRule(i, text ? &*text : nullptr);
  }
}

void Accounting::CheckWarnings(bool notify) {
  Figures f = ComputeFigures();
  for (int i = 0; i < common::kWarningRuleCount; ++i) {
    common::WarningRule& rule = warnings_[i];
    // Rules below kFirstMonthWarning compare today's traffic with the day inclusive; the rest
    // compare the month's traffic with the inclusive.
    bool day = i < common::kFirstMonthWarning;
    bool fired = day ? common::Evaluate(rule, f.today_traffic, f.day_inclusive)
                     : common::Evaluate(rule, f.month_traffic, f.inclusive);
    // Evaluate runs for every rule even when notify is false, with the rule passed by non-const
    // reference.
    if (!fired || !notify) continue;
    std::string format = deps_.texts.TranslateFormat(day ? kDayWarning : kMonthWarning);
    std::string html =
        FormatWithText(format, common::ThresholdText(rule, deps_.locale, deps_.texts));
    // The id is the same for each firing of one rule, so its bubble is found again by 20000 plus
    // the rule's index.
    deps_.notifier.AddNotification(kWarningNotificationBase + i, std::string(kWarningTitle), html);
  }
}

void Accounting::OnBubbleOk(uint32_t notification_id) {
  if (notification_id >= kWarningNotificationBase &&
      notification_id < kWarningNotificationBase + common::kWarningRuleCount) {
    deps_.notifier.RemoveNotification(notification_id);
  }
}

common::DataReply Accounting::DataRequestFigures(uint32_t lparam) {
  // lparam is used unchanged as the period and echoed back in the reply.
  PeriodFigure figure = ComputePeriod(lparam);
  common::DataReply reply;
  reply.period = lparam;
  reply.traffic = figure.traffic;
  reply.cost = figure.cost;
  reply.speed = speed_.Current();
  reply.connected = connected_ ? 1 : 0;
  return reply;
}

}  // namespace service
