// Text helpers: UTF-8 inside the programs, UTF-16LE on the wire, and the one case-insensitive
// comparison (Unicode simple case folding) used for connection names, program paths and
// registry names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Little-endian bytes (odd trailing byte ignored) to UTF-8, and back.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
// Length in UTF-16 code units, the unit of the system's character limits.
size_t Utf16Length(std::string_view utf8);

// Simple case folding of every code point.
std::string FoldCase(std::string_view utf8);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Hash and equality for unordered containers keyed case-insensitively.
struct CaseInsensitiveHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const;
};
struct CaseInsensitiveEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};

}  // namespace platform
