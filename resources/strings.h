// The deliverables' string tables: English texts by id, as a program loads them before it looks
// them up in its translation table. Each table lives in its deliverable's resource library.
#pragma once

#include <span>
#include <string_view>

namespace resources {

struct StringEntry {
  int id;
  const char* text;
};

// The text of `id`; empty when the table has no such string (as a failed load gives).
inline std::string_view FindString(std::span<const StringEntry> table, int id) {
  for (const StringEntry& e : table) {
    if (e.id == id) return e.text;
  }
  return {};
}

// Tallyvigil: ids 104 to 137 (the pop-up's texts, the battery text, the soft-reset question).
std::span<const StringEntry> ServiceStrings();

}  // namespace resources
