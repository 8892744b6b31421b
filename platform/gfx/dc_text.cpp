// Text drawing of the device context: TextOut, DrawText and text extents.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"

namespace gfx {
namespace {

// Removes the prefix marks: "&x" gives x (returned as underlined index), "&&" gives "&".
std::string StripPrefix(std::string_view s, int* underline_byte) {
  // Only the first "&x" sets the underline index, and a lone "&" at the end is kept as it is; for
  // example, "Sa&ve && Exit" gives "Save & Exit" with the underline at byte 2.
  std::string out;
  *underline_byte = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&' && *underline_byte < 0) *underline_byte = static_cast<int>(out.size());
    }
    out.push_back(s[i]);
  }
  return out;
}

// Splits at line breaks (LF, CR LF or CR); a single-line text keeps one line without them.
std::vector<std::string> SplitLines(std::string_view text, bool single) {
  // This starts with one empty line, so an empty text still gives one line, and a trailing break
  // gives a trailing empty line; in single-line mode the break characters are dropped and the
  // pieces join up.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (single) continue;
      // CR LF makes one break, while LF CR makes two, so "a\n\rb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back().push_back(c);
  }
  return lines;
}

// Breaks one line between words so that each piece fits `width`; a word wider than the width
// stands alone on its line.
std::vector<std::string> WrapLine(const std::string& line, int width, const Font& font) {
  std::vector<std::string> out;
  std::string current;
  size_t i = 0;
  // Words are cut at each single space, so a run of spaces gives empty words, and the pieces are
  // joined again with one space.
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    std::string word = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
    std::string candidate = current.empty() ? word : current + " " + word;
    // An empty current piece takes the next word whatever its width, which is how an over-wide
    // word gets a line to itself.
    if (!current.empty() && font.TextWidth(candidate) > width) {
      out.push_back(current);
      current = word;
    } else {
      current = candidate;
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // The last piece is always pushed, so an empty line still yields one empty piece.
  out.push_back(current);
  return out;
}

// The line cut at a character boundary so that it and "..." fit `width`.
std::string WithEndEllipsis(const std::string& line, int width, const Font& font) {
  if (font.TextWidth(line) <= width) return line;
  std::string cut = line;
  // Whole UTF-8 characters are dropped from the end until the trimmed rest plus "..." fits; when
  // nothing fits, "..." alone is returned even if it is wider than `width`.
  while (!cut.empty()) {
    unsigned char last;
    do {  // one whole character: its continuation bytes, then its first byte
      last = static_cast<unsigned char>(cut.back());
      cut.pop_back();
    } while (!cut.empty() && (last & 0xC0) == 0x80);
    std::string shown = cut;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (font.TextWidth(shown + "...") <= width) return shown + "...";
  }
  return "...";
}

}  // namespace

Size DeviceContext::GetTextExtent(std::string_view text) const {
  const Font* f = font();
  if (f == nullptr) return {};
  return {f->TextWidth(text), f->metrics().height};
}

void DeviceContext::TextOut(int x, int y, std::string_view text) {
  DrawLineText(x, y, text, false, nullptr);
}

