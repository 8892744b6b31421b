// The two tiers of the hour in progress: the pending counters in the registry, rewritten every
// five seconds, and the history records appended about once an hour.
//
// A record and the registry values that say it was written cannot change in one step, so every
// append is bracketed by a marker in the product key ("flushing": the profile, the index the
// record goes to, the record, the "lastTime" it moves to and the profile's pending pair for both
// outcomes). A start that finds the marker looks at the file: the record is there or it is not,
// and the marker says what the registry must then hold. So a service killed at any point of a
// flush counts each byte once.
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "common/settings.h"
#include "service/accounting.h"

namespace service {
namespace {

constexpr std::string_view kFlushMarkerValue = "flushing";

uint32_t WholeHour(uint32_t t) { return t - t % 3600; }

bool WritePair(common::SettingsKey& product, int profile, uint32_t received, uint32_t sent) {
  common::PendingPairNames names = common::PendingPairNamesOf(profile);
  bool ok = product.WriteDword(names.received, received);
  return product.WriteDword(names.sent, sent) && ok;
}

// What the marker of one append holds.
struct FlushMarker {
  int profile = 0;
  uint64_t index = 0;
  common::HistoryRecord record;
  uint32_t new_last_time = 0;  // 0: "lastTime" stays
  PendingPair written;         // the profile's pair once the record is in the file
  PendingPair unwritten;       // and when it is not
};

std::string FormatMarker(const FlushMarker& m) {
  char text[160];
  std::snprintf(text, sizeof text, "%d %" PRIu64 " %u %u %u %u %u %u %u %u", m.profile, m.index,
                m.record.time, m.record.received, m.record.sent, m.new_last_time,
                m.written.received, m.written.sent, m.unwritten.received, m.unwritten.sent);
  return text;
}

std::optional<FlushMarker> ParseMarker(std::string_view text) {
  uint64_t fields[10];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (uint64_t& field : fields) {
    while (p < end && *p == ' ') ++p;
    auto [next, ec] = std::from_chars(p, end, field);
    if (ec != std::errc() || next == p) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  for (int i = 2; i < 10; ++i) {
    if (fields[i] > UINT32_MAX) return std::nullopt;
  }
  if (!common::IsValidProfile(static_cast<uint32_t>(fields[0]))) return std::nullopt;
  auto u32 = [&](int i) { return static_cast<uint32_t>(fields[i]); };
  return FlushMarker{static_cast<int>(fields[0]),
                     fields[1],
                     {u32(2), u32(3), u32(4)},
                     u32(5),
                     {u32(6), u32(7)},
                     {u32(8), u32(9)}};
}

// A counter of the pending hour as stored: a DWORD, or a number written as text by another
// tool. Nothing when it is missing or holds no number.
std::optional<uint32_t> ReadCounter(common::SettingsKey& product, std::string_view name) {
  if (auto dword = product.TryReadDword(name)) return dword;
  std::optional<std::string> text = product.TryReadText(name);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  uint32_t value = 0;
  auto [next, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || next != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

// True when the value exists, of whatever type.
bool HasValue(platform::Registry& registry, std::string_view name) {
  return registry.GetValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath, name).ok();
}

PendingPair Plus(PendingPair a, const common::HistoryRecord& r) {
  return {a.received + r.received, a.sent + r.sent};
}

}  // namespace

// ---- the records that wait to be written ----

void Accounting::ReportHistoryError(const std::string& what) {
  if (history_error_reported_) return;
  std::fprintf(stderr, "Tallyvigil: a history record waits to be written: %s\n", what.c_str());
  history_error_reported_ = true;
}

PendingPair Accounting::QueuedSum(int profile) const {
  PendingPair sum;
  for (const UnwrittenRecord& u : unwritten_) {
    if (u.profile != profile) continue;
    sum.received += u.record.received;
    sum.sent += u.record.sent;
  }
  return sum;
}

bool Accounting::HasQueued(int profile) const {
  for (const UnwrittenRecord& u : unwritten_) {
    if (u.profile == profile) return true;
  }
  return false;
}

int Accounting::PairHolder(const std::string& key) {
  if (key.empty()) return 0;
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    const std::string& k = n == active_profile_ ? current_key_ : ProfileKeyOf(n);
    if (!k.empty() && platform::EqualsIgnoreCase(k, key)) return n;
  }
  return 0;
}

bool Accounting::WriteRecord(common::SettingsKey& product, int profile,
                             const common::HistoryRecord& record, uint32_t new_last_time,
                             PendingPair written, PendingPair unwritten) {
  FlushMarker marker{profile,  deps_.history.RecordCount(profile), record, new_last_time, written,
                     unwritten};
  // The marker must be durable before the record can be. Without it (the registry refuses
  // writes) nothing is appended: the pending pair could not be cleared after the append either,
  // and the next start would count the record's bytes again.
  if (!product.WriteText(kFlushMarkerValue, FormatMarker(marker))) {
    ReportHistoryError("the registry refused the flush marker");
    return false;
  }
  product.Flush();
  platform::Status s = deps_.history.AppendRecord(profile, record);
  bool stored = true;
  if (s.ok()) {
    if (new_last_time != 0) stored = product.WriteDword(common::kLastTimeValue, new_last_time);
    stored = WritePair(product, profile, written.received, written.sent) && stored;
  } else {
    ReportHistoryError(s.ToString());
    stored = WritePair(product, profile, unwritten.received, unwritten.sent);
  }
  // The marker goes only when the values it vouches for are stored; else the catch-up of the
  // next check writes them and removes it.
  if (stored) stored = DeleteFlushMarker();
  registry_behind_ = registry_behind_ || !stored;
  return s.ok();
}

bool Accounting::DeleteFlushMarker() {
  platform::Status s = deps_.registry.DeleteValue(platform::RegRoot::kLocalMachine,
                                                  common::kProductKeyPath, kFlushMarkerValue);
  return s.ok() || s.code() == platform::ErrorCode::kNotFound;
}

void Accounting::CatchUpRegistry() {
  if (!registry_behind_) return;
  common::SettingsKey product = common::ProductKey(deps_.registry);
  bool stored = product.WriteDword(common::kLastTimeValue, last_time_);
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    const std::string& key = n == active_profile_ ? current_key_ : ProfileKeyOf(n);
    PendingPair pair = QueuedSum(n);
    if (PairHolder(key) == n) {
      TrafficTotals hour = cache_.GetTotals(key, kAllApps);
      pair.received += hour.received_bytes;
      pair.sent += hour.sent_bytes;
    }
    common::PendingPairNames names = common::PendingPairNamesOf(n);
    // Profiles that never had a pair keep having none.
    if (pair == PendingPair{} && !HasValue(deps_.registry, names.received)) continue;
    stored = WritePair(product, n, pair.received, pair.sent) && stored;
  }
  if (stored) stored = DeleteFlushMarker();
  if (stored) product.Flush();
  registry_behind_ = !stored;
}

bool Accounting::WriteQueued(common::SettingsKey& product) {
  bool all_written = true;
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    // Oldest first, and a profile's later records wait while an earlier one cannot be written,
    // so its file keeps the order of the hours.
    for (auto it = unwritten_.begin(); it != unwritten_.end();) {
      if (it->profile != n) {
        ++it;
        continue;
      }
      common::HistoryRecord record = it->record;
      PendingPair rest = QueuedSum(n);
      rest.received -= record.received;
      rest.sent -= record.sent;
      // The cache's part of the pair is the hour still in progress, kept by its holder only.
      const std::string& key = n == active_profile_ ? current_key_ : ProfileKeyOf(n);
      if (PairHolder(key) == n) {
        TrafficTotals hour = cache_.GetTotals(key, kAllApps);
        rest.received += hour.received_bytes;
        rest.sent += hour.sent_bytes;
      }
      PendingPair before = PairHolder(key) == n ? Plus(rest, record) : rest;
      if (!WriteRecord(product, n, record, 0, rest, before)) {
        all_written = false;
        break;
      }
      it = unwritten_.erase(it);
    }
  }
  return all_written;
}

