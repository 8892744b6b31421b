// Live mode's link states into the device's connection state: a mapped interface that comes up
// lists its connection as up, one that goes down or away takes it down. Only changes are
// written, so a connection that devicectl took up or down stays so until its link changes.
#pragma once

#include <map>
#include <string>

#include "drivers/netlog/live_source.h"
#include "platform/linux/network/connection_settings.h"
#include "platform/linux/network/connection_state.h"

namespace netlog {

class LinkFollower {
 public:
  // `state` must outlive the follower. Not thread-safe.
  LinkFollower(platform::linux_backend::ConnectionState& state,
               platform::linux_backend::ConnectionSettings settings)
      : state_(state), settings_(std::move(settings)) {}

  // Connection name -> link state, as LiveSource::Links() gives it. The first call writes every
  // state; later calls only what changed. A write that fails is tried again at the next call.
  void Update(const std::map<std::string, LinkState>& links);

 private:
  platform::linux_backend::ConnectionState& state_;
  platform::linux_backend::ConnectionSettings settings_;
  std::map<std::string, bool> written_;  // connection -> up, as last written
};

}  // namespace netlog
