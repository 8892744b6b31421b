// The service's accounting: traffic reports into the running totals, connections and sessions,
// the pending hour in the registry and the hourly history records, the settings of the active
// profile, the period figures and the warnings. Plain C++ driven by a clock and the registry; the
// service window only turns its messages and timer into these calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/history_file.h"
#include "common/localization.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/tariff.h"
#include "common/traffic_report.h"
#include "common/warning_rule.h"
#include "platform/core/clock.h"
#include "platform/core/locale.h"
#include "platform/core/network.h"
#include "platform/core/registry.h"
#include "service/connection_keys.h"
#include "service/period_stats.h"
#include "service/service_ports.h"
#include "service/speed_samples.h"
#include "service/traffic_cache.h"

namespace service {

// The facilities the accounting uses; all must outlive it.
struct AccountingDeps {
  platform::Clock& clock;
  platform::TimeZone& zone;
  platform::Locale& locale;
  platform::Registry& registry;
  platform::Network& network;
  const common::HistoryStore& history;
  const common::LocalizationTable& texts;
  Notifier& notifier;
  ServiceHost& host;
};

// Bubble ids of the warnings: this base plus the rule's index.
inline constexpr uint32_t kWarningNotificationBase = 20000;

// A profile's pending-hour counters.
struct PendingPair {
  uint32_t received = 0;
  uint32_t sent = 0;
  bool operator==(const PendingPair&) const = default;
};

// An hour whose record could not be written yet (the history file's disk is full, its folder
// cannot be written): it waits, oldest first, in memory and in the registry's "unwritten" value,
// and its bytes stay in the profile's pending pair until it is written. The serial number (never
// 0) tells it from another record of the same hour and bytes.
struct UnwrittenRecord {
  int profile = 0;
  common::HistoryRecord record;
  uint32_t serial = 0;
  bool operator==(const UnwrittenRecord&) const = default;
};

// The current key's totals that the tick, the figures and the icon read.
struct LiveTotals {
  TrafficTotals all;
  TrafficTotals rounded;
  TrafficTotals session;
};

// Everything runs on the service thread, except the cache's readers, which its lock protects.
class Accounting {
 public:
  // Construct: detects the radio's packet mode and reads the active profile's connection entry
  // and counting flag. Counts nothing until Start.
  explicit Accounting(const AccountingDeps& deps);
  ~Accounting();
  Accounting(const Accounting&) = delete;
  Accounting& operator=(const Accounting&) = delete;

  // The accounting part of the service start: settings, the counters of the previous run, and
  // a silent warning check so that thresholds passed before the start raise no bubble.
  void Start();

  // ---- traffic ----
  void OnTrafficReport(const common::TrafficReport& report);

  // ---- timer ----
  // One firing of the one-second timer: FiveSecondCheck on every fifth, then SecondTick.
  void Tick();
  void FiveSecondCheck();
  void SecondTick();

  // ---- history tiers ----
  // Appends the hour of every profile with traffic to its history file, after the records that
  // still wait to be written; a record that cannot be written waits in memory. The caller then
  // resets the cache with ResetAfterFlush. Safe against the service being killed at any point.
  void FlushHour();
  // Clears the cache after a flush: zero the hour, or remove everything after a profile change.
  void ResetAfterFlush(bool clear_all);
  // Stores the pending pair (and the session) of every key that changed, in one commit that
  // survives a killed process; `durable` makes it survive a power cut too (at the end).
  void SaveCounters(bool durable = false);
  // Writes the records that wait, when there are any; every five-second check.
  void RetryUnwritten();
  // Finishes a flush that a killed run left half done, then continues the pending hour.
  void RestoreAtStart();

  // ---- settings ----
  void ReloadSettings();
  // Traffic on another connection with the automatic switch on: makes the first counting profile
  // using that entry the active one. True when it switched.
  bool AutoSwitch(std::string_view connection_name);
  // "GPRSProfileChangedNotifyBeforeMessage": the old profile's hour into its file, cache cleared.
  void ProfileChangeBefore();

