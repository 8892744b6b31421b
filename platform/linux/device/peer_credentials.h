// Who is at the other end of a local socket, and the rule every socket of a device follows: only
// the device's owner (the user the serving program runs as) may talk to it. A connection from
// another user is closed before a byte of it is read.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::linux_backend {

struct PeerCredentials {
  int32_t pid = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

// The credentials the kernel recorded for the peer of a connected Unix socket (SO_PEERCRED):
// the connecting process for an accepted socket, the listening one for a connected socket.
std::optional<PeerCredentials> PeerCredentialsOf(int fd);

// True when the peer of `fd` runs as this process's effective user.
bool PeerIsSameUser(int fd);

// The door of one listening socket: admits connections from the processes of `owner` (by
// default this process's effective user) and refuses the rest. The first refusal is reported on
// standard error (with the user and process), later ones are only counted, so a hostile user cannot
// flood the log.
class OwnerOnlyGate {
 public:
  explicit OwnerOnlyGate(std::string socket_name);
  OwnerOnlyGate(std::string socket_name, uint32_t owner);

  // False when the connection must be closed unread (another user, or no credentials).
  bool Admit(int fd);
  uint64_t refused() const { return refused_.load(std::memory_order_relaxed); }
  uint32_t owner() const { return owner_; }

 private:
  std::string name_;
  uint32_t owner_;
  std::atomic<uint64_t> refused_{0};
};

}  // namespace platform::linux_backend
