#include "common/localization.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace common {
namespace {

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16LE bytes to UTF-8, up to the first NUL. An odd trailing byte is ignored; a lone
// surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8;
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t cp = unit(i);
    if (cp == 0) break;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(static_cast<uint8_t>(c), &out);
  return out;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsStop(char c) { return c == '|' || IsLineEnd(c); }

// Copies text from *pos up to the next unescaped "|", CR or LF (not consumed), applying the
// escapes. Works on UTF-8 because every special character is ASCII and never part of a longer
// sequence.
std::string CopyEscaped(std::string_view s, size_t* pos, bool caret_is_separator) {
  std::string out;
  size_t i = *pos;
  while (i < s.size() && !IsStop(s[i])) {
    char c = s[i++];
    if (c == '\\') {
      if (i == s.size()) break;  // a backslash at the very end escapes nothing
      c = s[i++];
      if (c == 'n') {
        c = '\n';
      } else if (c == 'r') {
        c = '\r';
      }
    } else if (c == '^' && caret_is_separator) {
      c = kContextSeparator;
    }
    out.push_back(c);
  }
  *pos = i;
  return out;
}

void SkipLineEnds(std::string_view s, size_t* pos) {
  while (*pos < s.size() && IsLineEnd(s[*pos])) ++*pos;
}

void SkipRestOfLine(std::string_view s, size_t* pos) {
  while (*pos < s.size() && !IsLineEnd(s[*pos])) ++*pos;
  SkipLineEnds(s, pos);
}

void ParseServiceText(std::string_view s, LocalizationTable* table) {
  size_t pos = 0;
  while (pos < s.size()) {
    std::string key = CopyEscaped(s, &pos, true);
    if (pos < s.size() && s[pos] == '|') {
      ++pos;
      std::string value = CopyEscaped(s, &pos, true);
      table->Add(std::move(key), std::move(value));  // drops empty keys and values
    }
    SkipRestOfLine(s, &pos);  // also past a second "|" and whatever follows it
  }
}

void ParseApplicationText(std::string_view s, LocalizationTable* table) {
  size_t pos = 0;
  while (pos < s.size()) {
    std::string key = CopyEscaped(s, &pos, false);
    const char key_stop = pos < s.size() ? s[pos++] : '\0';
    std::string value;
    // The value is read only when the key ended at the bar: a line without a separator must not
    // take the next line's key as its value when lines end in a single CR or LF.
    if (!key.empty() && key_stop == '|') {
      value = CopyEscaped(s, &pos, false);
      if (pos < s.size()) ++pos;  // the value's own stop character
    }
    if (pos < s.size() && IsLineEnd(s[pos])) ++pos;  // one further line break
    table->Add(std::move(key), std::move(value));
  }
}

platform::Result<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return platform::Status::FromErrno(errno, "open " + path);
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) data.append(buffer, n);
  if (std::ferror(file.get())) return platform::Status::IoError("read " + path);
  return data;
}

// The conversions of a printf format, one "<length><conversion>" token each;
// nullopt when a conversion is malformed or one that a translation must not bring in. A width
// or precision has at most two digits: more would let a translation make a program write (and
// allocate) up to gigabytes for one number.
std::optional<std::vector<std::string>> Conversions(std::string_view f) {
  std::vector<std::string> out;
  auto skip_digits = [&f](size_t* i) {
    const size_t start = *i;
    while (*i < f.size() && f[*i] >= '0' && f[*i] <= '9') ++*i;
    return *i - start <= 2;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (++i >= f.size()) return std::nullopt;
    if (f[i] == '%') continue;
    while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) ++i;
    if (!skip_digits(&i)) return std::nullopt;
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (!skip_digits(&i)) return std::nullopt;
    }
    std::string length;
    while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) {
      length.push_back(f[i++]);
    }
    if (i >= f.size()) return std::nullopt;
    const char conv = f[i];
    if (std::string_view("diouxXcs").find(conv) != std::string_view::npos) {
      out.push_back(length + conv);
    } else if (std::string_view("fFeEgGaA").find(conv) != std::string_view::npos) {
      // "l" means nothing for a double; "L" does.
      out.push_back((length == "L" ? "L" : "") + std::string(1, conv));
    } else {
      return std::nullopt;  // "*", "$", "n", "p" and unknown letters
    }
  }
  return out;
}

}  // namespace

AnsiDecoder LocaleAnsiDecoder(platform::Locale& locale) {
  return [&locale](std::string_view bytes) -> std::optional<std::string> {
    return locale.AnsiToUtf8(bytes);
  };
}

platform::Status LocalizationTable::Load(const std::string& path, const AnsiDecoder& ansi) {
  Clear();
  platform::Result<std::string> data = ReadWholeFile(path);
  if (!data.ok()) return data.status();
  return LoadBytes(*data, ansi);
}

platform::Status LocalizationTable::LoadBytes(std::string_view bytes, const AnsiDecoder& ansi) {
  Clear();
  std::string text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    if (bytes.size() < 3) return platform::Status::Corruption("UTF-16 file without text");
    text = Utf16LeToUtf8(bytes.substr(2));
  } else if (rules_ == LocalizationRules::kService && ansi) {
    std::optional<std::string> decoded = ansi(bytes);
    if (!decoded) return platform::Status::Corruption("not valid in the ANSI code page");
    text = std::move(*decoded);
  } else {
    text = Latin1ToUtf8(UpToNul(bytes));
  }
  const std::string_view parsed = UpToNul(text);
  if (rules_ == LocalizationRules::kService) {
    ParseServiceText(parsed, this);
  } else {
    ParseApplicationText(parsed, this);
  }
  return platform::Status::Ok();
}

void LocalizationTable::Add(std::string key, std::string value) {
  if (key.empty()) return;
  if (rules_ == LocalizationRules::kService) {
    if (value.empty()) return;
    entries_.insert_or_assign(std::move(key), std::move(value));
  } else {
    entries_.try_emplace(std::move(key), std::move(value));
  }
}

const std::string* LocalizationTable::Find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string LocalizationTable::TranslateText(std::string_view text) const {
  if (text.empty()) return {};
  if (const std::string* t = Find(text); t != nullptr && !t->empty()) return *t;
  if (rules_ == LocalizationRules::kService) {
    const size_t sep = text.find(kContextSeparator);
    if (sep != std::string_view::npos) return std::string(text.substr(sep + 1));
  }
  return std::string(text);
}

std::string LocalizationTable::TranslateFormat(std::string_view english_format) const {
  std::string translated = TranslateText(english_format);
  if (SameConversions(english_format, translated)) return translated;
  std::string english(english_format);
  if (rules_ == LocalizationRules::kService) {
    const size_t sep = english.find(kContextSeparator);
    if (sep != std::string::npos) english.erase(0, sep + 1);
  }
  return english;
}

bool SameConversions(std::string_view a, std::string_view b) {
  const auto ca = Conversions(a);
  const auto cb = Conversions(b);
  return ca && cb && *ca == *cb;
}

}  // namespace common
