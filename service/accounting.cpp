#include "service/accounting.h"

#include <optional>

#include "common/settings.h"

namespace service {
namespace {

constexpr std::string_view kRilKey = "Comm\\Cellular\\Ril";

std::optional<uint32_t> StateDword(platform::Registry& registry, std::string_view path,
                                   std::string_view name) {
  auto v = registry.GetValue(platform::RegRoot::kLocalMachine, path, name);
  if (!v.ok() || v->type != platform::RegType::kDword) return std::nullopt;
  return v->dword;
}

}  // namespace

Accounting::Accounting(const AccountingDeps& deps)
    : deps_(deps), keys_(deps.network), stats_(deps.zone) {
  // The radio's packet mode is fixed for the run: it decides how reports are attributed.
  auto contexts = StateDword(deps_.registry, kRilKey, "Contexts");
  auto packet = StateDword(deps_.registry, kRilKey, "Packet");
  ril_packet_mode_ = contexts && *contexts != 0 && packet && *packet == 1;
  active_profile_ = common::ActiveProfile(deps_.registry);
  common::SettingsKey profile = common::ProfileKey(deps_.registry, active_profile_);
  entry_name_ = profile.ReadText("connectionentry", "GPRS");
  counting_enabled_ = profile.ReadDword("countingenabled", 1) != 0;
  current_key_ = keys_.KeyFor(entry_name_);
  live_stale_ = true;
}

Accounting::~Accounting() = default;  // joins the hang-up threads

void Accounting::Start() {
  ReloadSettings();
  RestoreAtStart();
  // The pending hour of the last run goes into its own hour and day before today's figures are
  // built: after a night off, yesterday evening's traffic is not today's.
  if (PendingHourOver(deps_.clock.UtcNow())) {
    FlushHour();
    ResetAfterFlush(false);
  } else {
    RetryUnwritten();  // hours a full disk held back in the last run
  }
  CheckWarnings(false);
}

bool Accounting::PendingHourOver(platform::UtcSeconds now) const {
  // Unsigned on purpose: a clock set back before "lastTime" also counts as more than an hour.
  if (now - last_time_ > 3600) return true;
  return stats_.last_day_start() != 0 && last_time_ < stats_.last_day_start() &&
         !stats_.DayChanged(now);
}

// ---- traffic ----

void Accounting::MarkDirty(std::string_view key) {
  if (last_dirty_flag_ != nullptr && key == last_dirty_key_) {
    *last_dirty_flag_ = true;
    return;
  }
  auto it = dirty_.find(key);
  if (it == dirty_.end()) it = dirty_.emplace(std::string(key), true).first;
  it->second = true;
  last_dirty_key_.assign(key);
  last_dirty_flag_ = &it->second;
}

bool Accounting::IsDirty(std::string_view key) const {
  auto it = dirty_.find(key);
  return it != dirty_.end() && it->second;
}

void Accounting::AnnounceAdapter(const std::string& name) {
  last_adapter_ = name;
  if (ListContains(known_adapters_, name)) return;
  known_adapters_.push_back(name);
  // A modem connection listed before its first announcement is up from now on: its session
  // starts with this report rather than at the next change of the platform's lists.
  if (counting_enabled_) RefreshConnections();
}

void Accounting::OnTrafficReport(const common::TrafficReport& report) {
  data_flowing_ = true;
  if (report.announces_adapter() && report.name != last_adapter_) AnnounceAdapter(report.name);
  if (ril_packet_mode_) {
    // The radio names the access point itself.
    if (report.name.empty()) return;
    MarkDirty(report.name);
    AddCounted(report.name, deps_.host.ProgramPath(report.program), report.bytes, report.direction);
    return;
  }
  const std::string& key1 = keys_.KeyFor(report.name);
  if (key1.empty()) return;
  CountReport(report, key1);
  if (autoprofile_ && key1 != current_key_) AutoSwitch(report.name);
}

void Accounting::CountReport(const common::TrafficReport& report, const std::string& key1) {
  MarkDirty(key1);
  if (!report.second_name.empty()) {
    const std::string& key2 = keys_.KeyFor(report.second_name);
    if (!key2.empty()) {
      // Marked as well, so that the second connection's hour also survives a reset.
      MarkDirty(key2);
      AddCounted(key2, deps_.host.ProgramPath(report.second_program), report.second_bytes, kSent);
    }
  }
  AddCounted(key1, deps_.host.ProgramPath(report.program), report.bytes, report.direction);
}

void Accounting::AddCounted(const std::string& key, const std::string& application, uint32_t bytes,
                            uint32_t direction) {
  if (cache_.AddTraffic(key, application, bytes, direction, false)) return;
  // More than 4 GiB in this hour: the hour so far becomes a record now, and a second record of
  // the same hour follows. Readers add records up, so the hour keeps its size.
  FlushHour();
  ResetAfterFlush(false);
  cache_.AddTraffic(key, application, bytes, direction, false);
}

// ---- timer ----

void Accounting::Tick() {
  if (++tick_counter_ == 5) {
    FiveSecondCheck();
    if (tick_counter_ == 5) tick_counter_ = 0;
  }
  SecondTick();
}

void Accounting::FiveSecondCheck() {
  TrafficTotals all = Live().all;
  bool changed = all != five_second_snapshot_;
  five_second_snapshot_ = all;
  bool notify = false;
  if (changed) {
    notify = data_flowing_;
  } else {
    if (!ril_packet_mode_) deps_.host.QuietPeriodNotice();
    data_flowing_ = false;
  }
  if (notify) CheckWarnings(true);
  CatchUpRegistry();
  SaveCounters();
  // Unsigned on purpose: a clock set back before "lastTime" also counts as more than an hour.
  if (deps_.clock.UtcNow() - last_time_ > 3600) {
    FlushHour();
    ResetAfterFlush(false);
  } else {
    RetryUnwritten();
  }
}

void Accounting::SecondTick() {
  // Rounding additions are not transfer: they must not show as speed.
  const LiveTotals& live = Live();
  const TrafficTotals& all = live.all;
  const TrafficTotals& rounded = live.rounded;
  uint32_t moved =
      (all.received_bytes - rounded.received_bytes) + (all.sent_bytes - rounded.sent_bytes);
  speed_.Tick(moved, deps_.clock.UtcNow());
  ComputeFigures();
  deps_.host.LevelsChanged();
}

const LiveTotals& Accounting::Live() {
  const uint64_t changes = cache_.changes();
  if (live_stale_ || changes != live_changes_) {
    live_.all = cache_.GetTotals(current_key_, kAllApps);
    live_.rounded = cache_.GetTotals(current_key_, kRoundedApp);
    live_.session = cache_.GetTotals(current_key_, kSessionApp);
    live_changes_ = changes;
    live_stale_ = false;
  }
  return live_;
}

// ---- settings ----

std::string Accounting::ProfileEntry(int profile) {
  std::string entry = common::ProfileKey(deps_.registry, profile).ReadText("connectionentry", "");
  return entry.empty() && profile == active_profile_ ? entry_name_ : entry;
}

void Accounting::ReloadSettings() {
  autoprofile_ = common::ProductKey(deps_.registry).ReadDword("autoprofile", 0) != 0;
  no_profile_names_.clear();
  int active = common::ActiveProfile(deps_.registry);
  active_profile_ = active;
  {
    common::SettingsKey profile = common::ProfileKey(deps_.registry, active);
    entry_name_ = profile.ReadText("connectionentry", "GPRS");
    current_key_ = keys_.KeyFor(entry_name_);
    live_stale_ = true;
    counting_enabled_ = profile.ReadDword("countingenabled", 1) != 0;
    int32_t day = static_cast<int32_t>(profile.ReadDword("paymentday", 1));
    payment_day_ = day < 1 || day > 31 ? 1 : day;
  }
  if (counting_enabled_) {
    RefreshConnections();
    connected_ = IsConnected(entry_name_);
  } else {
    connected_ = false;
  }
  stats_.ForceRescan();
  tariff_ = common::LoadProfileTariff(deps_.registry, active);
  figures_stale_ = true;
  LoadWarnings();
  CheckWarnings(false);
}

bool Accounting::AutoSwitch(std::string_view connection_name) {
  // A name no profile uses stays so until the settings change: reports on it must not read
  // the five profiles each time.
  if (no_profile_names_.contains(connection_name)) return false;
  for (int n = common::kFirstProfile; n <= common::kLastProfile; ++n) {
    common::SettingsKey profile = common::ProfileKey(deps_.registry, n);
    std::string entry = profile.ReadText("connectionentry", "");
    if (entry.empty() || profile.ReadDword("countingenabled", 1) == 0 ||
        !platform::EqualsIgnoreCase(entry, connection_name)) {
      continue;
    }
    FlushHour();
    ResetAfterFlush(true);
    common::ProductKey(deps_.registry).WriteDword(common::kActiveProfileValue, n);
    ReloadSettings();
    return true;
  }
  no_profile_names_.emplace(connection_name);
  return false;
}

void Accounting::ProfileChangeBefore() {
  FlushHour();
  ResetAfterFlush(true);
}

}  // namespace service
