// The host's network interfaces as a traffic source: the byte counters of each interface turned
// into reports of their growth under the connection name the interface is mapped to, and the
// mapped interfaces' up/down state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drivers/netlog/host_links.h"
#include "platform/core/result.h"

namespace netlog {

struct LiveConfig {
  // Interface -> connection name. Empty: the interface of the default route counts as "GPRS".
  std::map<std::string, std::string> interfaces;
};

// The connection name the default route's interface counts under when nothing is mapped.
inline constexpr const char* kDefaultConnection = "GPRS";

// FIXME: live reports name no program. Attributing bytes to programs would need the host's
// per-socket counters (sock_diag) matched to the device's processes; until then the service
// counts live traffic as the system's.
struct LiveReport {
  std::string conn;
  bool sent = false;
  uint32_t bytes = 0;
  bool operator==(const LiveReport&) const = default;
};

struct LinkState {
  std::string interface;
  bool present = false;
  bool up = false;
  bool operator==(const LinkState&) const = default;
};

// Not thread-safe: polled from one thread.
class LiveSource {
 public:
  // `host` must outlive the source.
  LiveSource(LiveConfig config, HostLinks& host) : config_(std::move(config)), host_(host) {}

  // Takes the counters as they are now as the starting point: traffic before it is not
  // reported. Interfaces that appear later are counted from zero (a dial-up link that came up
  // between two polls loses nothing). IoError when the counters cannot be read.
  platform::Status Start();
  // The growth since the last poll, one report per mapped interface and direction that grew
  // (growth beyond 4 GiB is split into several). Counters that went back are taken as a 32-bit
  // counter that wrapped, or, when the interface was made anew (its index changed) or the
  // counter is wider, as a counter that restarted from zero. A vanished interface is forgotten.
  std::vector<LiveReport> Poll();
  // Connection name -> the state of its interface, for each mapped interface (as of the last
  // poll).
  std::map<std::string, LinkState> Links() const { return links_; }
  // The interface -> connection map in force (the default route's interface when unmapped).
  std::map<std::string, std::string> Mapping() const;

 private:
  struct Counter {
    uint64_t rx = 0;
    uint64_t tx = 0;
    int ifindex = 0;
  };
  void UpdateLinks(const std::vector<InterfaceSample>& now,
                   const std::map<std::string, std::string>& mapping);
  static uint64_t Growth(uint64_t before, uint64_t now, bool restarted);

  LiveConfig config_;
  HostLinks& host_;
  bool started_ = false;
  std::map<std::string, Counter> counters_;
  std::map<std::string, LinkState> links_;
};

}  // namespace netlog