void Accounting::RetryUnwritten() {
  if (unwritten_.empty()) return;
  common::SettingsKey product = common::ProductKey(deps_.registry);
  if (WriteQueued(product)) history_error_reported_ = false;
}

// ---- flush, save, restore ----

void Accounting::FlushHour() {
  // Nothing to write for any profile: after an idle hour this runs every five seconds, and
  // looking up the profiles' keys would be all it did.
  if (!cache_.AnyTraffic() && unwritten_.empty()) return;
  common::SettingsKey product = common::ProductKey(deps_.registry);
  const int active = common::ActiveProfile(deps_.registry);
  bool writable = WriteQueued(product);
  // Every profile's record of this flush carries the same hour: the one in which the bytes moved.
  // The active profile's append moves "lastTime" on, and the others must not take the new value.
  const platform::UtcSeconds record_time = last_time_;
  for (int i = 0; i < common::kProfileCount; ++i) {
    // The active profile first: its append is the one that moves "lastTime".
    int n = i == 0 ? active : (i < active ? i : i + 1);
    const std::string& key = n == active ? current_key_ : ProfileKeyOf(n);
    if (key.empty()) continue;
    TrafficTotals totals = cache_.GetTotals(key, kAllApps);
    if (totals.received_bytes == 0 && totals.sent_bytes == 0) continue;
    common::HistoryRecord record{record_time, totals.received_bytes, totals.sent_bytes};
    const bool is_active = n == active;
    const uint32_t new_last = is_active ? WholeHour(deps_.clock.UtcNow()) : 0;
    const bool holder = PairHolder(key) == n;
    PendingPair queued = QueuedSum(n);
    // A profile with older records still waiting puts this one behind them.
    if (HasQueued(n) || !WriteRecord(product, n, record, new_last, queued,
                                     holder ? Plus(queued, record) : queued)) {
      // The hour is closed all the same: it waits in memory as a record of its own (its bytes
      // stay in the profile's pending pair, so a restart still has them) and the next hour
      // starts, instead of every later hour merging into this one.
      writable = false;
      unwritten_.push_back({n, record});
      bool stored = true;
      if (holder) {
        PendingPair pair = QueuedSum(n);
        stored = WritePair(product, n, pair.received, pair.sent);
      }
      if (is_active) stored = product.WriteDword(common::kLastTimeValue, new_last) && stored;
      registry_behind_ = registry_behind_ || !stored;
    }
    if (is_active) {
      stats_.AddRecord(record);
      last_time_ = new_last;
    }
  }
  if (writable) {
    history_error_reported_ = false;
  } else {
    deps_.host.RequestQuit();
  }
}

