// Connection entry names → the keys their traffic is counted under (the entry's access point
// name), and the ";"-separated name lists the platform keeps of the connections that are up.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/network.h"
#include "platform/core/text.h"

namespace service {

// Splits a state list at ";". A ";" right after "\" does not split, and the "\" stays in the
// name ("GPRS;Work\;Home" is "GPRS" and "Work\;Home"). Empty items are kept.
std::vector<std::string> SplitStateList(std::string_view text);
// True when `name` equals an item, ignoring letter case.
bool ListContains(const std::vector<std::string>& list, std::string_view name);

// Longest entry name that fits the provisioning query; longer names are not queried.
inline constexpr size_t kMaxEntryNameChars = 240;
// Longest access point name taken from an answer (UTF-16 units); the rest is cut.
inline constexpr size_t kMaxAccessPointChars = 99;

// The provisioning query for the access point name of an entry.
std::string AccessPointQuery(std::string_view entry_name);
// The access point name in an answer of that query, empty when it has none.
std::string AccessPointFromAnswer(std::string_view answer);

// The access point cache: each name is asked once and remembered for the life of the program.
// `network` must outlive this object. Service thread only.
class ConnectionKeys {
 public:
  explicit ConnectionKeys(platform::Network& network) : network_(network) {}
  ConnectionKeys(const ConnectionKeys&) = delete;
  ConnectionKeys& operator=(const ConnectionKeys&) = delete;

  // The entry's access point name, or the entry name itself when the platform knows none (or
  // the name is too long to ask about). Empty for an empty name.
  const std::string& KeyFor(std::string_view entry_name);

 private:
  platform::Network& network_;
  std::unordered_map<std::string, std::string, platform::CaseInsensitiveHash,
                     platform::CaseInsensitiveEqual>
      cache_;
  // Reports name the same connection again and again: compared byte for byte before hashing.
  std::string last_name_;
  const std::string* last_key_ = nullptr;
  const std::string empty_;
};

}  // namespace service
