// What live mode reads of the host: each interface's byte counters and state, and the default
// route. NetlinkLinks asks the kernel through rtnetlink; tests give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace netlog {

struct InterfaceSample {
  std::string name;
  int ifindex = 0;
  uint64_t rx = 0;  // bytes received
  uint64_t tx = 0;  // bytes sent
  bool up = false;  // administratively up and its operational state not down or absent
  bool operator==(const InterfaceSample&) const = default;
};

// A default route: its interface and metric.
struct DefaultRoute {
  std::string interface;
  uint32_t metric = 0;
};

// The interface of the default route with the lowest metric; none without a default route.
std::optional<std::string> BestDefaultRoute(const std::vector<DefaultRoute>& routes);

class HostLinks {
 public:
  virtual ~HostLinks() = default;
  // Every interface as it is now. IoError when the host cannot be asked.
  virtual platform::Result<std::vector<InterfaceSample>> Interfaces() = 0;
  // The interface of the default route (lowest metric), if any.
  virtual std::optional<std::string> DefaultRouteInterface() = 0;
};

}  // namespace netlog