void Accounting::ResetAfterFlush(bool clear_all) {
  if (clear_all) {
    cache_.ClearAll();
  } else {
    cache_.ZeroAllButSessions();
  }
}

void Accounting::SaveCounters() {
  bool any = false;
  for (const auto& [key, flag] : dirty_) any = any || flag;
  if (!any) return;
  common::SettingsKey product = common::ProductKey(deps_.registry);
  for (auto& [key, flag] : dirty_) {
    if (!flag) continue;
    if (platform::EqualsIgnoreCase(key, current_key_)) {
      uint32_t session =
          cache_.GetTotals(key, kSessionApp).Bytes() + cache_.GetTotals(key, kRoundedApp).Bytes();
      product.WriteDword(common::kSessionValue, session);
    }
    int n = PairHolder(key);
    if (n == 0) continue;  // no profile counts this key: the flag stays
    TrafficTotals all = cache_.GetTotals(key, kAllApps);
    PendingPair queued = QueuedSum(n);
    // A write the registry refused leaves the flag set: the next save tries again.
    if (!WritePair(product, n, all.received_bytes + queued.received,
                   all.sent_bytes + queued.sent)) {
      continue;
    }
    flag = false;
    product.Flush();
  }
}

void Accounting::FinishInterruptedFlush(common::SettingsKey& product) {
  std::optional<std::string> text = product.TryReadText(kFlushMarkerValue);
  if (!text && !HasValue(deps_.registry, kFlushMarkerValue)) return;
  std::optional<FlushMarker> marker = text ? ParseMarker(*text) : std::nullopt;
  if (!marker) {
    std::fprintf(stderr, "Tallyvigil: ignored a malformed \"%s\" value\n",
                 std::string(kFlushMarkerValue).c_str());
  } else if (deps_.history.RecordAt(marker->profile, marker->index) == marker->record) {
    // The record made it to the file before the service ended.
    if (marker->new_last_time != 0) {
      product.WriteDword(common::kLastTimeValue, marker->new_last_time);
    }
    WritePair(product, marker->profile, marker->written.received, marker->written.sent);
  } else {
    WritePair(product, marker->profile, marker->unwritten.received, marker->unwritten.sent);
  }
  (void)deps_.registry.DeleteValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath,
                                   kFlushMarkerValue);
  product.Flush();
}

