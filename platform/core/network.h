// The device's packet-data connections as the service sees them: where the platform lists the
// connections that are up, the connection manager, dial-up enumeration and hang-up, and the
// configuration manager's provisioning query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform {

// The platform lists the connections that are up as text values of these keys under
// HKEY_LOCAL_MACHINE: several names separated by ";" (a ";" preceded by "\" does not separate).
// A change of them is what the service is notified about.
inline constexpr std::string_view kCellularStateKey = "System\\State\\Connections\\Cellular";
inline constexpr std::string_view kModemStateKey = "System\\State\\Connections\\Modem";
inline constexpr std::string_view kStateDescriptions = "descriptions";
inline constexpr std::string_view kStateAdapters = "adapters";

// Status codes of a connection manager connection.
inline constexpr uint32_t kConnStatusUnknown = 0x00;
inline constexpr uint32_t kConnStatusConnected = 0x10;
inline constexpr uint32_t kConnStatusDisconnected = 0x20;
inline constexpr uint32_t kConnStatusWaitingConnection = 0x40;

// The destination network "the Internet".
inline constexpr std::string_view kInternetNetwork = "{436EF144-B4FB-4863-A041-8F905A62C572}";

// A request to the connection manager.
struct ConnectionRequest {
  uint32_t params = 0;    // 1: the destination network is given
  uint32_t flags = 0;     // 15: web proxy, WAP gateway, SOCKS4 and SOCKS5 proxies acceptable
  uint32_t priority = 0;  // 0x8000: user-interactive
  bool exclusive = false;
  bool disabled = false;
  std::string destination;  // a network id such as kInternetNetwork
  bool operator==(const ConnectionRequest&) const = default;
};

// A connection manager connection; 0 is none.
using ConnectionHandle = uint32_t;

// One entry of the dial-up enumeration.
struct DialUpConnection {
  uint32_t handle = 0;
  std::string entry_name;
  bool operator==(const DialUpConnection&) const = default;
};

// All calls are thread-safe (the hang-up runs on a thread of its own).
class Network {
 public:
  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  virtual ~Network() = default;

  // Asks the connection manager for a connection; the handle stays valid until released. The
  // connection comes up later, when the platform lists it. Unavailable when refused.
  virtual Result<ConnectionHandle> RequestConnection(const ConnectionRequest& request) = 0;
  // One of the kConnStatus codes; NotFound for an unknown handle.
  virtual Result<uint32_t> ConnectionStatus(ConnectionHandle handle) = 0;
  virtual Status ReleaseConnection(ConnectionHandle handle) = 0;

  // The dial-up connections that are up, at most `max_entries` of them (the platform's buffer
  // size); an error when the enumeration fails.
  virtual Result<std::vector<DialUpConnection>> EnumerateDialUp(size_t max_entries) = 0;
  // Ends a dial-up connection. May block for a while: callers run it on a thread of their own.
  virtual Status HangUp(uint32_t dialup_handle) = 0;

  // The configuration manager's provisioning processor: runs an XML query document with the
  // given processing flags and answers with an XML document. An error when the query fails.
  virtual Result<std::string> ProcessConfiguration(std::string_view xml, uint32_t flags) = 0;

  // Starts the platform's data-disconnect program, which drops the packet-data connection when
  // the radio handles it itself; does not wait for it.
  virtual Status StartDataDisconnect() = 0;
};

}  // namespace platform
