// Between HtmlLayout and the HTML engine's module (tb_html_engine.so, which holds litehtml and
// its parser): a program maps the engine only when it first lays out a document, not while it
// shows none (devicehost and the Today item's host at rest). The module needs none of the
// program's code: it measures and draws through the Canvas the program gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui::html {

struct Color {
  uint8_t red = 0, green = 0, blue = 0;
};

struct FontMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
};

// The program's fonts and drawing (platform/gfx). `dc` is the context the document is drawn
// on, as Document::Draw was given it.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // A font of the face at an em size in pixels; 0 when there is none. Handles stay valid until
  // the next document.
  virtual uintptr_t CreateFont(const std::string& face, int em_pixels, int weight, bool italic,
                               FontMetrics* metrics) = 0;
  virtual int TextWidth(uintptr_t font, const char* text) = 0;
  // Text with its top-left at (x, y), in the colour, on a transparent background.
  virtual void DrawText(void* dc, uintptr_t font, const char* text, Color color, int x, int y) = 0;
  virtual void FillRect(void* dc, int x, int y, int width, int height, Color color) = 0;
};

struct Options {
  std::string default_face;
  int default_font_px = 11;
  int dpi = 96;
};

struct Button {
  std::string name;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One document, as HtmlLayout describes it (html_view.h).
class Document {
 public:
  virtual ~Document() = default;
  virtual void SetSource(const std::string& html, int width) = 0;
  virtual void Layout(int width) = 0;
  virtual int width() const = 0;
  virtual int content_width() const = 0;
  virtual int height() const = 0;
  virtual void Draw(void* dc, int x, int y, int clip_left, int clip_top, int clip_width,
                    int clip_height) = 0;
  virtual std::string Tap(int x, int y) = 0;
  virtual std::vector<Button> Buttons() const = 0;
};

// The module's one entry point: a new document drawn through `canvas` (which outlives it).
using CreateDocumentFn = Document* (*)(Canvas* canvas, const Options* options);
inline constexpr const char* kModuleEntry = "tb_create_html_document";
inline constexpr const char* kModuleFile = "tb_html_engine.so";

}  // namespace ui::html
