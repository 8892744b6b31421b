// The device's connection state: which connections are up, as the platform lists them in the
// registry for every program of the device, plus the connections a request is bringing up.
// Everything that changes the state (devicectl conn, the connection manager, dial-up hang-up,
// the traffic driver's live links) goes through ConnectionState, so the lists stay well formed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/result.h"

namespace platform::linux_backend {

// "a;b" lists of the state values: a ";" directly preceded by "\" is part of the name. Split
// keeps empty items (their position pairs "descriptions" with "adapters") and turns "\;" back
// into ";"; Join writes ";" inside a name as "\;".
std::vector<std::string> SplitStateList(std::string_view text);
std::string JoinStateList(const std::vector<std::string>& names);
// InvalidArgument for a name the lists cannot carry: empty, or ending in "\" (its "\" and the
// following separator would read as a ";" inside the name).
Status CheckConnectionName(std::string_view name);

enum class ConnectionKind { kCellular, kModem };
const char* ConnectionKindName(ConnectionKind kind);  // "cellular", "modem"

struct ActiveConnection {
  std::string name;
  ConnectionKind kind = ConnectionKind::kCellular;
  std::string adapter;
  bool operator==(const ActiveConnection&) const = default;
};

// A request that brings a connection up once its due tick count is reached.
struct PendingConnection {
  std::string name;
  uint32_t due_tick = 0;  // the device's millisecond tick count (wraps)
  bool operator==(const PendingConnection&) const = default;
};

// Where the pending requests are kept (a sibling of the state keys, so the state values that
// programs watch change only when a connection really comes up).
inline constexpr std::string_view kPendingConnectionsKey = "System\\State\\Connections\\Pending";

// True when tick `now` is at or past `due`, across the tick count's wrap.
inline bool TickReached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Reads and changes the state. Each change is one read-modify-write under a lock file shared by
// the device's processes (run/connections.lock), so concurrent changers never lose each other's
// change. A change that leaves a list as it was writes nothing (watchers see no change).
// Thread-safe; `registry` must outlive the object.
class ConnectionState {
 public:
  // Under which kind, with which adapter, a connection of this name is listed when it comes up.
  using Listing = std::function<std::pair<ConnectionKind, std::string>(const std::string& name)>;

  ConnectionState(Registry& registry, std::string run_dir)
      : registry_(registry), lock_path_(std::move(run_dir) + "/connections.lock") {}

  // The connections that are up: the cellular ones first, then the modem ones, each in list
  // order; empty names are left out. Missing values read as empty lists.
  Result<std::vector<ActiveConnection>> List();
  Result<std::optional<ActiveConnection>> Find(std::string_view name);

  // Lists the connection as up under its kind's key, with `adapter` (the name when empty). An
  // existing entry of that name (any letter case, either key) is replaced, so a connection is
  // listed once. Also drops a pending request for it.
  Status Up(std::string_view name, ConnectionKind kind, std::string_view adapter);
  // Removes the connection from both lists and drops a pending request for it. NotFound when it
  // was neither up nor pending.
  Status Down(std::string_view name);
  // Removes every cellular connection (the packet-data link dropped as a whole) and the
  // pending requests that `listing` would list as cellular; returns the names taken down.
  Result<std::vector<std::string>> DownAllCellular(const Listing& listing);

  // Pending requests.
  Result<std::vector<PendingConnection>> Pending();
  // Records (or moves) the due tick of a request for `name`.
  Status AddPending(std::string_view name, uint32_t due_tick);
  Status CancelPending(std::string_view name);
  // Brings up every pending request whose due tick `now` reached (and the one for `force`,
  // when given, whatever its due tick); `listing(name)` says under which kind and adapter it is
  // listed. Returns the names brought up.
  Result<std::vector<std::string>> CompletePending(uint32_t now,
                                                   const std::optional<std::string>& force,
                                                   const Listing& listing);

 private:
  class Lock;
  struct Lists {
    std::vector<std::string> names;
    std::vector<std::string> adapters;
  };
  Result<Lists> ReadLists(std::string_view key);
  Status WriteLists(std::string_view key, const Lists& before, const Lists& after);
  // Removes `name` from `lists`; true when it was there.
  static bool Remove(Lists& lists, std::string_view name);
  Status UpLocked(std::string_view name, ConnectionKind kind, std::string_view adapter);
  Status CancelPendingLocked(std::string_view name);

  Registry& registry_;
  std::string lock_path_;
};

}  // namespace platform::linux_backend
