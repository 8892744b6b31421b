// The device's connection facilities on Linux: the connection manager, dial-up enumeration and
// hang-up, the data-disconnect program and the provisioning query, all over the connection state
// in the device's registry (ConnectionState) and the entries of the device profile.
//
// A connection request comes true after a short delay, as a real link takes a moment to come up.
// The request records a pending record in the registry with its due tick; it is completed by
// whichever comes first: a one-shot timer on the requesting process's event loop (when one is
// given), or any later call of this facility in any process of the device (status, enumeration,
// another request, `devicectl conn`). So the connection comes up without devicehost, and a
// request made by a process that ends at once still comes true at the next look.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/device_profile.h"
#include "platform/core/event_loop.h"
#include "platform/core/network.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "platform/linux/network/connection_settings.h"
#include "platform/linux/network/connection_state.h"

namespace platform::linux_backend {

class DeviceRoot;

// The program that drops the packet-data link when the radio handles it.
inline constexpr const char* kDataDisconnectProgram = "\\Windows\\DataDisconnect.exe";
inline constexpr uint32_t kDefaultConnectDelayMs = 1000;

class LinuxNetwork : public Network {
 public:
  struct Deps {
    Registry* registry = nullptr;    // the device's registry
    Clock* clock = nullptr;          // its tick count times the delay
    Processes* processes = nullptr;  // starts the data-disconnect program
    std::string run_dir;             // the device's run/ (the state's lock file)
    // The current device profile (re-read for each use, so edits of device.json count).
    std::function<Result<DeviceProfile>()> load_profile;
    // The requesting thread's loop; nullptr: requests complete at the next look only.
    EventLoop* loop = nullptr;
    uint32_t connect_delay_ms = kDefaultConnectDelayMs;
  };

  // Every pointer must outlive the object.
  explicit LinuxNetwork(Deps deps);
  // For a device root: its registry, clock and processes. Also lists the profile's entries in
  // the connection manager's key.
  static std::unique_ptr<LinuxNetwork> ForDevice(DeviceRoot& root, Registry& registry, Clock& clock,
                                                 Processes& processes, EventLoop* loop);
  ~LinuxNetwork() override;

  // Only the Internet network is known (a request without a destination means it): the
  // profile's Internet entry comes up after the delay. Unavailable for another network or when
  // the state cannot be changed.
  Result<ConnectionHandle> RequestConnection(const ConnectionRequest& request) override;
  // Connected while the entry is up, waiting while its request is pending, else disconnected.
  Result<uint32_t> ConnectionStatus(ConnectionHandle handle) override;
  // Forgets the handle; a request still pending that no other handle of this process waits for
  // is withdrawn. A connection that is up stays up (hang-up takes it down).
  Status ReleaseConnection(ConnectionHandle handle) override;
  // The connections that are up (cellular and modem), each with a handle that stays the same
  // while it is up.
  Result<std::vector<DialUpConnection>> EnumerateDialUp(size_t max_entries) override;
  // Takes the connection down. NotFound when no connection with that handle is up.
  Status HangUp(uint32_t dialup_handle) override;
  // The provisioning query for the connection entries (flags must ask for processing, 1).
  Result<std::string> ProcessConfiguration(std::string_view xml, uint32_t flags) override;
  // Starts "\Windows\DataDisconnect.exe" with an empty command line; when it started, the
  // cellular connections go down (the program on the device only records its start).
  Status StartDataDisconnect() override;

  // Completes the pending requests that are due; what every call does first.
  Status CompleteDue();

 private:
  struct Shared;
  Result<ConnectionSettings> Settings();
  // The handle a dial-up connection of this name has.
  static uint32_t DialUpHandle(std::string_view name);

  Deps deps_;
  ConnectionState state_;
  std::shared_ptr<Shared> shared_;  // what a pending timer may still touch
  std::mutex mu_;
  ConnectionHandle next_handle_ = 1;
  std::map<ConnectionHandle, std::string> requests_;  // handle -> entry name
};

}  // namespace platform::linux_backend
