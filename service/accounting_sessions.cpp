// Connections the platform lists as up, the sessions they make, the rounding of a finished
// session to whole data blocks, and connecting and disconnecting on request.
#include "common/settings.h"
#include "service/accounting.h"

namespace service {
namespace {

// Room for 100 entries of the dial-up enumeration.
constexpr size_t kMaxDialUpEntries = 100;

std::vector<std::string> StateList(platform::Registry& registry, std::string_view key,
                                   std::string_view value) {
  auto v = registry.GetValue(platform::RegRoot::kLocalMachine, key, value);
  if (!v.ok() || v->type != platform::RegType::kText) return {};
  return SplitStateList(v->text);
}

}  // namespace

bool Accounting::IsConnected(std::string_view name) {
  return ListContains(
             StateList(deps_.registry, platform::kCellularStateKey, platform::kStateDescriptions),
             name) ||
         ListContains(
             StateList(deps_.registry, platform::kModemStateKey, platform::kStateDescriptions),
             name);
}

void Accounting::RefreshConnections() {
  std::vector<std::string> cellular =
      StateList(deps_.registry, platform::kCellularStateKey, platform::kStateDescriptions);
  for (const std::string& item : cellular) {
    if (!item.empty() && !ListContains(active_, item)) SessionStarted(item);
  }
  std::vector<std::string> modem =
      StateList(deps_.registry, platform::kModemStateKey, platform::kStateDescriptions);
  std::vector<std::string> adapters =
      StateList(deps_.registry, platform::kModemStateKey, platform::kStateAdapters);
  // A modem connection counts once the driver announced it as an adapter, under the
  // connection's name or under the adapter's listed with it. The same rule starts its session
  // and keeps it active, so a session starts once and ends once.
  std::vector<std::string> now_active = cellular;
  for (size_t j = 0; j < modem.size(); ++j) {
    const std::string& item = modem[j];
    if (!ListContains(known_adapters_, item) &&
        (j >= adapters.size() || !ListContains(known_adapters_, adapters[j]))) {
      continue;
    }
    if (!item.empty() && !ListContains(active_, item)) SessionStarted(item);
    now_active.push_back(item);
  }
  for (const std::string& item : std::vector<std::string>(active_)) {
    if (!item.empty() && !ListContains(cellular, item) && !ListContains(modem, item)) {
      SessionEnded(item);
    }
  }
  active_ = std::move(now_active);
}

void Accounting::SessionStarted(const std::string& name) {
  cache_.ZeroSession(keys_.KeyFor(name));
  session_starts_[name] = deps_.clock.UtcNow();
  if (platform::EqualsIgnoreCase(name, entry_name_)) {
    speed_.Clear();
    connected_ = true;
    ComputeFigures();
    deps_.host.LevelsChanged();
  }
}

void Accounting::SessionEnded(const std::string& name) {
  common::Tariff tariff = common::TariffForConnection(deps_.registry, name);
  if (tariff.block_index != 0) {
    std::string key = keys_.KeyFor(name);
    RoundSession(key, tariff, cache_.GetTotals(key, kSessionApp).Bytes());
    common::ProductKey(deps_.registry).WriteDword(common::kSessionValue, 0);
  }
  session_starts_.erase(name);
  if (platform::EqualsIgnoreCase(name, entry_name_)) {
    connected_ = false;
    speed_.ClearSamples();
    ComputeFigures();
    deps_.host.LevelsChanged();
  }
}

void Accounting::RoundSession(const std::string& key, const common::Tariff& tariff,
                              uint32_t session_bytes) {
  uint32_t block = common::BlockSize(tariff.block_index);
  uint32_t rest = session_bytes % block;
  if (rest == 0) return;
  cache_.AddTraffic(key, kRoundedApp, block - rest, kSent, false);
  MarkDirty(key);
  SaveCounters();
}

uint32_t Accounting::SessionHours() {
  if (!connected_) return 0;
  platform::UtcSeconds now = deps_.clock.UtcNow();
  // A session that was up before counting was switched on starts counting now.
  auto [it, inserted] = session_starts_.try_emplace(entry_name_, now);
  platform::UtcSeconds start = it->second;
  // Every hour begun counts; a clock set back keeps the session in its first hour.
  return (now >= start ? (now - start) / 3600 : 0) + 1;
}

void Accounting::ConnectOrDisconnect() {
  if (connected_) {
    Disconnect();
  } else {
    Connect();
  }
}

void Accounting::Connect() {
  platform::Network& net = deps_.network;
  if (cm_handle_ != 0) {
    auto status = net.ConnectionStatus(cm_handle_);
    if (status.ok() && (*status == platform::kConnStatusConnected ||
                        *status == platform::kConnStatusWaitingConnection)) {
      return;
    }
    // A request that went nowhere: give it back before asking again.
    (void)net.ReleaseConnection(cm_handle_);
    cm_handle_ = 0;
  }
  platform::ConnectionRequest request;
  request.params = 1;
  request.flags = 15;
  request.priority = 0x8000;
  request.destination = std::string(platform::kInternetNetwork);
  auto handle = net.RequestConnection(request);
  if (handle.ok()) cm_handle_ = *handle;
}

void Accounting::Disconnect() {
  platform::Network& net = deps_.network;
  if (ril_packet_mode_) {
    (void)net.StartDataDisconnect();
    return;
  }
  auto list = net.EnumerateDialUp(kMaxDialUpEntries);
  if (!list.ok()) return;
  for (const platform::DialUpConnection& conn : *list) {
    if (!platform::EqualsIgnoreCase(conn.entry_name, entry_name_)) continue;
    if (cm_handle_ != 0) {
      (void)net.ReleaseConnection(cm_handle_);
      cm_handle_ = 0;
    }
    // The hang-up can take seconds: it must not hold up the service thread.
    uint32_t handle = conn.handle;
    hang_ups_.emplace_back([&net, handle] { (void)net.HangUp(handle); });
    return;
  }
}

}  // namespace service
