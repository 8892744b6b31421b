/*
 * Reads the identity the kernel recorded for the peer of a Unix socket and compares its user id
 * with an owner. OwnerOnlyGate admits only that owner, counts every refusal atomically, and prints
 * just the first one.
 */
#include "platform/linux/device/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace platform::linux_backend {

std::optional<PeerCredentials> PeerCredentialsOf(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  // A failed call or a reply of unexpected size yields no credentials, which Admit treats as a
  // refusal.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return std::nullopt;
  }
  return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool PeerIsSameUser(int fd) {
  auto cred = PeerCredentialsOf(fd);
  return cred && cred->uid == geteuid();
}

OwnerOnlyGate::OwnerOnlyGate(std::string socket_name)
    : OwnerOnlyGate(std::move(socket_name), geteuid()) {}

OwnerOnlyGate::OwnerOnlyGate(std::string socket_name, uint32_t owner)
    : name_(std::move(socket_name)), owner_(owner) {}

bool OwnerOnlyGate::Admit(int fd) {
  auto cred = PeerCredentialsOf(fd);
  if (cred && cred->uid == owner_) return true;
  // fetch_add returns the count before the increment, so only the call that moves it from 0 to 1
  // prints, even when several threads refuse connections at once.
  if (refused_.fetch_add(1, std::memory_order_relaxed) == 0) {
    if (cred) {
      std::fprintf(stderr,
                   "%s: refused a connection from user %u (process %d); only user %u may "
                   "connect (further refusals are not reported)\n",
                   name_.c_str(), static_cast<unsigned>(cred->uid), static_cast<int>(cred->pid),
                   static_cast<unsigned>(owner_));
    } else {
      std::fprintf(stderr,
                   "%s: refused a connection whose user is unknown (further refusals are not "
                   "reported)\n",
                   name_.c_str());
    }
  }
  return false;
}

}  // namespace platform::linux_backend
