// The translation table read from "localization.txt": English text -> translation. Every
// user-visible text of the service, the main application and the Today plug-in passes through it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/locale.h"
#include "platform/core/result.h"

namespace common {

// Marks a context prefix in an English text ("Month^Mar" is translated as a whole and shows
// "Mar" untranslated). The service's reader writes it as "^" in the file.
constexpr char kContextSeparator = '\x07';

// The two readers of the file differ; see LocalizationTable::Load.
enum class LocalizationRules {
  kService,      // 8-bit files through the ANSI code page, "^" escape, the last duplicate wins
  kApplication,  // 8-bit files as ISO 8859-1, no "^" escape, the first duplicate wins
};

// Turns the bytes of an 8-bit file into UTF-8; nullopt when the bytes are not valid text.
using AnsiDecoder = std::function<std::optional<std::string>(std::string_view bytes)>;
// The device's ANSI code page conversion. The locale must outlive the decoder.
AnsiDecoder LocaleAnsiDecoder(platform::Locale& locale);

class LocalizationTable {
 public:
  explicit LocalizationTable(LocalizationRules rules) : rules_(rules) {}

  // Empties the table and reads the file at `path` (a host path). A file that starts with the
  // bytes FF FE is UTF-16LE; any other is 8-bit text, decoded with `ansi` under the service's
  // rules (ISO 8859-1 when `ansi` is empty) and as ISO 8859-1 under the application's. The text
  // ends at the first NUL character. Fails (table empty) when the file cannot be read, when a
  // UTF-16 file has no character after its byte-order mark, or when `ansi` rejects the bytes;
  // malformed lines are skipped, never an error.
  platform::Status Load(const std::string& path, const AnsiDecoder& ansi = nullptr);
  // The same on bytes already in memory.
  platform::Status LoadBytes(std::string_view bytes, const AnsiDecoder& ansi = nullptr);

  // The text in the user's language: empty input gives empty text; a present, non-empty
  // translation wins; otherwise, under the service's rules, the part after the first context
  // separator when there is one; otherwise the text itself.
  std::string TranslateText(std::string_view text) const;
  // For a printf format: the translation only when it has the same conversions in the same order
  // as the English format (a translation that does not must not be used as a format), else the
  // English format (with its context prefix removed as TranslateText does).
  std::string TranslateFormat(std::string_view english_format) const;

  // Adds a pair as the reader does: pairs with an empty key are dropped; under the service's
  // rules pairs with an empty value too, and a repeated key replaces the earlier value; under the
  // application's rules the first value of a key stays (even an empty one).
  void Add(std::string key, std::string value);
  // The stored translation, or nullptr.
  const std::string* Find(std::string_view key) const;
  size_t size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  LocalizationRules rules() const { return rules_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  LocalizationRules rules_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> entries_;
};

// True when both printf formats have the same conversions in the same order (flags, width and
// precision may differ; "%%" is no conversion). False when either has a malformed conversion,
// "%n", "*" or a positional argument.
bool SameConversions(std::string_view a, std::string_view b);

}  // namespace common
