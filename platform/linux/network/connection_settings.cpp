/*
 * Reads the profile's "connections" setting into ConnectionSettings, answers lookups by name, and
 * creates the connection manager's registry subkey for each entry. Parsing stops at the first bad
 * entry with a Corruption status prefixed by the setting's location. Entries keep the JSON
 * object's order because ordered_json preserves it, and InternetEntry relies on that order when it
 * falls back to the first entry.
 */
#include "platform/linux/network/connection_settings.h"

#include <nlohmann/json.hpp>

#include "platform/core/text.h"

namespace platform::linux_backend {

namespace {

Status Bad(const std::string& what) {
  return Status::Corruption("device.json \"connections\": " + what);
}

// The name is checked first (non-empty, not ending in a backslash) so every parsed entry can be
// carried in the state lists. Unknown fields are skipped. A non-string "kind" is handled like an
// unknown kind word rather than as a type error.
Result<ConnectionEntry> ParseEntry(const std::string& name, const nlohmann::ordered_json& json) {
  if (Status s = CheckConnectionName(name); !s.ok()) return Bad(s.message());
  if (!json.is_object()) return Bad("entry \"" + name + "\" is not an object");
  ConnectionEntry entry;
  entry.name = name;
  for (const auto& [field, value] : json.items()) {
    if (field == "access_point") {
      if (!value.is_string()) return Bad("\"" + name + "\".access_point is not text");
      entry.access_point = value.get<std::string>();
    } else if (field == "kind") {
      std::string kind = value.is_string() ? value.get<std::string>() : std::string();
      if (kind == "cellular") {
        entry.kind = ConnectionKind::kCellular;
      } else if (kind == "modem") {
        entry.kind = ConnectionKind::kModem;
      } else {
        return Bad("\"" + name + "\".kind must be \"cellular\" or \"modem\"");
      }
    } else if (field == "adapter") {
      if (!value.is_string()) return Bad("\"" + name + "\".adapter is not text");
      entry.adapter = value.get<std::string>();
    } else if (field == "internet") {
      if (!value.is_boolean()) return Bad("\"" + name + "\".internet is not true or false");
      entry.internet = value.get<bool>();
    }
    // Other fields belong to other parts of the device (the traffic driver's, say).
  }
  return entry;
}

}  // namespace

// A linear scan that compares without letter case and returns the first match.
// ParseConnectionSettings refuses names that differ only in case, so parsed settings have at most
// one match.
const ConnectionEntry* ConnectionSettings::Find(std::string_view name) const {
  for (const ConnectionEntry& e : entries) {
    if (EqualsIgnoreCase(e.name, name)) return &e;
  }
  return nullptr;
}

// If several entries are marked, the first one marked wins. For example, entries "Office" and
// "gprs" with none marked give "gprs", spelled as the profile spells it. No entries at all give
// the constant "GPRS".
std::string ConnectionSettings::InternetEntry() const {
  for (const ConnectionEntry& e : entries) {
    if (e.internet) return e.name;
  }
  if (const ConnectionEntry* gprs = Find(kDefaultConnectionEntry)) return gprs->name;
  return entries.empty() ? std::string(kDefaultConnectionEntry) : entries.front().name;
}

std::pair<ConnectionKind, std::string> ConnectionSettings::ListingOf(
    const std::string& name) const {
  const ConnectionEntry* e = Find(name);
  // A name without an entry is listed as cellular, with the name itself as its adapter.
  if (e == nullptr) return {ConnectionKind::kCellular, name};
  return {e->kind, e->adapter.empty() ? name : e->adapter};
}

ConnectionSettings DefaultConnectionSettings() {
  ConnectionSettings settings;
  ConnectionEntry gprs;
  gprs.name = kDefaultConnectionEntry;
  settings.entries.push_back(std::move(gprs));
  return settings;
}

Result<ConnectionSettings> ParseConnectionSettings(const DeviceProfile& profile) {
  auto it = profile.extra.find(kConnectionsSetting);
  if (it == profile.extra.end()) return DefaultConnectionSettings();
  ConnectionSettings settings;
  // Uses the non-throwing parse, so bad JSON becomes a discarded value and is reported through
  // Bad.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(it->second, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Bad("not an object of entries");
  for (const auto& [name, value] : json.items()) {
    Result<ConnectionEntry> entry = ParseEntry(name, value);
    if (!entry.ok()) return entry.status();
    // Duplicates are judged without letter case, so "gprs" after "GPRS" is refused. The check
    // comes after ParseEntry, so a bad entry reports its own problem first.
    if (settings.Find(name) != nullptr) return Bad("entry \"" + name + "\" is there twice");
    settings.entries.push_back(std::move(entry).value());
  }
  return settings;
}

Status PublishConnectionEntries(Registry& registry, const ConnectionSettings& settings) {
  // The bool result is not looked at: a key that already existed serves as well as one just
  // created, which is why existing subkeys stay.
  if (Result<bool> made = registry.CreateKey(RegRoot::kLocalMachine, kConnMgrConnectionsKey);
      !made.ok()) {
    return made.status();
  }
  for (const ConnectionEntry& e : settings.entries) {
    std::string key = std::string(kConnMgrConnectionsKey) + "\\" + e.name;
    // A name that cannot be a key name (a "\" in it) is not offered.
    if (!SplitRegPath(key).ok()) continue;
    if (Result<bool> made = registry.CreateKey(RegRoot::kLocalMachine, key); !made.ok()) {
      return made.status();
    }
  }
  return Status::Ok();
}

}  // namespace platform::linux_backend
