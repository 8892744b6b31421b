// The two tiers of the hour in progress: the pending counters in the registry, rewritten every
// five seconds, and the history records appended about once an hour.
//
// A record and the registry values that say it was written cannot change in one step, so every
// append is bracketed by a marker in the product key ("flushing": the profile, the index the
// record goes to, the record, the "lastTime" it moves to and the profile's pending pair for both
// outcomes). A start that finds the marker looks at the file: the record is there or it is not,
// and the marker says what the registry must then hold. So a service killed at any point of a
// flush counts each byte once.
//
// An hour closes whether or not its record can be written: one that cannot waits, with its own
// time, in the "unwritten" value until the file takes it, so a full disk followed by a kill
// neither merges hours nor moves them.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "common/settings.h"
#include "service/accounting.h"

namespace service {
namespace {

constexpr std::string_view kFlushMarkerValue = "flushing";
constexpr std::string_view kUnwrittenValue = "unwritten";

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
  uint32_t serial = 0;         // the record's among the waiting ones (0 in older markers)
};

std::string FormatMarker(const FlushMarker& m) {
  char text[176];
  std::snprintf(text, sizeof text, "%d %" PRIu64 " %u %u %u %u %u %u %u %u %u", m.profile,
                m.index, m.record.time, m.record.received, m.record.sent, m.new_last_time,
                m.written.received, m.written.sent, m.unwritten.received, m.unwritten.sent,
                m.serial);
  return text;
}

// Blank-separated unsigned numbers, exactly `count` of them, or `count - 1` when the last may
// be left out (it is then 0). False for anything else.
bool ParseNumbers(std::string_view text, uint64_t* fields, size_t count, bool last_optional) {
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < count; ++i) {
    while (p < end && *p == ' ') ++p;
    if (p == end && last_optional && i + 1 == count) {
      fields[i] = 0;
      break;
    }
    auto [next, ec] = std::from_chars(p, end, fields[i]);
    if (ec != std::errc() || next == p) return false;
    p = next;
  }
  while (p < end && *p == ' ') ++p;
  return p == end;
}

std::optional<FlushMarker> ParseMarker(std::string_view text) {
  uint64_t fields[11];
  if (!ParseNumbers(text, fields, 11, true)) return std::nullopt;
  for (int i = 2; i < 11; ++i) {
    if (fields[i] > UINT32_MAX) return std::nullopt;
  }
  if (!common::IsValidProfile(static_cast<uint32_t>(fields[0]))) return std::nullopt;
  auto u32 = [&](int i) { return static_cast<uint32_t>(fields[i]); };
  return FlushMarker{static_cast<int>(fields[0]),
                     fields[1],
                     {u32(2), u32(3), u32(4)},
                     u32(5),
                     {u32(6), u32(7)},
                     {u32(8), u32(9)},
                     u32(10)};
}

// The waiting records as stored: "serial profile time received sent" for each, separated by
// ";", oldest first.
std::string FormatUnwritten(const std::vector<UnwrittenRecord>& records) {
  std::string text;
  for (const UnwrittenRecord& u : records) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s%u %d %u %u %u", text.empty() ? "" : ";", u.serial,
                  u.profile, u.record.time, u.record.received, u.record.sent);
    text += entry;
  }
  return text;
}

std::optional<std::vector<UnwrittenRecord>> ParseUnwritten(std::string_view text) {
  std::vector<UnwrittenRecord> records;
  while (!text.empty()) {
    size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    uint64_t f[5];
    if (!ParseNumbers(entry, f, 5, false)) return std::nullopt;
    if (f[0] == 0 || f[0] > UINT32_MAX || !common::IsValidProfile(static_cast<uint32_t>(f[1])) ||
        f[2] > UINT32_MAX || f[3] > UINT32_MAX || f[4] > UINT32_MAX) {
      return std::nullopt;
    }
    records.push_back({static_cast<int>(f[1]),
                       {static_cast<uint32_t>(f[2]), static_cast<uint32_t>(f[3]),
                        static_cast<uint32_t>(f[4])},
                       static_cast<uint32_t>(f[0])});
  }
  return records;
}

