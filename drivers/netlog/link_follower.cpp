/*
 * Compares each connection's link state with the one last written successfully and sends only the
 * differences to ConnectionState. It records only successes, so a failed write repeats.
 */
#include "drivers/netlog/link_follower.h"

namespace netlog {

void LinkFollower::Update(const std::map<std::string, LinkState>& links) {
  for (const auto& [conn, link] : links) {
    auto it = written_.find(conn);
    if (it != written_.end() && it->second == link.up) continue;
    platform::Status s;
    if (link.up) {
      auto [kind, adapter] = settings_.ListingOf(conn);
      s = state_.Up(conn, kind, adapter);
    } else {
      s = state_.Down(conn);
      if (s.code() == platform::ErrorCode::kNotFound) s = platform::Status::Ok();  // was not up
    }
    if (s.ok()) written_[conn] = link.up;
  }
}

}  // namespace netlog
