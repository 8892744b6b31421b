// The two tiers of the hour in progress: the pending counters in the registry, rewritten every
// five seconds, and the history records appended about once an hour.
#include "common/settings.h"
#include "service/accounting.h"

namespace service {
namespace {

uint32_t WholeHour(uint32_t t) { return t - t % 3600; }

void WritePair(common::SettingsKey& product, int profile, uint32_t received, uint32_t sent) {
  common::PendingPairNames names = common::PendingPairNamesOf(profile);
  product.WriteDword(names.received, received);
  product.WriteDword(names.sent, sent);
}

}  // namespace

FlushOutcome Accounting::FlushHour() {
  FlushOutcome outcome;
  // Nothing to write for any profile: after an idle hour this runs every five seconds, and
  // looking up the profiles' keys would be all it did.
  if (!cache_.AnyTraffic()) return outcome;
  common::SettingsKey product = common::ProductKey(deps_.registry);
  int active = common::ActiveProfile(deps_.registry);
  // Every profile's record of this flush carries the same hour: the one in which the bytes moved.
  // The active profile's append moves "lastTime" on, and the others must not take the new value.
  const platform::UtcSeconds record_time = last_time_;
  // Appends one profile's hour; when the file cannot be written the totals stay in the cache
  // and in the pending pair (the service is asked to quit, and a restart restores them).
  auto append = [&](int profile, const std::string& key, const TrafficTotals& totals) {
    platform::Status s =
        deps_.history.AppendRecord(profile, {record_time, totals.received_bytes, totals.sent_bytes});
    if (s.ok()) return true;
    outcome.ok = false;
    outcome.kept_keys.push_back(key);
    WritePair(product, profile, totals.received_bytes, totals.sent_bytes);
    deps_.host.RequestQuit();
    return false;
  };

  TrafficTotals all = cache_.GetTotals(current_key_, kAllApps);
  if (all.Bytes() != 0 && append(active, current_key_, all)) {
    stats_.AddFlushed(all.received_bytes, all.sent_bytes);
    last_time_ = WholeHour(deps_.clock.UtcNow());
    product.WriteDword(common::kLastTimeValue, last_time_);
    WritePair(product, active, 0, 0);
  }
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    if (n == active) continue;
    std::string key = ProfileKeyOf(n);
    if (key.empty()) continue;
    TrafficTotals totals = cache_.GetTotals(key, kAllApps);
    if (totals.Bytes() != 0 && append(n, key, totals)) WritePair(product, n, 0, 0);
  }
  return outcome;
}

void Accounting::ResetAfterFlush(const FlushOutcome& outcome, bool clear_all) {
  if (outcome.ok) {
    if (clear_all) {
      cache_.ClearAll();
    } else {
      cache_.ZeroAllButSessions();
    }
    return;
  }
  for (const std::string& key : cache_.Keys()) {
    if (ListContains(outcome.kept_keys, key)) {
      MarkDirty(key);  // keep its pending pair current until the record is written
      continue;
    }
    if (clear_all) {
      cache_.RemoveKey(key);
    } else {
      cache_.ZeroKeyButSession(key);
    }
  }
}

void Accounting::SaveCounters() {
  bool any = false;
  for (const auto& [key, flag] : dirty_) any = any || flag;
  if (!any) return;
  std::array<std::string, common::kProfileCount> profile_keys;
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    profile_keys[n - 1] = ProfileKeyOf(n);
  }
  common::SettingsKey product = common::ProductKey(deps_.registry);
  for (auto& [key, flag] : dirty_) {
    if (!flag) continue;
    if (platform::EqualsIgnoreCase(key, current_key_)) {
      uint32_t session =
          cache_.GetTotals(key, kSessionApp).Bytes() + cache_.GetTotals(key, kRoundedApp).Bytes();
      product.WriteDword(common::kSessionValue, session);
    }
    for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
      if (profile_keys[n - 1].empty() || !platform::EqualsIgnoreCase(profile_keys[n - 1], key)) {
        continue;
      }
      TrafficTotals all = cache_.GetTotals(key, kAllApps);
      WritePair(product, n, all.received_bytes, all.sent_bytes);
      flag = false;
      product.Flush();
      break;
    }
  }
}

void Accounting::RestoreAtStart() {
  common::SettingsKey product = common::ProductKey(deps_.registry);
  uint32_t last = product.ReadDword(common::kLastTimeValue, 0);
  if (last == 0) {
    // First start on this phone.
    last_time_ = WholeHour(deps_.clock.UtcNow());
    product.WriteDword(common::kLastTimeValue, last_time_);
    for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) WritePair(product, n, 0, 0);
    return;
  }
  last_time_ = last;
  int active = common::ActiveProfile(deps_.registry);
  common::PendingPairNames names = common::PendingPairNamesOf(active);
  uint32_t received = product.ReadDword(names.received, 0);
  uint32_t sent = product.ReadDword(names.sent, 0);
  if (!current_key_.empty()) {
    // The hour in progress continues from the saved counters; the session starts at 0.
    cache_.AddTraffic(current_key_, kAllApps, received, kReceived, true);
    cache_.AddTraffic(current_key_, kAllApps, sent, kSent, true);
    if (tariff_.block_index != 0) {
      // A session was still open when the last run ended: it ended then.
      uint32_t session = product.ReadDword(common::kSessionValue, 0);
      if (session != 0) RoundSession(current_key_, tariff_, session);
      product.WriteDword(common::kSessionValue, 0);
      cache_.ZeroSession(current_key_);
    }
  }
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    if (n == active) continue;
    common::PendingPairNames pair = common::PendingPairNamesOf(n);
    uint32_t rx = product.TryReadDword(pair.received).value_or(0);
    uint32_t tx = product.TryReadDword(pair.sent).value_or(0);
    if (rx + tx == 0) continue;
    std::string key = ProfileKeyOf(n);
    if (key.empty()) continue;
    cache_.AddTraffic(key, kAllApps, rx, kReceived, true);
    cache_.AddTraffic(key, kAllApps, tx, kSent, true);
  }
}

}  // namespace service
