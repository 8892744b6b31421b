/*
 * Talks to rtnetlink through two sockets. On the request socket, Dump sends one numbered dump
 * request and walks the answers. An optional event socket subscribes to link and IPv4 route
 * announcements, which DrainEvents empties. Interfaces dumps the links on each call and keeps
 * those that have a name and 64-bit counters. DefaultRouteInterface dumps the main-table IPv4
 * default routes and caches the best one until DrainEvents sees an announcement. Both sockets are
 * non-blocking, so Dump waits with poll.
 */
#include "drivers/netlog/netlink_links.h"

// <net/if.h> before the kernel's headers, which then leave its definitions alone.
#include <net/if.h>
#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace netlog {

namespace {

using platform::Status;

int NetlinkSocket(uint32_t groups) {
  // Non-blocking, so draining stale answers and reading events never stall; close-on-exec keeps
  // the descriptors out of child processes.
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  // Groups of 0 gives a socket that only receives replies to its own requests; nonzero groups
  // subscribe it to kernel announcements.
  local.nl_groups = groups;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The attributes of a message after its fixed header, by type.
template <typename Header>
void ForEachAttribute(const nlmsghdr* msg, auto&& each) {
  // This is the payload length past the fixed header. It is signed, so a message shorter than its
  // header gives a non-positive length and no attribute is read.
  int length = static_cast<int>(msg->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof(Header)));
  auto* attr = reinterpret_cast<const rtattr*>(
      reinterpret_cast<const char*>(NLMSG_DATA(msg)) + NLMSG_ALIGN(sizeof(Header)));
  // RTA_OK checks that each attribute fits the remaining length before it is handed on, and
  // RTA_NEXT counts that length down.
  for (; length > 0 && RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) each(attr);
}

bool LinkUp(unsigned flags, int operstate) {
  // The unknown and dormant operational states count as up when IFF_UP is set.
  return (flags & IFF_UP) && operstate != IF_OPER_DOWN && operstate != IF_OPER_LOWERLAYERDOWN &&
         operstate != IF_OPER_NOTPRESENT;
}

}  // namespace

std::optional<std::string> BestDefaultRoute(const std::vector<DefaultRoute>& routes) {
  const DefaultRoute* best = nullptr;
  for (const DefaultRoute& r : routes) {
    // Strict less-than keeps the first of equal metrics; for example, metrics 100, 50, 50 select
    // the second route.
    if (!best || r.metric < best->metric) best = &r;
  }
  if (!best) return std::nullopt;
  return best->interface;
}

platform::Result<std::unique_ptr<NetlinkLinks>> NetlinkLinks::Open() {
  int requests = NetlinkSocket(0);
  if (requests < 0) {
    return Status::IoError(std::string("cannot ask the host's interfaces (rtnetlink): ") +
                           std::strerror(errno));
  }
  // Without announcements the caller samples on: a missing group is no failure.
  int events = NetlinkSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE);
  // An events socket of -1 is kept; the destructor, DrainEvents and DefaultRouteInterface each
  // check it before use.
  return std::unique_ptr<NetlinkLinks>(new NetlinkLinks(requests, events));
}

NetlinkLinks::~NetlinkLinks() {
  ::close(requests_);
  if (events_ >= 0) ::close(events_);
}

template <typename Each>
Status NetlinkLinks::Dump(uint16_t type, unsigned char family, Each&& each) {
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  // Each dump gets a fresh sequence number, so answers left over from an earlier dump fail the
  // sequence check below and are skipped.
  request.header.nlmsg_seq = ++seq_;
  request.body.rtgen_family = family;
  // Answers of a dump that was cut short (a failed receive) are still queued: dropped first.
  char* buffer = answers_.get();
  // Stops as soon as recv returns 0 or an error such as EAGAIN on an empty queue.
  while (::recv(requests_, buffer, kAnswerRoom, MSG_DONTWAIT) > 0) {
  }
  if (::send(requests_, &request, request.header.nlmsg_len, 0) < 0) {
    return Status::IoError(std::string("rtnetlink request failed: ") + std::strerror(errno));
  }
  for (;;) {
    ssize_t n = ::recv(requests_, buffer, kAnswerRoom, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket does not block; the kernel answers a dump at once, but wait a little.
      pollfd p{requests_, POLLIN, 0};
      // Waits at most one second per empty read; a timeout or a poll error ends the dump with
      // IoError.
      if (::poll(&p, 1, 1000) <= 0) return Status::IoError("rtnetlink gave no answer");
      continue;
    }
    if (n <= 0) {
      return Status::IoError(std::string("rtnetlink answer failed: ") + std::strerror(errno));
    }
    ssize_t length = n;  // signed, as the netlink macros compare and count it down
    for (auto* msg = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(msg, length);
         msg = NLMSG_NEXT(msg, length)) {
      if (msg->nlmsg_seq != seq_) continue;
      // NLMSG_DONE may arrive in a later recv than the data; until then the outer loop keeps
      // receiving into the same buffer.
      if (msg->nlmsg_type == NLMSG_DONE) return Status::Ok();
      if (msg->nlmsg_type == NLMSG_ERROR) {
        auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(msg));
        return Status::IoError(std::string("rtnetlink refused the dump: ") +
                               std::strerror(-error->error));
      }
      if (msg->nlmsg_type == type - 2) each(msg);  // RTM_NEW* answers RTM_GET*
    }
  }
}

