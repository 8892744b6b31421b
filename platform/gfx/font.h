// Fonts by face name, found through fontconfig and drawn with FreeType. Glyphs are rendered once
// per font and kept; fonts with equal descriptions are shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace gfx {

enum class FontQuality {
  kMonochrome,   // every pixel of a glyph is on or off: text has exactly its colour
  kAntialiased,  // grey levels blended with what is below
};

// A font as the system describes it. height > 0 is the cell height in pixels (ascent +
// descent), height < 0 the character height (the em size), 0 a default cell of 12 pixels.
struct LogFont {
  int height = 0;
  int weight = 400;  // 400 normal, 700 bold; 600 and above draw bold
  bool italic = false;
  uint8_t pitch_and_family = 0;
  std::string face;
  FontQuality quality = FontQuality::kMonochrome;
  bool operator==(const LogFont&) const = default;
};

struct FontMetrics {
  int height = 0;  // cell height: ascent + descent
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;  // height - em size
  int average_char_width = 0;
};

// One rendered glyph: coverage 0..255 per pixel, rows top-down, placed at (pen x + left,
// baseline - top).
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::basic_string<uint8_t> coverage;
};

class Font {
 public:
  // Resolves the face and opens it. A face name that fontconfig does not know resolves to its
  // default sans-serif face; NotFound only when no font file at all can be opened.
  // Thread-safe; equal descriptions return the same font.
  static platform::Result<std::shared_ptr<const Font>> Create(const LogFont& logfont);

  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  const LogFont& logfont() const { return logfont_; }
  const FontMetrics& metrics() const { return metrics_; }
  // The installed family and file that stand for the face name ("DejaVu Sans", "/usr/...").
  const std::string& family() const { return family_; }
  const std::string& file() const { return file_; }

  // The glyph of a code point (a box for one the face lacks). Thread-safe; the reference stays
  // valid for the life of the font.
  const Glyph& GetGlyph(char32_t code_point) const;
  // Sum of the advances of a UTF-8 text.
  int TextWidth(std::string_view utf8) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl, LogFont logfont);
  std::unique_ptr<Impl> impl_;
  LogFont logfont_;
  FontMetrics metrics_;
  std::string family_;
  std::string file_;
};

// Decodes one code point of UTF-8 at `i` and advances `i`; invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

}  // namespace gfx