// (x, y) is the top-left of the text cell in logical coordinates; `clip` is in logical
// coordinates too.
void DeviceContext::DrawLineText(int x, int y, std::string_view line, bool prefix,
                                 const Rect* clip) {
  const Font* f = font();
  if (f == nullptr || target_ == nullptr) return;
  int underline = -1;
  std::string stripped;
  if (prefix) {
    // `line` views `stripped` from here on, so `stripped` has to live until the loop ends.
    stripped = StripPrefix(line, &underline);
    line = stripped;
  }
  Rect limit = target_->bounds();
  // `limit` is in device pixels, and the context's clip region is still applied on top of it by
  // Plot and FillDevice.
  if (clip != nullptr) limit = limit.Intersect(clip->Offset(origin_.x, origin_.y));
  const int ox = x + origin_.x, oy = y + origin_.y;
  const FontMetrics& m = f->metrics();
  if (bk_mode_ == BkMode::kOpaque) {
    FillDevice(Rect{ox, oy, ox + f->TextWidth(line), oy + m.height}.Intersect(limit), bk_color_);
  }
  const bool mono = f->logfont().quality == FontQuality::kMonochrome;
  const int baseline = oy + m.ascent;
  int pen = ox;
  for (size_t i = 0; i < line.size();) {
    // `underline` is a byte index into the stripped text, and it only matches where a code point
    // starts.
    const bool underlined = static_cast<int>(i) == underline;
    const Glyph& g = f->GetGlyph(NextCodePoint(line, i));
    for (int gy = 0; gy < g.rows; ++gy) {
      const int py = baseline - g.top + gy;
      if (py < limit.top || py >= limit.bottom) continue;
      for (int gx = 0; gx < g.width; ++gx) {
        const int px = pen + g.left + gx;
        if (px < limit.left || px >= limit.right) continue;
        const uint8_t cov = g.coverage[static_cast<size_t>(gy) * g.width + gx];
        // Fully covered pixels and monochrome fonts are drawn by a threshold at 128; partial
        // coverage blends with the pixel already there, so 128 over black gives (255*128+127)/255
        // = 128.
        if (mono || cov == 255) {
          if (cov >= 128) Plot(px, py, text_color_);
        } else if (cov > 0) {
          const ColorRef below = target_->GetPixel(px, py);
          auto mix = [cov](int fg, int bg) { return (fg * cov + bg * (255 - cov) + 127) / 255; };
          Plot(px, py,
               Rgb(mix(RedOf(text_color_), RedOf(below)), mix(GreenOf(text_color_), GreenOf(below)),
                   mix(BlueOf(text_color_), BlueOf(below))));
        }
      }
    }
    if (underlined) {
      // The underline is the row just below the baseline, as wide as the glyph's advance.
      FillDevice(Rect{pen, baseline + 1, pen + g.advance, baseline + 2}.Intersect(limit),
                 text_color_);
    }
    pen += g.advance;
  }
}

int DeviceContext::DrawText(std::string_view text, Rect& rect, unsigned flags) {
  const Font* f = font();
  if (f == nullptr) return 0;
  const bool single = flags & kDtSingleLine;
  const bool prefix = !(flags & kDtNoPrefix);
  std::vector<std::string> lines;
  for (std::string& l : SplitLines(text, single)) {
    if (flags & kDtExpandTabs) {
      std::string e;
      for (char c : l) e += c == '\t' ? std::string(8, ' ') : std::string(1, c);
      l = e;
    }
    // With word breaks on a multi-line text, the pieces are never ellipsised; tabs become eight
    // spaces each, not tab stops.
    if ((flags & kDtWordBreak) && !single) {
      for (std::string& w : WrapLine(l, rect.width(), *f)) lines.push_back(std::move(w));
    } else {
      lines.push_back((flags & kDtEndEllipsis) ? WithEndEllipsis(l, rect.width(), *f)
                                               : std::move(l));
    }
  }
  // Alignment measures the text without its prefix marks, so it matches what DrawLineText draws.
  auto width_of = [&](const std::string& l) {
    if (!prefix) return f->TextWidth(l);
    int u;
    return f->TextWidth(StripPrefix(l, &u));
  };
  const int lh = f->metrics().height;
  const int total = lh * static_cast<int>(lines.size());
  if (flags & kDtCalcRect) {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, width_of(l));
    // With word breaks the width passed in is kept, and only the bottom grows to lines times line
    // height.
    if (!(flags & kDtWordBreak) || single) rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }
  int y = rect.top;
  // For a height of 30 and a line height of 12, y is the top plus 9; kDtBottom is applied after
  // this, so it wins when both are given.
  if (single && (flags & kDtVCenter)) y = rect.top + (rect.height() - lh) / 2;
  if (single && (flags & kDtBottom)) y = rect.bottom - lh;
  const Rect* clip = (flags & kDtNoClip) ? nullptr : &rect;
  for (const std::string& l : lines) {
    int x = rect.left;
    if (flags & kDtCenter) x = rect.left + (rect.width() - width_of(l)) / 2;
    // kDtRight is applied after kDtCenter, so it wins when both are set.
    if (flags & kDtRight) x = rect.right - width_of(l);
    DrawLineText(x, y, l, prefix, clip);
    y += lh;
  }
  // In these single-line cases y has already moved past the line, so the result is the offset plus
  // the line height, 9 + 12 = 21 in the example above.
  return (single && (flags & (kDtVCenter | kDtBottom))) ? y - rect.top : total;
}

}  // namespace gfx