// A counter of the pending hour as stored: a DWORD, or a number written as text by another
// tool. Nothing when it is missing or holds no number.
std::optional<uint32_t> ReadCounter(common::SettingsKey& product, std::string_view name) {
  if (auto dword = product.TryReadDword(name)) return dword;
  std::optional<std::string> text = product.TryReadText(name);
  if (!text) return std::nullopt;
  // Written by hand or by a script, the number may come with blanks, tabs or a line break.
  constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
  std::string_view digits = *text;
  size_t first = digits.find_first_not_of(kWhiteSpace);
  digits = first == std::string_view::npos
               ? std::string_view()
               : digits.substr(first, digits.find_last_not_of(kWhiteSpace) - first + 1);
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
  return std::any_of(unwritten_.begin(), unwritten_.end(),
                     [profile](const UnwrittenRecord& u) { return u.profile == profile; });
}

bool Accounting::HasWaiting(uint32_t serial) const {
  return std::any_of(unwritten_.begin(), unwritten_.end(),
                     [serial](const UnwrittenRecord& u) { return u.serial == serial; });
}

int Accounting::PairHolder(const std::string& key) {
  if (key.empty()) return 0;
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    const std::string& k = n == active_profile_ ? current_key_ : ProfileKeyOf(n);
    if (!k.empty() && platform::EqualsIgnoreCase(k, key)) return n;
  }
  return 0;
}

bool Accounting::StoreUnwritten(common::SettingsKey& product) {
  if (!unwritten_.empty()) return product.WriteText(kUnwrittenValue, FormatUnwritten(unwritten_));
  platform::Status s = deps_.registry.DeleteValue(platform::RegRoot::kLocalMachine,
                                                  common::kProductKeyPath, kUnwrittenValue);
  return s.ok() || s.code() == platform::ErrorCode::kNotFound;
}

void Accounting::LoadUnwritten(common::SettingsKey& product) {
  std::optional<std::string> text = product.TryReadText(kUnwrittenValue);
  std::optional<std::vector<UnwrittenRecord>> records =
      text ? ParseUnwritten(*text) : std::vector<UnwrittenRecord>();
  if (!records) {
    // Their bytes are still in the pending pairs: they count as the hour in progress.
    std::fprintf(stderr, "Tallyvigil: ignored a malformed \"%s\" value\n",
                 std::string(kUnwrittenValue).c_str());
    records.emplace();
    (void)StoreUnwritten(product);
  }
  unwritten_ = std::move(*records);
  for (const UnwrittenRecord& u : unwritten_) next_serial_ = std::max(next_serial_, u.serial + 1);
  // The figures count them (the buckets may already have been built from the file).
  const int active = common::ActiveProfile(deps_.registry);
  for (const UnwrittenRecord& u : unwritten_) {
    if (u.profile == active) stats_.AddRecord(u.record);
  }
}

bool Accounting::SetWaiting(common::SettingsKey& product, const UnwrittenRecord& record,
                            bool waiting) {
  auto it = std::find_if(unwritten_.begin(), unwritten_.end(),
                         [&](const UnwrittenRecord& u) { return u.serial == record.serial; });
  if (waiting == (it != unwritten_.end())) return true;
  if (waiting) {
    unwritten_.push_back(record);
  } else {
    unwritten_.erase(it);
  }
  return StoreUnwritten(product);
}

