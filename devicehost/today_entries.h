// The Today screen's plug-in entries: the keys under HKLM "Software\Microsoft\Today\Items"
// (values "DLL", "Type" 4, "Enabled", "Options", "Order"), read alike by the screen, which
// lists them, and by the item host, which loads one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/ui/today_plugin.h"

namespace devicehost {

struct TodayEntry {
  std::string name;  // the key's name, as it is (some carry quotes)
  std::string dll;   // the phone path of the plug-in's library
  uint32_t order = 0;
  bool has_options = false;

  // The record the plug-in's entries are handed.
  ui::TodayListItem Record() const;
};

// The enabled plug-in entries with a library, in screen order ("Order", then as listed).
std::vector<TodayEntry> ReadTodayEntries(platform::Registry& registry);
// The entry named `name` when it is an enabled plug-in with a library.
std::optional<TodayEntry> ReadTodayEntry(platform::Registry& registry, const std::string& name);

// An item's name without the quotes its key name may carry.
std::string ShownTodayName(const std::string& key_name);
// An item's name as a user gives it: the quotes some entries' key names carry are optional.
bool SameTodayName(const std::string& key_name, const std::string& asked);

}  // namespace devicehost