platform::Result<std::vector<InterfaceSample>> NetlinkLinks::Interfaces() {
  std::vector<InterfaceSample> samples;
  Status s = Dump(RTM_GETLINK, AF_UNSPEC, [&](const nlmsghdr* msg) {
    auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
    InterfaceSample sample;
    sample.ifindex = info->ifi_index;
    int operstate = IF_OPER_UNKNOWN;
    bool counted = false;
    ForEachAttribute<ifinfomsg>(msg, [&](const rtattr* attr) {
      const void* data = RTA_DATA(attr);
      size_t size = RTA_PAYLOAD(attr);
      switch (attr->rta_type) {
        case IFLA_IFNAME:
          // strnlen bounds the name by the payload, so a missing terminator cannot read past the
          // attribute.
          sample.name.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
          break;
        case IFLA_OPERSTATE:
          // Without this attribute operstate stays IF_OPER_UNKNOWN, which LinkUp treats as up when
          // IFF_UP is set.
          if (size >= 1) operstate = *static_cast<const unsigned char*>(data);
          break;
        case IFLA_STATS64:
          if (size >= sizeof(rtnl_link_stats64)) {
            rtnl_link_stats64 stats;
            // Copied out because the attribute payload need not be aligned for rtnl_link_stats64.
            std::memcpy(&stats, data, sizeof stats);
            sample.rx = stats.rx_bytes;
            sample.tx = stats.tx_bytes;
            counted = true;
          }
          break;
      }
    });
    sample.up = LinkUp(info->ifi_flags, operstate);
    // Interfaces without 64-bit statistics or without a name are left out, so LiveSource sees them
    // as absent.
    if (counted && !sample.name.empty()) samples.push_back(std::move(sample));
  });
  if (!s.ok()) return s;
  return samples;
}

std::optional<std::string> NetlinkLinks::DefaultRouteInterface() {
  if (routes_known_) return default_route_;
  std::vector<DefaultRoute> routes;
  Status s = Dump(RTM_GETROUTE, AF_INET, [&](const nlmsghdr* msg) {
    auto* route = static_cast<const rtmsg*>(NLMSG_DATA(msg));
    // Keeps only routes with a zero-length destination, that is default routes, of unicast type.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
    // rtm_table has only 8 bits; an RTA_TABLE attribute, when present, gives the full table id and
    // overrides it.
    uint32_t table = route->rtm_table, metric = 0;
    int oif = 0;
    ForEachAttribute<rtmsg>(msg, [&](const rtattr* attr) {
      // Each attribute read here is a 32-bit value; shorter payloads are skipped.
      if (RTA_PAYLOAD(attr) < sizeof(uint32_t)) return;
      uint32_t value;
      std::memcpy(&value, RTA_DATA(attr), sizeof value);
      if (attr->rta_type == RTA_TABLE) table = value;
      if (attr->rta_type == RTA_OIF) oif = static_cast<int>(value);
      if (attr->rta_type == RTA_PRIORITY) metric = value;
    });
    char name[IF_NAMESIZE];
    // Drops routes in other tables, routes without an output interface, and routes whose index no
    // longer names an interface.
    if (table != RT_TABLE_MAIN || oif == 0 || !if_indextoname(oif, name)) return;
    routes.push_back({name, metric});
  });
  if (!s.ok()) return std::nullopt;  // asked again at the next sample
  routes_known_ = events_ >= 0;       // without announcements every sample asks
  default_route_ = BestDefaultRoute(routes);
  return default_route_;
}

bool NetlinkLinks::DrainEvents() {
  if (events_ < 0) return false;
  alignas(nlmsghdr) char buffer[8192];
  bool any = false;
  for (;;) {
    ssize_t n = ::recv(events_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOBUFS) {  // announcements were lost: anything may have changed
      any = true;
      continue;
    }
    // Ends on 0, on EAGAIN once the queue is empty, or on any other error.
    if (n <= 0) break;
    any = true;
  }
  // A link that went away takes its routes with it, not always with an announcement of its own.
  if (any) routes_known_ = false;
  return any;
}

}  // namespace netlog