bool Accounting::WriteRecord(common::SettingsKey& product, int profile,
                             const common::HistoryRecord& record, uint32_t new_last_time,
                             PendingPair written, PendingPair unwritten, uint32_t serial) {
  FlushMarker marker{profile, deps_.history.RecordCount(profile), record, new_last_time, written,
                     unwritten, serial};
  // The marker must be durable before the record can be. Without it (the registry refuses
  // writes) nothing is appended: the pending pair could not be cleared after the append either,
  // and the next start would count the record's bytes again.
  platform::Status s = platform::Status::Unavailable("the registry refused the flush marker");
  if (product.WriteText(kFlushMarkerValue, FormatMarker(marker))) {
    product.Flush();
    // Behind older records of its profile that wait, the record waits too.
    s = HasQueued(profile) && !HasWaiting(serial)
            ? platform::Status::Unavailable("older records wait")
            : deps_.history.AppendRecord(profile, record);
  }
  if (!s.ok()) ReportHistoryError(s.ToString());
  // The record leaves the waiting ones or joins them before the pair says so, so that the
  // pair never holds less than they do.
  bool stored = SetWaiting(product, {profile, record, serial}, !s.ok());
  if (new_last_time != 0) {
    stored = product.WriteDword(common::kLastTimeValue, new_last_time) && stored;
  }
  PendingPair pair = s.ok() ? written : unwritten;
  stored = WritePair(product, profile, pair.received, pair.sent) && stored;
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
  bool stored = StoreUnwritten(product);
  stored = product.WriteDword(common::kLastTimeValue, last_time_) && stored;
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
    while (true) {
      auto it = std::find_if(unwritten_.begin(), unwritten_.end(),
                             [n](const UnwrittenRecord& u) { return u.profile == n; });
      if (it == unwritten_.end()) break;
      const UnwrittenRecord waiting = *it;
      PendingPair rest = QueuedSum(n);
      rest.received -= waiting.record.received;
      rest.sent -= waiting.record.sent;
      // The cache's part of the pair is the hour still in progress, kept by its holder only.
      const std::string& key = n == active_profile_ ? current_key_ : ProfileKeyOf(n);
      if (PairHolder(key) == n) {
        TrafficTotals hour = cache_.GetTotals(key, kAllApps);
        rest.received += hour.received_bytes;
        rest.sent += hour.sent_bytes;
      }
      PendingPair before = PairHolder(key) == n ? Plus(rest, waiting.record) : rest;
      if (!WriteRecord(product, n, waiting.record, 0, rest, before, waiting.serial)) {
        all_written = false;
        break;
      }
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
    // The hour is closed whether or not its record can be written: one that cannot waits as a
    // record of its own (its bytes stay in the profile's pending pair, so a restart still has
    // them) and the next hour starts, instead of every later hour merging into this one.
    if (!WriteRecord(product, n, record, new_last, queued, holder ? Plus(queued, record) : queued,
                     next_serial_++)) {
      writable = false;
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

void Accounting::SaveCounters(bool durable) {
  // Every value in one commit: under traffic this runs every five seconds, and each commit
  // writes the pages it changed (values stored as they are write nothing). A commit survives a
  // killed process; a power cut is what the flush at the end and each hour's record are for.
  std::vector<platform::RegValue> values;
  std::vector<bool*> saved;
  for (auto& [key, flag] : dirty_) {
    if (!flag) continue;
    if (platform::EqualsIgnoreCase(key, current_key_)) {
      uint32_t session =
          cache_.GetTotals(key, kSessionApp).Bytes() + cache_.GetTotals(key, kRoundedApp).Bytes();
      values.push_back(platform::RegValue::Dword(std::string(common::kSessionValue), session));
    }
    int n = PairHolder(key);
    if (n == 0) continue;  // no profile counts this key: the flag stays
    TrafficTotals all = cache_.GetTotals(key, kAllApps);
    PendingPair queued = QueuedSum(n);
    common::PendingPairNames names = common::PendingPairNamesOf(n);
    values.push_back(platform::RegValue::Dword(std::string(names.received),
                                               all.received_bytes + queued.received));
    values.push_back(
        platform::RegValue::Dword(std::string(names.sent), all.sent_bytes + queued.sent));
    saved.push_back(&flag);
  }
  if (!values.empty()) {
    auto store = [&] {
      return deps_.registry.SetValues(platform::RegRoot::kLocalMachine, common::kProductKeyPath,
                                      values);
    };
    platform::Status s = store();
    if (s.code() == platform::ErrorCode::kNotFound) {  // the key was deleted: made anew
      if (deps_.registry.CreateKey(platform::RegRoot::kLocalMachine, common::kProductKeyPath)
              .ok()) {
        s = store();
      }
    }
    // A write the registry refused leaves the flags set: the next save tries again.
    if (!s.ok()) return;
    for (bool* flag : saved) *flag = false;
  }
  if (durable) {
    (void)deps_.registry.Flush(platform::RegRoot::kLocalMachine, common::kProductKeyPath);
  }
}

void Accounting::FinishInterruptedFlush(common::SettingsKey& product) {
  std::optional<std::string> text = product.TryReadText(kFlushMarkerValue);
  if (!text && !HasValue(deps_.registry, kFlushMarkerValue)) return;
  std::optional<FlushMarker> marker = text ? ParseMarker(*text) : std::nullopt;
  if (!marker) {
    std::fprintf(stderr, "Tallyvigil: ignored a malformed \"%s\" value\n",
                 std::string(kFlushMarkerValue).c_str());
  } else {
    // The record made it to the file before the service ended, or it waits to be written; its
    // hour is over either way.
    const bool in_file =
        deps_.history.RecordAt(marker->profile, marker->index) == marker->record;
    UnwrittenRecord record{marker->profile, marker->record,
                           marker->serial != 0 ? marker->serial : next_serial_++};
    SetWaiting(product, record, !in_file);
    if (marker->new_last_time != 0) {
      product.WriteDword(common::kLastTimeValue, marker->new_last_time);
    }
    PendingPair pair = in_file ? marker->written : marker->unwritten;
    WritePair(product, marker->profile, pair.received, pair.sent);
  }
  (void)deps_.registry.DeleteValue(platform::RegRoot::kLocalMachine, common::kProductKeyPath,
                                   kFlushMarkerValue);
  product.Flush();
}

void Accounting::RestoreAtStart() {
  common::SettingsKey product = common::ProductKey(deps_.registry);
  LoadUnwritten(product);
  FinishInterruptedFlush(product);
  std::optional<uint32_t> last = ReadCounter(product, common::kLastTimeValue);
  if (!last && !HasValue(deps_.registry, common::kLastTimeValue)) {
    // First start on this phone. The values are made in one commit, "session" right after the
    // first profile's pair: values made together sit side by side in the store, and these three
    // change together at every save under traffic, so a save rewrites one page, not two.
    last_time_ = WholeHour(deps_.clock.UtcNow());
    std::vector<platform::RegValue> values;
    for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
      common::PendingPairNames names = common::PendingPairNamesOf(n);
      values.push_back(platform::RegValue::Dword(names.received, 0));
      values.push_back(platform::RegValue::Dword(names.sent, 0));
      if (n == common::kFirstProfile) {
        values.push_back(platform::RegValue::Dword(std::string(common::kSessionValue), 0));
      }
    }
    values.push_back(platform::RegValue::Dword(std::string(common::kLastTimeValue), last_time_));
    product.WriteValues(values);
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
  // The pair holds the waiting records of its profile and the hour in progress.
  auto in_progress = [this](int n, PendingPair pair) {
    PendingPair queued = QueuedSum(n);
    return PendingPair{pair.received >= queued.received ? pair.received - queued.received : 0,
                       pair.sent >= queued.sent ? pair.sent - queued.sent : 0};
  };
  PendingPair pair = in_progress(active_profile_, read_pair(active_profile_, true));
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
    PendingPair other = in_progress(n, read_pair(n, false));
    if (other.received + other.sent == 0) continue;
    std::string key = ProfileKeyOf(n);
    if (key.empty()) continue;
    cache_.AddTraffic(key, kAllApps, other.received, kReceived, true);
    cache_.AddTraffic(key, kAllApps, other.sent, kSent, true);
  }
}

}  // namespace service
