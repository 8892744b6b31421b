#include "platform/core/text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// Unicode's simple case folding of the code points above ASCII that fold to something else,
// ordered by code point (written at build time from ICU's data).
struct CaseFold {
  uint32_t from;
  uint32_t to;
};
constexpr CaseFold kCaseFolds[] = {
#include "case_fold_table.inc"
};

UChar32 FoldCodePoint(UChar32 c) {
  const auto* end = std::end(kCaseFolds);
  const auto* it = std::lower_bound(
      std::begin(kCaseFolds), end, static_cast<uint32_t>(c),
      [](const CaseFold& f, uint32_t v) { return f.from < v; });
  return it != end && it->from == static_cast<uint32_t>(c) ? static_cast<UChar32>(it->to) : c;
}

// Code points outside Unicode that stand for the bytes of an invalid UTF-8 sequence, so that two
// different invalid bytes never compare equal to each other or to U+FFFD.
constexpr UChar32 kInvalidByteBase = 0x110000;

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Decodes the code point at s[*i] (advancing *i) and folds it. Invalid bytes decode to
// kInvalidByteBase + byte.
inline UChar32 NextFolded(std::string_view s, size_t* i) {
  unsigned char b = static_cast<unsigned char>(s[*i]);
  if (b < 0x80) {
    ++*i;
    return static_cast<UChar32>(AsciiLower(static_cast<char>(b)));
  }
  int32_t pos = static_cast<int32_t>(*i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  if (c < 0) {
    *i += 1;
    return kInvalidByteBase + b;
  }
  *i = static_cast<size_t>(pos);
  return FoldCodePoint(c);
}

// The string must fit ICU's int32 lengths; larger texts never occur in the system and are cut.
inline int32_t Len32(size_t n) { return n > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(n); }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t len = Len32(utf8.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, len, c);
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const auto* s = reinterpret_cast<const UChar*>(utf16.data());
  int32_t len = Len32(utf16.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT_OR_FFFD(s, i, len, c);
    uint8_t buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
  std::u16string units = Utf8ToUtf16(utf8);
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

size_t Utf16Length(std::string_view utf8) {
  size_t n = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t len = Len32(utf8.size());
  for (int32_t i = 0; i < len;) {
    if (s[i] < 0x80) {
      ++i;
      ++n;
      continue;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, len, c);
    n += c > 0xFFFF ? 2 : 1;
  }
  return n;
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t len = Len32(utf8.size());
  for (int32_t i = 0; i < len;) {
    if (s[i] < 0x80) {
      out.push_back(AsciiLower(static_cast<char>(s[i])));
      ++i;
      continue;
    }
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c < 0) {
      // Invalid bytes stay as they are: folding must not invent or lose data.
      out.append(reinterpret_cast<const char*>(s + start), static_cast<size_t>(i - start));
      continue;
    }
    c = FoldCodePoint(c);
    uint8_t buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Fast path: the common case is short ASCII names. Compare byte by byte while both sides are
  // ASCII; at the first non-ASCII byte fall back to folding code points.
  size_t i = 0;
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (; i < n; ++i) {
    char ca = a[i];
    char cb = b[i];
    if ((ca | cb) & 0x80) break;
    if (ca != cb && AsciiLower(ca) != AsciiLower(cb)) return false;
  }
  // Both ended together, or one is an ASCII prefix of the other (nothing folds to nothing).
  if (i == n) return a.size() == b.size();
  // Non-ASCII may fold to ASCII (KELVIN SIGN to 'k'), so continue code point by code point.
  size_t j = i;
  while (i < a.size() && j < b.size()) {
    if (NextFolded(a, &i) != NextFolded(b, &j)) return false;
  }
  return i == a.size() && j == b.size();
}

size_t CaseInsensitiveHash::operator()(std::string_view s) const {
  // FNV-1a over folded code points; ASCII folds inline so short ASCII names hash without the table.
  uint64_t h = 1469598103934665603ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      h = (h ^ static_cast<unsigned char>(AsciiLower(static_cast<char>(b)))) * kPrime;
      ++i;
      continue;
    }
    UChar32 c = NextFolded(s, &i);
    // Non-ASCII code points mix in all their bits; ASCII ones above stay single bytes, which
    // is the same value a folded ASCII code point would give here.
    h = (h ^ static_cast<uint64_t>(c)) * kPrime;
  }
  return static_cast<size_t>(h);
}

}  // namespace platform