void Accounting::RestoreAtStart() {
  common::SettingsKey product = common::ProductKey(deps_.registry);
  FinishInterruptedFlush(product);
  std::optional<uint32_t> last = ReadCounter(product, common::kLastTimeValue);
  if (!last && !HasValue(deps_.registry, common::kLastTimeValue)) {
    // First start on this phone.
    last_time_ = WholeHour(deps_.clock.UtcNow());
    product.WriteDword(common::kLastTimeValue, last_time_);
    for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) WritePair(product, n, 0, 0);
    return;
  }
  // A "lastTime" that holds no time (a wrong type, a hand edit) is no first start: the pending
  // pairs still hold counted bytes. The hour in progress starts now.
  last_time_ = last && *last != 0 ? *last : WholeHour(deps_.clock.UtcNow());
  if (!last || *last == 0 || !product.TryReadDword(common::kLastTimeValue)) {
    product.WriteDword(common::kLastTimeValue, last_time_);
  }
  active_profile_ = common::ActiveProfile(deps_.registry);
  // A pair of any profile: a counter stored as text is read as its number and stored again as
  // a DWORD, so that the other programs read it too.
  // The active profile's pair is created when it is missing, the others' are not.
  auto read_pair = [&](int n, bool create_missing) {
    common::PendingPairNames names = common::PendingPairNamesOf(n);
    PendingPair pair{ReadCounter(product, names.received).value_or(0),
                     ReadCounter(product, names.sent).value_or(0)};
    auto stored_as_dword = [&](const std::string& name) {
      return create_missing ? product.TryReadDword(name).has_value()
                            : !HasValue(deps_.registry, name) || product.TryReadDword(name);
    };
    if (!stored_as_dword(names.received) || !stored_as_dword(names.sent)) {
      WritePair(product, n, pair.received, pair.sent);
    }
    return pair;
  };
  PendingPair pair = read_pair(active_profile_, true);
  if (!current_key_.empty()) {
    // The hour in progress continues from the saved counters.
    cache_.AddTraffic(current_key_, kAllApps, pair.received, kReceived, true);
    cache_.AddTraffic(current_key_, kAllApps, pair.sent, kSent, true);
    uint32_t session = ReadCounter(product, common::kSessionValue).value_or(0);
    if (connected_) {
      // The connection is still up: the service ended (a crash, a stop), not the session. It
      // goes on, and nothing is rounded until it really ends.
      cache_.RestoreSession(current_key_, session);
    } else if (tariff_.block_index != 0) {
      // The session was still open when the last run ended, and its connection is gone: it
      // ended then.
      if (session != 0) RoundSession(current_key_, tariff_, session);
      product.WriteDword(common::kSessionValue, 0);
      cache_.ZeroSession(current_key_);
    }
  }
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    if (n == active_profile_) continue;
    PendingPair other = read_pair(n, false);
    if (other.received + other.sent == 0) continue;
    std::string key = ProfileKeyOf(n);
    if (key.empty()) continue;
    cache_.AddTraffic(key, kAllApps, other.received, kReceived, true);
    cache_.AddTraffic(key, kAllApps, other.sent, kSent, true);
  }
}

}  // namespace service
