// The device's connection entries as its profile (device.json "connections") defines them:
// which entries exist, whether each is cellular or a modem link, its access point name and
// which one the connection manager uses for the Internet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/device_profile.h"
#include "platform/core/registry.h"
#include "platform/core/result.h"
#include "platform/linux/network/connection_state.h"

namespace platform::linux_backend {

// device.json: "connections": {"GPRS": {"access_point": "internet.example"},
//                              "Office": {"kind": "modem", "adapter": "ppp0"}}
// Per entry, all optional: "access_point" (text), "kind" ("cellular" or "modem"), "adapter"
// (the adapter name listed with it; the entry name when absent), "internet" (true: the entry
// the connection manager brings up for the Internet).
inline constexpr const char* kConnectionsSetting = "connections";
// The entry a device has when its profile defines none, and the Internet entry by default.
inline constexpr const char* kDefaultConnectionEntry = "GPRS";

struct ConnectionEntry {
  std::string name;
  ConnectionKind kind = ConnectionKind::kCellular;
  std::optional<std::string> access_point;
  std::string adapter;  // empty: the name
  bool internet = false;
  bool operator==(const ConnectionEntry&) const = default;
};

struct ConnectionSettings {
  std::vector<ConnectionEntry> entries;  // in device.json's order

  // The entry of that name (any letter case); nullptr when there is none.
  const ConnectionEntry* Find(std::string_view name) const;
  // The entry marked "internet", else "GPRS" when it exists, else the first one.
  std::string InternetEntry() const;
  // How a connection of this name is listed when it comes up: its entry's kind and adapter;
  // cellular under its own name for a name without entry.
  std::pair<ConnectionKind, std::string> ListingOf(const std::string& name) const;
};

// What a device without "connections" setting has: the one cellular entry "GPRS".
ConnectionSettings DefaultConnectionSettings();

// The profile's settings; without a "connections" setting the device has the one cellular
// entry "GPRS" without access point. Corruption, naming the problem, for a setting that is not
// an object of objects or an entry field of the wrong type or value.
Result<ConnectionSettings> ParseConnectionSettings(const DeviceProfile& profile);

// Where the connection manager lists the configured entries (one subkey per entry), which the
// options pages offer to choose from.
inline constexpr std::string_view kConnMgrConnectionsKey =
    "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
// Creates a subkey there for every entry that lacks one; existing subkeys stay.
Status PublishConnectionEntries(Registry& registry, const ConnectionSettings& settings);

}  // namespace platform::linux_backend