  // ---- connections and sessions ----
  bool IsConnected(std::string_view name);
  void RefreshConnections();
  void SessionStarted(const std::string& name);
  void SessionEnded(const std::string& name);
  void RoundSession(const std::string& key, const common::Tariff& tariff, uint32_t session_bytes);
  // "TallybandConnectMessage": Connect when not connected, else Disconnect.
  void ConnectOrDisconnect();
  void Connect();
  void Disconnect();

  // ---- figures ----
  // The figures of the periods. They read the clock only through the local day, so they are
  // computed again only when a count, a history record, the day or the settings changed since
  // the last time; otherwise the last ones are returned as they are.
  Figures ComputeFigures();
  PeriodFigure PeriodFigures(uint32_t period);
  // Computes the figures first (as PeriodFigures needs them).
  PeriodFigure ComputePeriod(uint32_t period);
  void CheckWarnings(bool notify);
  // Command 10 from a warning bubble's "Ok": removes that bubble; other ids are ignored.
  void OnBubbleOk(uint32_t notification_id);
  // The figures of a data request ("GPRSRequestDataMessage"): period as received, traffic,
  // cost, speed and connected flag; the battery fields are the caller's.
  common::DataReply DataRequestFigures(uint32_t lparam);
  // Hours online of the current connection's session: 0 outside a session, 1 in its first hour.
  uint32_t SessionHours();

  // ---- state for the window layer and tests ----
  TrafficCache& cache() { return cache_; }
  // The current key's totals; the cache is looked up only when it changed since the last call.
  const LiveTotals& Live();
  const SpeedSamples& speed() const { return speed_; }
  const PeriodStats& stats() const { return stats_; }
  // The figures as of the last ComputeFigures.
  const Figures& figures() const { return figures_; }
  bool connected() const { return connected_; }
  bool counting_enabled() const { return counting_enabled_; }
  bool ril_packet_mode() const { return ril_packet_mode_; }
  bool data_flowing() const { return data_flowing_; }
  const std::string& entry_name() const { return entry_name_; }
  const std::string& current_key() const { return current_key_; }
  const common::Tariff& tariff() const { return tariff_; }
  int payment_day() const { return payment_day_; }
  uint32_t last_time() const { return last_time_; }
  const std::vector<UnwrittenRecord>& unwritten() const { return unwritten_; }
  const std::vector<std::string>& active_connections() const { return active_; }
  const std::vector<std::string>& known_adapters() const { return known_adapters_; }
  const std::array<common::WarningRule, common::kWarningRuleCount>& warnings() const {
    return warnings_;
  }
  platform::ConnectionHandle connection_handle() const { return cm_handle_; }
  // Records the key as changed since the last SaveCounters.
  void MarkDirty(std::string_view key);
  bool IsDirty(std::string_view key) const;

 private:
  // The connection entry of profile n, empty when it has none. The profile the settings were
  // loaded from has the entry they were loaded with, even when its stored value is unreadable.
  std::string ProfileEntry(int profile);
  const std::string& ProfileKeyOf(int profile) { return keys_.KeyFor(ProfileEntry(profile)); }
  void LoadWarnings();
  void AnnounceAdapter(const std::string& name);
  void CountReport(const common::TrafficReport& report, const std::string& key1);
  // Adds to the cache; an hour that would pass 4 GiB in one direction is written out first.
  void AddCounted(const std::string& key, const std::string& application, uint32_t bytes,
                  uint32_t direction);
  // The pending hour of the last run belongs to an hour that is over or to an earlier day.
  bool PendingHourOver(platform::UtcSeconds now) const;

