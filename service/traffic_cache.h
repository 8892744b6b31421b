// The service's running totals of the hour in progress: connection key → application name →
// traffic totals, with the reserved application names framed by "!".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"

namespace service {

// Reserved application names.
inline constexpr std::string_view kAllApps = "!all!";                 // sum of the key
inline constexpr std::string_view kSystemApp = "!system!";            // program not named
inline constexpr std::string_view kSessionApp = "!current_session!";  // survives the hour
inline constexpr std::string_view kRoundedApp = "!rounded!";          // block rounding

// Direction values of a report: 1 is sent, every other value received.
inline constexpr uint32_t kReceived = 0;
inline constexpr uint32_t kSent = 1;

// Four counters that wrap modulo 2^32.
struct TrafficTotals {
  uint32_t received_bytes = 0;
  uint32_t sent_bytes = 0;
  uint32_t received_reports = 0;
  uint32_t sent_reports = 0;

  uint32_t Bytes() const { return received_bytes + sent_bytes; }
  void Add(uint32_t bytes, uint32_t direction) {
    if (direction == kSent) {
      sent_bytes += bytes;
      ++sent_reports;
    } else {
      received_bytes += bytes;
      ++received_reports;
    }
  }
  bool operator==(const TrafficTotals&) const = default;
};

// Keys and application names compare case-insensitively. Every operation takes the cache's own
// lock, so reads from another thread see whole updates; the service calls it from its one thread.
class TrafficCache {
 public:
  TrafficCache() = default;
  TrafficCache(const TrafficCache&) = delete;
  TrafficCache& operator=(const TrafficCache&) = delete;

  // Adds `bytes` to the application's totals, to "!all!" and, unless `restored` (totals reloaded
  // at start), to "!current_session!" of the key. An empty key is not counted; an empty
  // application counts as "!system!". Adding under "!all!" itself adds to "!all!" once.
  // False, and nothing added, when the key's "!all!" byte counter of that direction would pass
  // 2^32 - 1: the caller writes the hour out first and adds again, so that an hour of more than
  // 4 GiB does not turn into a small number.
  bool AddTraffic(std::string_view key, std::string_view application, uint32_t bytes,
                  uint32_t direction, bool restored);
  // Adds bytes of a session that goes on across a restart to the key's session totals alone.
  void RestoreSession(std::string_view key, uint32_t bytes);
  // All zero for a key or application that is not in the table.
  TrafficTotals GetTotals(std::string_view key, std::string_view application) const;
  // Zeroes the session totals of one key; its other totals stay.
  void ZeroSession(std::string_view key);
  // Zeroes every totals except the sessions; keys and names stay.
  void ZeroAllButSessions();
  // Removes every key.
  void ClearAll();
  // The keys in the table, in no particular order.
  std::vector<std::string> Keys() const;
  // True when some key's "!all!" totals are not zero.
  bool AnyTraffic() const;
  // Grows with every change of any totals: a reader that remembers it knows without a lookup
  // whether what it read is still what the cache holds.
  uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  using AppMap = std::unordered_map<std::string, TrafficTotals, platform::CaseInsensitiveHash,
                                    platform::CaseInsensitiveEqual>;
  // Names as they were spelled → their entry. Folding a name to hash it costs more than the
  // rest of an addition, and a name comes back spelled the same way nearly always, so lookups
  // try the spelling first with a plain byte hash.
  struct ExactHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  template <typename T>
  using SpellingMap = std::unordered_map<std::string, T*, ExactHash, std::equal_to<>>;

  struct KeyEntry {
    TrafficTotals all;
    TrafficTotals session;
    AppMap apps;  // program paths, "!system!", "!rounded!"
    SpellingMap<TrafficTotals> app_spellings;
    // The last application added to, compared byte for byte before hashing: reports come in
    // runs from one program, so most lookups end here.
    std::string last_app;
    TrafficTotals* last_app_totals = nullptr;
  };
  using KeyMap = std::unordered_map<std::string, std::unique_ptr<KeyEntry>,
                                    platform::CaseInsensitiveHash, platform::CaseInsensitiveEqual>;

  KeyEntry& EntryLocked(std::string_view key);
  const KeyEntry* FindLocked(std::string_view key) const;
  static TrafficTotals& AppTotalsLocked(KeyEntry& entry, std::string_view application);

  mutable std::mutex mu_;
  KeyMap keys_;
  SpellingMap<KeyEntry> key_spellings_;
  // The last key added to (same shortcut as last_app). Entries are never moved: they are
  // owned by pointer, and only ClearAll removes them.
  std::string last_key_;
  KeyEntry* last_entry_ = nullptr;
  std::atomic<uint64_t> changes_{0};  // written under mu_
};

}  // namespace service
