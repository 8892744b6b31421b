// Wakes a sleeping live mode at the first packet on an interface: a packet socket per interface
// (either direction) that keeps one byte of what it sees, so its descriptor becomes readable when
// traffic starts. Closed while live mode samples on a timer, so a transfer costs it nothing.
// Needs the right to open packet sockets (CAP_NET_RAW); without it Arm fails and the caller
// keeps sampling.
#pragma once

#include <string>
#include <vector>

namespace netlog {

class PacketTrigger {
 public:
  PacketTrigger() = default;
  ~PacketTrigger() { Disarm(); }
  PacketTrigger(const PacketTrigger&) = delete;
  PacketTrigger& operator=(const PacketTrigger&) = delete;

  // Watches the interfaces (names); false, and nothing open, when one of them cannot be
  // watched. An interface that does not exist is not watched (its arrival is a link change).
  bool Arm(const std::vector<std::string>& interfaces);
  void Disarm();
  // Readable at the first packet after Arm.
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

}  // namespace netlog
