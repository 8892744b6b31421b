/*
 * Reads Today plug-in entries from the registry and turns them into the records handed to
 * plug-ins. ReadTodayEntry checks one key, and ReadTodayEntries applies it to every subkey and
 * orders the result. The two name helpers handle key names wrapped in quotes.
 */
#include "devicehost/today_entries.h"

#include <algorithm>
#include <cstdio>

#include "devicehost/today_protocol.h"

namespace devicehost {

using namespace platform;

ui::TodayListItem TodayEntry::Record() const {
  ui::TodayListItem record;
  // snprintf cuts a name or path longer than the fixed field and always ends it with a NUL.
  std::snprintf(record.name, sizeof(record.name), "%s", name.c_str());
  std::snprintf(record.dll, sizeof(record.dll), "%s", dll.c_str());
  record.type = kTodayCustomItemType;
  record.order = order;
  record.enabled = 1;
  record.options = has_options ? 1 : 0;
  return record;
}

std::optional<TodayEntry> ReadTodayEntry(Registry& reg, const std::string& name) {
  const std::string key = std::string(kTodayItemsKey) + "\\" + name;
  auto dword = [&](const char* value, uint32_t def) {
    auto v = reg.GetValue(RegRoot::kLocalMachine, key, value);
    // A value that is missing or not a DWORD gives the default, so an entry with no Type counts as
    // a custom item and one with no Enabled counts as enabled.
    return v.ok() && v.value().type == RegType::kDword ? v.value().dword : def;
  };
  auto dll = reg.GetValue(RegRoot::kLocalMachine, key, "DLL");
  if (!dll.ok() || dll.value().type != RegType::kText || dll.value().text.empty()) {
    return std::nullopt;
  }
  if (dword("Type", kTodayCustomItemType) != kTodayCustomItemType) return std::nullopt;
  if (dword("Enabled", 1) == 0) return std::nullopt;
  return TodayEntry{name, dll.value().text, dword("Order", 0), dword("Options", 0) != 0};
}

std::vector<TodayEntry> ReadTodayEntries(Registry& reg) {
  std::vector<TodayEntry> entries;
  auto names = reg.ListSubkeys(RegRoot::kLocalMachine, kTodayItemsKey);
  for (const std::string& name : names.ok() ? names.value() : std::vector<std::string>{}) {
    if (auto entry = ReadTodayEntry(reg, name)) entries.push_back(std::move(*entry));
  }
  // stable_sort keeps the registry's listing order among entries with equal Order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TodayEntry& a, const TodayEntry& b) { return a.order < b.order; });
  return entries;
}

std::string ShownTodayName(const std::string& key_name) {
  if (key_name.size() >= 2 && key_name.front() == '"' && key_name.back() == '"') {
    return key_name.substr(1, key_name.size() - 2);
  }
  return key_name;
}

bool SameTodayName(const std::string& key_name, const std::string& asked) {
  if (key_name == asked) return true;
  // For key "\"Clock\"" asked as "Clock": 7 is 5+2, both ends are quotes, and the 5 characters
  // from index 1 match, so the result is true.
  return key_name.size() == asked.size() + 2 && key_name.front() == '"' && key_name.back() == '"' &&
         key_name.compare(1, asked.size(), asked) == 0;
}

}  // namespace devicehost