  // History tiers (accounting_history.cpp).
  PendingPair QueuedSum(int profile) const;
  bool HasQueued(int profile) const;
  bool HasWaiting(uint32_t serial) const;
  // The profile whose pending pair holds a key's hour: the first whose connection entry maps to
  // it; 0 when none does.
  int PairHolder(const std::string& key);
  // Appends one record between the flush marker's writes; `written` and `unwritten` are the
  // profile's pending pair after each outcome, `new_last_time` (0: none) the "lastTime" after
  // either. A record not written goes to (or stays in) the waiting records under `serial`; one
  // written leaves them. False when the append failed.
  bool WriteRecord(common::SettingsKey& product, int profile, const common::HistoryRecord& record,
                   uint32_t new_last_time, PendingPair written, PendingPair unwritten,
                   uint32_t serial);
  // Stores the waiting records in the registry (removes the value when there are none).
  bool StoreUnwritten(common::SettingsKey& product);
  // The waiting records as a kill left them in the registry.
  void LoadUnwritten(common::SettingsKey& product);
  // Takes the record out of the waiting ones (true) or puts it at the end (false); stores them
  // when that changed them.
  bool SetWaiting(common::SettingsKey& product, const UnwrittenRecord& record, bool waiting);
  // Tries the waiting records again; true when none is left.
  bool WriteQueued(common::SettingsKey& product);
  void FinishInterruptedFlush(common::SettingsKey& product);
  bool DeleteFlushMarker();
  // After the registry refused a write of the flush: stores "lastTime" and every pending pair
  // as they are now, then removes the marker.
  void CatchUpRegistry();
  // Says once on stderr why a record could not be written.
  void ReportHistoryError(const std::string& what);

  AccountingDeps deps_;
  TrafficCache cache_;
  ConnectionKeys keys_;
  SpeedSamples speed_;
  PeriodStats stats_;
  std::array<common::WarningRule, common::kWarningRuleCount> warnings_{};

  // Settings of the active profile (ReloadSettings).
  bool autoprofile_ = false;
  int active_profile_ = 1;
  // Connection names that no counting profile uses, as of the last reload.
  std::unordered_set<std::string, platform::CaseInsensitiveHash, platform::CaseInsensitiveEqual>
      no_profile_names_;
  std::string entry_name_ = "GPRS";
  std::string current_key_;
  bool counting_enabled_ = true;
  int payment_day_ = 1;
  common::Tariff tariff_ = common::DefaultTariff();
  bool ril_packet_mode_ = false;

  // Connections.
  bool connected_ = false;
  std::vector<std::string> active_;
  std::vector<std::string> known_adapters_;
  std::string last_adapter_;
  // When each active connection's session started, for the per-hour session charge.
  std::unordered_map<std::string, platform::UtcSeconds, platform::CaseInsensitiveHash,
                     platform::CaseInsensitiveEqual>
      session_starts_;
  platform::ConnectionHandle cm_handle_ = 0;
  std::vector<std::jthread> hang_ups_;

  // Pending hour.
  uint32_t last_time_ = 0;
  std::vector<UnwrittenRecord> unwritten_;
  uint32_t next_serial_ = 1;
  bool registry_behind_ = false;  // a flush could not store all its values
  bool history_error_reported_ = false;
  std::unordered_map<std::string, bool, platform::CaseInsensitiveHash,
                     platform::CaseInsensitiveEqual>
      dirty_;
  std::string last_dirty_key_;  // the last key marked, checked byte for byte first
  bool* last_dirty_flag_ = nullptr;

  // What Live() last read, the cache's change count then, and whether the key changed since.
  LiveTotals live_;
  uint64_t live_changes_ = 0;
  bool live_stale_ = true;
  // What figures_ were computed from: the cache's change count and the buckets' revision, and
  // whether the settings changed since.
  uint64_t figures_changes_ = 0;
  uint64_t figures_revision_ = 0;
  bool figures_stale_ = true;

  // Timer.
  int tick_counter_ = 0;
  TrafficTotals five_second_snapshot_;
  bool data_flowing_ = false;
  Figures figures_;
};

}  // namespace service
