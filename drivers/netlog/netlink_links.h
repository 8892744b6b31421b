// The host's interfaces through rtnetlink: one link dump (RTM_GETLINK: name, index, flags,
// operational state and the 64-bit counters in one message per interface) per sample, and the
// default route from a route dump made only when the kernel announced a change of routes.
// Link and route changes are announced on a socket of its own (EventFd), so a caller that
// sleeps learns of them at once.
#pragma once

#include <memory>

#include "drivers/netlog/host_links.h"

namespace netlog {

class NetlinkLinks : public HostLinks {
 public:
  // IoError when no rtnetlink socket can be made.
  static platform::Result<std::unique_ptr<NetlinkLinks>> Open();
  ~NetlinkLinks() override;
  NetlinkLinks(const NetlinkLinks&) = delete;
  NetlinkLinks& operator=(const NetlinkLinks&) = delete;

  platform::Result<std::vector<InterfaceSample>> Interfaces() override;
  std::optional<std::string> DefaultRouteInterface() override;

  // Readable when links or IPv4 routes changed; -1 when the host does not tell.
  int EventFd() const { return events_; }
  // Reads what was announced; true when anything was.
  bool DrainEvents();

 private:
  NetlinkLinks(int requests, int events) : requests_(requests), events_(events) {}
  // Sends a dump request and hands each answer message to `each`.
  template <typename Each>
  platform::Status Dump(uint16_t type, unsigned char family, Each&& each);

  int requests_ = -1;
  int events_ = -1;
  uint32_t seq_ = 0;
  // The answers of a dump. Left uninitialised: only the pages an answer reaches are resident.
  static constexpr size_t kAnswerRoom = 64 * 1024;
  std::unique_ptr<char[]> answers_{new char[kAnswerRoom]};
  bool routes_known_ = false;
  std::optional<std::string> default_route_;
};

}  // namespace netlog
