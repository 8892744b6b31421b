/*
 * Turns host interface samples into per-connection byte reports. Start records the baseline
 * counters. Each Poll diffs fresh counters against the baseline, splits the growth of mapped
 * interfaces into 32-bit reports and replaces the baseline. Both Start and Poll refresh the link
 * states that Links returns. Mapping is recomputed on each call, so an unmapped setup follows the
 * default route as it moves.
 */
#include "drivers/netlog/live_source.h"

#include <algorithm>

namespace netlog {

namespace {

constexpr uint64_t k32 = uint64_t{1} << 32;

}  // namespace

std::map<std::string, std::string> LiveSource::Mapping() const {
  // A configured mapping wins outright; the default route is asked only when none is configured.
  if (!config_.interfaces.empty()) return config_.interfaces;
  std::map<std::string, std::string> mapping;
  if (std::optional<std::string> iface = host_.DefaultRouteInterface()) {
    mapping[*iface] = kDefaultConnection;
  }
  return mapping;
}

platform::Status LiveSource::Start() {
  platform::Result<std::vector<InterfaceSample>> now = host_.Interfaces();
  if (!now.ok()) return now.status();
  counters_.clear();
  for (const InterfaceSample& i : *now) counters_[i.name] = Counter{i.rx, i.tx, i.ifindex};
  started_ = true;
  UpdateLinks(*now, Mapping());
  return platform::Status::Ok();
}

uint64_t LiveSource::Growth(uint64_t before, uint64_t now, bool restarted) {
  if (restarted) return now;
  if (now >= before) return now - before;
  // Went back: a 32-bit counter that wrapped, or one that restarted from zero.
  if (before < k32) return k32 - before + now;
  // A counter already above 32 bits cannot have wrapped at 32 bits, so it is taken as restarted
  // and all of now counts.
  return now;
}

std::vector<LiveReport> LiveSource::Poll() {
  std::vector<LiveReport> reports;
  if (!started_) return reports;
  platform::Result<std::vector<InterfaceSample>> now = host_.Interfaces();
  if (!now.ok()) return reports;  // the next poll tries again; the counters keep their growth
  std::map<std::string, std::string> mapping = Mapping();

  std::map<std::string, Counter> next;
  for (const InterfaceSample& i : *now) {
    const std::string& name = i.name;
    auto known = counters_.find(name);
    Counter counter{i.rx, i.tx, i.ifindex};
    uint64_t rx_growth = 0, tx_growth = 0;
    if (known == counters_.end()) {
      // Appeared since the last poll: everything it carried is new.
      rx_growth = counter.rx;
      tx_growth = counter.tx;
    } else {
      bool restarted = counter.ifindex != known->second.ifindex;
      rx_growth = Growth(known->second.rx, counter.rx, restarted);
      tx_growth = Growth(known->second.tx, counter.tx, restarted);
    }
    // Unmapped interfaces get a baseline too, so mapping one later reports only growth from that
    // baseline. Interfaces missing from this sample are dropped from it.
    next[name] = counter;
    auto mapped = mapping.find(name);
    if (mapped == mapping.end()) continue;
    for (auto [growth, sent] : {std::pair{rx_growth, false}, std::pair{tx_growth, true}}) {
      while (growth > 0) {
        // For example, a growth of 5368709120 gives reports of 4294967295 and then 1073741825.
        uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(growth, 0xFFFFFFFFu));
        reports.push_back({mapped->second, sent, part});
        growth -= part;
      }
    }
  }
  counters_ = std::move(next);
  UpdateLinks(*now, mapping);
  return reports;
}

void LiveSource::UpdateLinks(const std::vector<InterfaceSample>& now,
                             const std::map<std::string, std::string>& mapping) {
  links_.clear();
  for (const auto& [iface, conn] : mapping) {
    LinkState state;
    state.interface = iface;
    for (const InterfaceSample& i : now) {
      if (i.name != iface) continue;
      state.present = true;
      state.up = i.up;
    }
    // Several interfaces under one name: the connection is up when any of them is.
    LinkState& slot = links_[conn];
    // An empty interface marks an unfilled slot. Otherwise only an up state displaces a down one,
    // so among equals the first interface in map order stays.
    if (slot.interface.empty() || (!slot.up && state.up)) slot = state;
  }
}

}  // namespace netlog
