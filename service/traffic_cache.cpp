/*
 * Keeps per-key traffic totals under one mutex. Each key owns an entry with its sum, its session
 * totals and a case-insensitive map of per-application totals. Writers reach entries through
 * EntryLocked and AppTotalsLocked: first a last-used shortcut, then an exact-spelling map, then
 * the case-folding map, and each remembers what it found. Readers use FindLocked, which leaves the
 * shortcuts alone. ClearAll is the only place entries are freed, so the raw pointers in the
 * shortcuts and spelling maps stay valid until it runs, and it has to reset them.
 */
#include "service/traffic_cache.h"

namespace service {
namespace {

// Reserved names start with "!", so most names are told apart by their first byte.
bool IsReserved(std::string_view name, std::string_view reserved) {
  // The first-byte test runs before the folding compare, so an ordinary program path fails at
  // once.
  return !name.empty() && name[0] == '!' && platform::EqualsIgnoreCase(name, reserved);
}

}  // namespace

TrafficCache::KeyEntry& TrafficCache::EntryLocked(std::string_view key) {
  // Byte-for-byte compare: "KEY" after "key" misses here but still reaches the same entry below.
  if (last_entry_ != nullptr && key == last_key_) return *last_entry_;
  KeyEntry* entry;
  // Exact-spelling lookup. Each new spelling of a key gets its own row pointing at the one entry,
  // which is found through the case-folding map.
  if (auto spelled = key_spellings_.find(key); spelled != key_spellings_.end()) {
    entry = spelled->second;
  } else {
    auto it = keys_.find(key);
    // Created only when no spelling of the key exists yet. The entry lives on the heap, so its
    // address survives rehashing.
    if (it == keys_.end()) it = keys_.emplace(std::string(key), std::make_unique<KeyEntry>()).first;
    entry = it->second.get();
    key_spellings_.emplace(std::string(key), entry);
  }
  last_key_.assign(key);
  last_entry_ = entry;
  return *entry;
}

const TrafficCache::KeyEntry* TrafficCache::FindLocked(std::string_view key) const {
  // Same search as EntryLocked, but const: nothing is created, and neither the shortcut nor the
  // spelling map learns a new spelling.
  if (last_entry_ != nullptr && key == last_key_) return last_entry_;
  if (auto spelled = key_spellings_.find(key); spelled != key_spellings_.end()) {
    return spelled->second;
  }
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : it->second.get();
}

TrafficTotals& TrafficCache::AppTotalsLocked(KeyEntry& entry, std::string_view application) {
  if (entry.last_app_totals != nullptr && application == entry.last_app) {
    return *entry.last_app_totals;
  }
  TrafficTotals* totals;
  if (auto spelled = entry.app_spellings.find(application); spelled != entry.app_spellings.end()) {
    totals = spelled->second;
  } else {
    auto it = entry.apps.find(application);
    if (it == entry.apps.end()) {
      it = entry.apps.emplace(std::string(application), TrafficTotals{}).first;
    }
    // Map nodes keep their address when the map grows, so the pointer stays good until the
    // entry goes away.
    totals = &it->second;
    entry.app_spellings.emplace(std::string(application), totals);
  }
  entry.last_app.assign(application);
  entry.last_app_totals = totals;
  return *totals;
}

bool TrafficCache::AddTraffic(std::string_view key, std::string_view application, uint32_t bytes,
                              uint32_t direction, bool restored) {
  // An empty key returns true, so the caller never flushes and retries for it.
  if (key.empty()) return true;
  if (application.empty()) application = kSystemApp;
  std::lock_guard lock(mu_);
  KeyEntry& entry = EntryLocked(key);
  // Example: a sent counter of 4,294,967,000 and 400 bytes. The headroom is 4,294,967,295 -
  // 4,294,967,000 = 295, so the 400 are refused before any counter moves.
  uint32_t counted = direction == kSent ? entry.all.sent_bytes : entry.all.received_bytes;
  if (bytes > UINT32_MAX - counted) return false;
  entry.all.Add(bytes, direction);
  changes_.fetch_add(1, std::memory_order_release);
  // The session name adds to "!all!" and to the session even when restored, but gets no row in
  // apps. "!all!" as the name adds only to the key's sum and, when not restored, to the session.
  bool is_session = IsReserved(application, kSessionApp);
  if (!restored || is_session) entry.session.Add(bytes, direction);
  if (is_session || IsReserved(application, kAllApps)) return true;
  AppTotalsLocked(entry, application).Add(bytes, direction);
  return true;
}

void TrafficCache::RestoreSession(std::string_view key, uint32_t bytes) {
  if (key.empty()) return;
  std::lock_guard lock(mu_);
  EntryLocked(key).session.received_bytes += bytes;
  changes_.fetch_add(1, std::memory_order_release);
}

TrafficTotals TrafficCache::GetTotals(std::string_view key, std::string_view application) const {
  std::lock_guard lock(mu_);
  const KeyEntry* entry = FindLocked(key);
  if (entry == nullptr) return {};
  // Reserved names are tested before the empty-name substitution. "!rounded!" is not reserved here
  // and is read from apps like a program.
  if (IsReserved(application, kAllApps)) return entry->all;
  if (IsReserved(application, kSessionApp)) return entry->session;
  if (application.empty()) application = kSystemApp;
  auto it = entry->apps.find(application);
  return it == entry->apps.end() ? TrafficTotals{} : it->second;
}

void TrafficCache::ZeroSession(std::string_view key) {
  std::lock_guard lock(mu_);
  auto it = keys_.find(key);
  // Looked up through the case-folding map directly. The counter moves even when the key is
  // absent.
  if (it != keys_.end()) it->second->session = {};
  changes_.fetch_add(1, std::memory_order_release);
}

void TrafficCache::ZeroAllButSessions() {
  std::lock_guard lock(mu_);
  // After an idle hour this runs at every five-second check: totals that are zero already
  // are no change.
  bool changed = false;
  auto zero = [&changed](TrafficTotals& totals) {
    if (totals == TrafficTotals{}) return;
    totals = {};
    changed = true;
  };
  for (auto& [name, entry] : keys_) {
    zero(entry->all);
    for (auto& [app, totals] : entry->apps) zero(totals);
  }
  // The counter moves at most once per call, and only if some totals were non-zero.
  if (changed) changes_.fetch_add(1, std::memory_order_release);
}

void TrafficCache::ClearAll() {
  std::lock_guard lock(mu_);
  keys_.clear();
  // The spelling rows and the shortcut point into the entries just freed, so they are dropped with
  // them.
  key_spellings_.clear();
  last_key_.clear();
  last_entry_ = nullptr;
  changes_.fetch_add(1, std::memory_order_release);
}

std::vector<std::string> TrafficCache::Keys() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  out.reserve(keys_.size());
  for (const auto& [name, entry] : keys_) out.push_back(name);
  return out;
}

bool TrafficCache::AnyTraffic() const {
  std::lock_guard lock(mu_);
  for (const auto& [name, entry] : keys_) {
    // Only each key's "!all!" is read; session and per-application totals do not count.
    if (entry->all.Bytes() != 0) return true;
  }
  return false;
}

}  // namespace service
