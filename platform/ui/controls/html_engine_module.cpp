// The HTML engine's module (html_engine.h): litehtml's document container, measuring and drawing
// through the program's Canvas. Loaded by HtmlLayout with its first document.
#include <litehtml/litehtml.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/ui/controls/html_engine.h"

namespace ui::html {
namespace {

// The defaults every document starts from: the HTML the shell's texts use (paragraphs, line
// breaks, emphasis, lists, tables) and the framed buttons.
constexpr char kMasterCss[] = R"(
html, address, blockquote, body, dd, div, dl, dt, form, h1, h2, h3, h4, h5, h6, ol, p, pre, ul,
center, hr, li, table, tr, td, th { display: block; }
head, script, style, title, link, meta { display: none; }
body { margin: 0; }
p { margin-top: 0; margin-bottom: 0.5em; }
h1 { font-size: 1.6em; font-weight: bold; margin: 0 0 0.4em 0; }
h2 { font-size: 1.3em; font-weight: bold; margin: 0 0 0.4em 0; }
h3, h4, h5, h6 { font-weight: bold; margin: 0 0 0.3em 0; }
b, strong, th { font-weight: bold; }
i, em { font-style: italic; }
u { text-decoration: underline; }
center { text-align: center; }
pre { white-space: pre; }
br { display: block; }
ul, ol { margin: 0 0 0.5em 0; padding-left: 1.5em; }
li { display: list-item; }
ul li { list-style-type: disc; }
ol li { list-style-type: decimal; }
table { display: table; border-collapse: separate; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
a { color: #0000ff; text-decoration: underline; }
a.tb-button { display: inline-block; color: #000000; background-color: #ffffff;
  text-decoration: none; border: 1px solid #000000; padding: 2pt 8pt 2pt 8pt; margin: 1pt; }
)";

// Converts litehtml's colour to the engine's Color and drops the alpha, so a caller that must
// honour transparency checks alpha before converting, as draw_background does.
Color ToColor(const litehtml::web_color& c) { return Color{c.red, c.green, c.blue}; }

// Serves two sides that share one state: the Document interface that HtmlLayout calls, and the
// document_container callbacks that litehtml calls back into while it parses, lays out and draws.
// That state is the font table, the client width and the href of the last click. A handle litehtml
// gets from create_font is later passed back to text_width and draw_text. The device context given
// to Draw returns to the drawing callbacks as hdc.
class Engine : public litehtml::document_container, public Document {
 public:
  Engine(Canvas* canvas, Options o) : canvas(canvas), options(std::move(o)) {
    // The master sheet belongs to the context, so every document created with this context starts
    // from these defaults.
    context.load_master_stylesheet(kMasterCss);
  }

  // Document
  void SetSource(const std::string& html, int width) override {
    // The pending href is cleared and the old document dropped before the font table is emptied,
    // so the new document's create_font calls hand out handles again from 1.
    clicked.clear();
    document.reset();
    fonts.clear();
    // Creating the document calls create_font for its styles. Every accessor below checks for a
    // null document, and returns 0 or nothing for one.
    document = litehtml::document::createFromUTF8(html.c_str(), this, &context);
    Layout(width);
  }
  void Layout(int width) override {
    // The width is at least 1, so Layout(0) lays out at 1 pixel.
    client_width = std::max(width, 1);
    content_width_ = 0;
    // render's result is clamped, so content_width never exceeds the width laid out at, even for a
    // line that cannot be broken.
    if (document) content_width_ = std::min(document->render(client_width), client_width);
  }
  // Reports 0 without a document, although client_width keeps the last width asked for.
  int width() const override { return document ? client_width : 0; }
  int content_width() const override { return content_width_; }
  int height() const override { return document ? document->height() : 0; }
  void Draw(void* dc, int x, int y, int clip_left, int clip_top, int clip_width,
            int clip_height) override {
    if (!document) return;
    litehtml::position pos(clip_left, clip_top, clip_width, clip_height);
    // The opaque context travels through litehtml as a uint_ptr and comes back as hdc to
    // draw_text, draw_list_marker, draw_background and draw_borders, which cast it back for the
    // Canvas.
    document->draw(reinterpret_cast<litehtml::uint_ptr>(dc), x, y, &pos);
  }
  // A press and a release at the same point. on_anchor_click records the href in clicked during
  // these calls, and the rectangles litehtml asks to redraw are ignored. clicked is cleared after
  // the move, because a moved-from string's contents are unspecified.
  std::string Tap(int x, int y) override {
    if (!document) return {};
    clicked.clear();
    litehtml::position::vector redraw;
    document->on_lbutton_down(x, y, x, y, redraw);
    document->on_lbutton_up(x, y, x, y, redraw);
    std::string tapped = std::move(clicked);
    clicked.clear();
    return tapped;
  }
  std::vector<Button> Buttons() const override {
    std::vector<Button> out;
    if (!document || !document->root()) return out;
    // Only the links with class tb-button are found, which is how RewriteButtons writes button
    // inputs.
    for (const auto& el : document->root()->select_all("a.tb-button")) {
      // The placement is the content box; the button is its border box.
      litehtml::position p = el->get_placement();
      litehtml::margins pad = el->get_paddings();
      litehtml::margins border = el->get_borders();
      const char* href = el->get_attr("href");
      // The content box is widened by padding and border on each side. Example: content left 10,
      // padding 8 and border 1 give a button left of 1. A missing href gives an empty name.
      out.push_back({href ? href : "", p.left() - pad.left - border.left,
                     p.top() - pad.top - border.top, p.right() + pad.right + border.right,
                     p.bottom() + pad.bottom + border.bottom});
    }
    return out;
  }

  // litehtml::document_container

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    // The first face of a list ("Tahoma, sans-serif"), without quotes.
    std::string name = face ? face : "";
    // Without a comma, find returns npos and substr keeps the whole string. Example: "'Tahoma',
    // sans-serif" becomes "'Tahoma'", then "Tahoma" once the quotes go.
    name = name.substr(0, name.find(','));
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const bool is_italic = italic == litehtml::fontStyleItalic;
    FontMetrics m;
    // An empty face falls back to the default face, and the size is at least 1 pixel.
    uintptr_t font = canvas->CreateFont(name.empty() ? options.default_face : name,
                                        std::max(size, 1), weight, is_italic, &m);
    // Handle 0 means no font: Font(0) yields null, so text_width measures 0 and draw_text draws
    // nothing for it.
    if (font == 0) return 0;
    // The decoration is kept beside the Canvas font, which has none, so that draw_text can draw
    // the lines itself.
    fonts.push_back({font, decoration, m});
    if (fm) {
      fm->height = m.height;
      fm->ascent = m.ascent;
      fm->descent = m.descent;
      // The x-height is taken as half the ascent above the internal leading, at least 1. Example:
      // ascent 11 and leading 3 give 4.
      fm->x_height = std::max(1, (m.ascent - m.internal_leading) / 2);
      // Set for italic or decorated text. litehtml then passes the spaces to draw_text as well, so
      // the lines drawn over decorated text also cover the gaps between words.
      fm->draw_spaces = is_italic || decoration != 0;
    }
    // The handle is index + 1, so 0 is never a valid font.
    return fonts.size();
  }
  void delete_font(litehtml::uint_ptr) override {}  // fonts live as long as the document
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    const FontOf* f = Font(font);
    return f ? canvas->TextWidth(f->handle, text) : 0;
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override {
    const FontOf* f = Font(font);
    if (f == nullptr) return;
    void* dc = reinterpret_cast<void*>(hdc);
    canvas->DrawText(dc, f->handle, text, ToColor(color), pos.x, pos.y);
    // The program's fonts have no decorations: underline and strike-through are drawn over the
    // text.
    if (f->decoration &
        (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough)) {
      const FontMetrics& m = f->metrics;
      // Example: an ascent of 13 gives a 1-pixel line, and an ascent of 24 gives 2.
      int thickness = std::max(1, m.ascent / 12);
      int width = canvas->TextWidth(f->handle, text);
      if (f->decoration & litehtml::font_decoration_underline) {
        // The underline sits one pixel below the baseline, which is at pos.y + ascent.
        canvas->FillRect(dc, pos.x, pos.y + m.ascent + 1, width, thickness, ToColor(color));
      }
      if (f->decoration & litehtml::font_decoration_linethrough) {
        // The strike line is raised above the baseline by a third of the ascent less the internal
        // leading. Example: ascent 12 and leading 3 put it 9 pixels below pos.y.
        canvas->FillRect(dc, pos.x, pos.y + m.ascent - (m.ascent - m.internal_leading) / 3, width,
                         thickness, ToColor(color));
      }
    }
  }
  // There are 72 points to the inch, and adding half of 72 rounds to the nearest pixel. Example: 9
  // pt at 96 dpi gives (864 + 36) / 72 = 12.
  int pt_to_px(int pt) const override { return (pt * options.dpi + 36) / 72; }
  int get_default_font_size() const override { return options.default_font_px; }
  const litehtml::tchar_t* get_default_font_name() const override {
    return options.default_face.c_str();
  }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    // Every marker passed here is drawn as a filled square, half the marker box's height and at
    // least 2 pixels, centred in the box.
    int side = std::max(2, marker.pos.height / 2);
    int x = marker.pos.x + (marker.pos.width - side) / 2;
    int y = marker.pos.y + (marker.pos.height - side) / 2;
    canvas->FillRect(reinterpret_cast<void*>(hdc), x, y, side, side, ToColor(marker.color));
  }
  // Pictures are not loaded: the shell's texts have none.
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*,
                      litehtml::size& sz) override {
    // A zero size makes the layout reserve no room for any picture.
    sz.width = sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    // A fully transparent background is skipped. Any other is filled opaque over its clip box.
    if (bg.color.alpha == 0) return;
    const litehtml::position& p = bg.clip_box;
    canvas->FillRect(reinterpret_cast<void*>(hdc), p.x, p.y, p.width, p.height, ToColor(bg.color));
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                    bool) override {
    // Each visible side is a solid rectangle inside p, whatever its style, and the sides overlap
    // at the corners. The final flag is ignored.
    void* dc = reinterpret_cast<void*>(hdc);
    auto visible = [](const litehtml::border& side) {
      return side.style != litehtml::border_style_none &&
             side.style != litehtml::border_style_hidden && side.width > 0;
    };
    if (visible(b.left)) canvas->FillRect(dc, p.x, p.y, b.left.width, p.height, ToColor(b.left.color));
    if (visible(b.right)) {
      int w = b.right.width;
      canvas->FillRect(dc, p.x + p.width - w, p.y, w, p.height, ToColor(b.right.color));
    }
    if (visible(b.top)) canvas->FillRect(dc, p.x, p.y, p.width, b.top.width, ToColor(b.top.color));
    if (visible(b.bottom)) {
      int h = b.bottom.width;
      canvas->FillRect(dc, p.x, p.y + p.height - h, p.width, h, ToColor(b.bottom.color));
    }
  }
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
    // Only records the href; Tap reads it once the simulated release returns.
    clicked = url ? url : "";
  }
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase) {
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_lowercase) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
    // Any @import or linked sheet therefore contributes no rules.
    text.clear();  // no outside style sheets
  }
  // The view draws inside its own window, which clips; boxes that overflow are rare.
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    // Only the width matters to layout here; the height is given as 0.
    client = litehtml::position(0, 0, client_width, 0);
  }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    // Returning null lets litehtml build its own element for every tag.
    return nullptr;
  }
  // Media queries see a screen as wide as the client width.
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = client_width;
    media.height = media.device_height = 0;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 0;
    media.resolution = options.dpi;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }
 private:
  struct FontOf {
    uintptr_t handle;
    unsigned int decoration;  // litehtml's font_decoration_* bits
    FontMetrics metrics;
  };
  const FontOf* Font(litehtml::uint_ptr handle) const {
    // Rejects 0 and handles past the end of the table, which covers handles handed out before
    // SetSource emptied it.
    return handle == 0 || handle > fonts.size() ? nullptr : &fonts[handle - 1];
  }

  Canvas* canvas;
  Options options;
  litehtml::context context;
  litehtml::document::ptr document;
  std::vector<FontOf> fonts;  // litehtml's handle = index + 1
  int client_width = 0;
  int content_width_ = 0;  // the widest line of the last layout
  // The href of the last on_anchor_click, which is meaningful only within Tap.
  std::string clicked;
};

}  // namespace
}  // namespace ui::html

// The module's exported entry point. The caller owns the returned document, the options are
// copied, and the canvas pointer is kept, so the canvas must outlive the document.
extern "C" __attribute__((visibility("default"))) ui::html::Document* tb_create_html_document(
    ui::html::Canvas* canvas, const ui::html::Options* options) {
  return new ui::html::Engine(canvas, *options);
}
