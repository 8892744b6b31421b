/*
 * Maps connection entry names to the keys their traffic is counted under, and splits and searches
 * the platform's ";"-separated connection lists. KeyFor builds a provisioning query with
 * AccessPointQuery and sends it through the network object. It pulls the access point name from
 * the answer with AccessPointFromAnswer, which cuts it with CutToUtf16Units, and caches the
 * result.
 */
#include "service/connection_keys.h"

#include <cstdio>

namespace service {
namespace {

constexpr uint32_t kProcessQuery = 1;
constexpr std::string_view kApnMarker = "<parm name=\"GPRSInfoAccessPointName\" value=\"";

// The first `max_units` UTF-16 units of a UTF-8 text, cut at a code point boundary.
std::string CutToUtf16Units(std::string_view text, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte below 0x80 starts a 1-byte code point, below 0xE0 2 bytes, below 0xF0 3, else 4;
    // only 4-byte ones take two UTF-16 units. With max_units 3, "a😀b" keeps "a😀".
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    size_t need = len == 4 ? 2 : 1;
    if (units + need > max_units) break;
    units += need;
    i += len;
  }
  // A sequence cut short at the end can leave i past the text's size.
  return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace

std::vector<std::string> SplitStateList(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';' && !(i > 0 && text[i - 1] == '\\')) {
      items.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  // The text after the last ";" is always an item, so "a;" gives "a" and "".
  items.push_back(std::move(current));
  return items;
}

bool ListContains(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& item : list) {
    if (platform::EqualsIgnoreCase(item, name)) return true;
  }
  return false;
}

std::string AccessPointQuery(std::string_view entry_name) {
  std::string query =
      "<wap-provisioningdoc>    <characteristic type=\"CM_GPRSEntries\"> \t\t<characteristic "
      "type=\"";
  query += entry_name;
  query +=
      "\"> \t\t\t<characteristic type=\"DevSpecificCellular\"> \t\t\t\t<parm-query "
      "name=\"GPRSInfoAccessPointName\" /> \t\t\t</characteristic> \t\t</characteristic> "
      "\t</characteristic> </wap-provisioningdoc> ";
  return query;
}

std::string AccessPointFromAnswer(std::string_view answer) {
  size_t at = answer.find(kApnMarker);
  if (at == std::string_view::npos) return {};
  at += kApnMarker.size();
  size_t end = answer.find('"', at);
  // Without a closing quote the rest of the answer is taken.
  std::string_view apn = answer.substr(at, end == std::string_view::npos ? answer.npos : end - at);
  return CutToUtf16Units(apn, kMaxAccessPointChars);
}

const std::string& ConnectionKeys::KeyFor(std::string_view entry_name) {
  if (entry_name.empty()) return empty_;
  // The shortcut compares bytes exactly; a name differing only in case goes to the
  // case-insensitive map.
  if (last_key_ != nullptr && entry_name == last_name_) return *last_key_;
  auto it = cache_.find(entry_name);
  if (it == cache_.end()) {
    std::string apn;
    if (platform::Utf16Length(entry_name) <= kMaxEntryNameChars) {
      auto answer = network_.ProcessConfiguration(AccessPointQuery(entry_name), kProcessQuery);
      if (answer.ok()) apn = AccessPointFromAnswer(*answer);
    }
    // A failed query or an empty answer caches the entry name itself, so that name is never asked
    // again.
    std::string key = apn.empty() ? std::string(entry_name) : std::move(apn);
    it = cache_.emplace(std::string(entry_name), std::move(key)).first;
  }
  last_name_.assign(entry_name);
  // unordered_map elements keep their address as the map grows, so this pointer survives later
  // insertions.
  last_key_ = &it->second;
  return it->second;
}

}  // namespace service
