#include "drivers/netlog/packet_trigger.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netlog {

namespace {

int WatchInterface(unsigned ifindex) {
  // Protocol 0 receives nothing until the bind below, when the filter is in place.
  int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Keep one byte of each packet: enough to be readable, nothing copied.
  sock_filter keep_one_byte = BPF_STMT(BPF_RET | BPF_K, 1);
  sock_fprog program{1, &keep_one_byte};
  int small = 1;  // the kernel's minimum: one queued packet is all that is needed
  sockaddr_ll where{};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_ALL);
  where.sll_ifindex = static_cast<int>(ifindex);
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool PacketTrigger::Arm(const std::vector<std::string>& interfaces) {
  Disarm();
  for (const std::string& name : interfaces) {
    unsigned ifindex = if_nametoindex(name.c_str());
    if (ifindex == 0) continue;
    int fd = WatchInterface(ifindex);
    if (fd < 0) {
      Disarm();
      return false;
    }
    fds_.push_back(fd);
  }
  return true;
}

void PacketTrigger::Disarm() {
  for (int fd : fds_) ::close(fd);
  fds_.clear();
}

}  // namespace netlog
