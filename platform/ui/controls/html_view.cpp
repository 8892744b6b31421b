#include "platform/ui/controls/html_view.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/core/markup.h"
#include "platform/gfx/font.h"
#include "platform/ui/ui.h"

namespace ui {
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

gfx::ColorRef ToColor(const litehtml::web_color& c) { return gfx::Rgb(c.red, c.green, c.blue); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Attributes of a start tag's inside ("input type=button name='x'"): lower-case names, values
// without their quotes.
std::vector<std::pair<std::string, std::string>> ParseAttributes(std::string_view tag) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
  };
  while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;  // the name
  while (true) {
    skip_space();
    if (i >= tag.size() || tag[i] == '/') break;
    size_t start = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != '/' &&
           !std::isspace(static_cast<unsigned char>(tag[i]))) {
      ++i;
    }
    std::string name = Lower(tag.substr(start, i - start));
    skip_space();
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      skip_space();
      if (i < tag.size() && (tag[i] == '\'' || tag[i] == '"')) {
        char quote = tag[i++];
        size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) end = tag.size();
        value = std::string(tag.substr(i, end - i));
        i = end < tag.size() ? end + 1 : end;
      } else {
        size_t vstart = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = std::string(tag.substr(vstart, i - vstart));
      }
    }
    if (name.empty()) {
      ++i;
      continue;
    }
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace

std::string HtmlEscape(std::string_view s) { return platform::EscapeMarkup(s); }

struct HtmlLayout::Impl : public litehtml::document_container {
  Options options;
  litehtml::context context;
  litehtml::document::ptr document;
  std::vector<std::shared_ptr<const gfx::Font>> fonts;  // handle = index + 1
  std::vector<unsigned int> decorations;                // litehtml's font_decoration_* bits
  int client_width = 0;
  int content_width = 0;  // the widest line of the last layout
  std::string clicked;

  explicit Impl(Options o) : options(std::move(o)) { context.load_master_stylesheet(kMasterCss); }

  const gfx::Font* FontOf(litehtml::uint_ptr handle) const {
    if (handle == 0 || handle > fonts.size()) return nullptr;
    return fonts[handle - 1].get();
  }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    gfx::LogFont lf;
    lf.height = -std::max(size, 1);
    lf.weight = weight;
    lf.italic = italic == litehtml::fontStyleItalic;
    // The first face of a list ("Tahoma, sans-serif"), without quotes.
    std::string name = face ? face : "";
    name = name.substr(0, name.find(','));
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    lf.face = name.empty() ? options.default_face : name;
    auto font = gfx::Font::Create(lf);
    if (!font.ok()) return 0;
    fonts.push_back(*font);
    decorations.push_back(decoration);
    if (fm) {
      const gfx::FontMetrics& m = (*font)->metrics();
      fm->height = m.height;
      fm->ascent = m.ascent;
      fm->descent = m.descent;
      fm->x_height = std::max(1, (m.ascent - m.internal_leading) / 2);
      fm->draw_spaces = lf.italic || decoration != 0;
    }
    return fonts.size();
  }
  void delete_font(litehtml::uint_ptr) override {}  // fonts live as long as the layout
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    const gfx::Font* f = FontOf(font);
    return f ? f->TextWidth(text) : 0;
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* dc = reinterpret_cast<gfx::DeviceContext*>(hdc);
    if (font == 0 || font > fonts.size()) return;
    auto old_font = dc->SelectFont(fonts[font - 1]);
    gfx::ColorRef old_colour = dc->SetTextColor(ToColor(color));
    gfx::BkMode old_mode = dc->SetBkMode(gfx::BkMode::kTransparent);
    dc->TextOut(pos.x, pos.y, text);
    // Our fonts have no decorations: underline and strike-through are drawn over the text.
    unsigned int decoration = decorations[font - 1];
    if (decoration &
        (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough)) {
      const gfx::FontMetrics& m = fonts[font - 1]->metrics();
      int thickness = std::max(1, m.ascent / 12);
      int width = fonts[font - 1]->TextWidth(text);
      if (decoration & litehtml::font_decoration_underline) {
        dc->FillRect(gfx::Rect::FromSize(pos.x, pos.y + m.ascent + 1, width, thickness),
                     ToColor(color));
      }
      if (decoration & litehtml::font_decoration_linethrough) {
        dc->FillRect(
            gfx::Rect::FromSize(pos.x, pos.y + m.ascent - (m.ascent - m.internal_leading) / 3,
                                width, thickness),
            ToColor(color));
      }
    }
    dc->SetBkMode(old_mode);
    dc->SetTextColor(old_colour);
    dc->SelectFont(old_font);
  }
  int pt_to_px(int pt) const override { return (pt * options.dpi + 36) / 72; }
  int get_default_font_size() const override { return options.default_font_px; }
  const litehtml::tchar_t* get_default_font_name() const override {
    return options.default_face.c_str();
  }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto* dc = reinterpret_cast<gfx::DeviceContext*>(hdc);
    int side = std::max(2, marker.pos.height / 2);
    int x = marker.pos.x + (marker.pos.width - side) / 2;
    int y = marker.pos.y + (marker.pos.height - side) / 2;
    dc->FillRect(gfx::Rect::FromSize(x, y, side, side), ToColor(marker.color));
  }
  // Pictures are not loaded: the shell's texts have none.
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*,
                      litehtml::size& sz) override {
    sz.width = sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    if (bg.color.alpha == 0) return;
    auto* dc = reinterpret_cast<gfx::DeviceContext*>(hdc);
    const litehtml::position& p = bg.clip_box;
    dc->FillRect(gfx::Rect::FromSize(p.x, p.y, p.width, p.height), ToColor(bg.color));
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                    bool) override {
    auto* dc = reinterpret_cast<gfx::DeviceContext*>(hdc);
    auto visible = [](const litehtml::border& side) {
      return side.style != litehtml::border_style_none &&
             side.style != litehtml::border_style_hidden && side.width > 0;
    };
    if (visible(b.left)) {
      dc->FillRect(gfx::Rect::FromSize(p.x, p.y, b.left.width, p.height), ToColor(b.left.color));
    }
    if (visible(b.right)) {
      int w = b.right.width;
      dc->FillRect(gfx::Rect::FromSize(p.x + p.width - w, p.y, w, p.height),
                   ToColor(b.right.color));
    }
    if (visible(b.top)) {
      dc->FillRect(gfx::Rect::FromSize(p.x, p.y, p.width, b.top.width), ToColor(b.top.color));
    }
    if (visible(b.bottom)) {
      int h = b.bottom.width;
      dc->FillRect(gfx::Rect::FromSize(p.x, p.y + p.height - h, p.width, h),
                   ToColor(b.bottom.color));
    }
  }
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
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
    text.clear();  // no outside style sheets
  }
  // The view draws inside its own window, which clips; boxes that overflow are rare.
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, client_width, 0);
  }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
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
};

HtmlLayout::HtmlLayout() : HtmlLayout(Options{}) {}
HtmlLayout::HtmlLayout(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
HtmlLayout::~HtmlLayout() = default;

std::string HtmlLayout::RewriteButtons(std::string_view html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    size_t open = html.find('<', i);
    if (open == std::string_view::npos) break;
    size_t close = html.find('>', open);
    if (close == std::string_view::npos) break;
    std::string_view inside = html.substr(open + 1, close - open - 1);
    size_t name_end = 0;
    while (name_end < inside.size() &&
           !std::isspace(static_cast<unsigned char>(inside[name_end])) && inside[name_end] != '/') {
      ++name_end;
    }
    if (Lower(inside.substr(0, name_end)) == "input") {
      out.append(html.substr(i, open - i));
      std::string type, name, value;
      for (auto& [key, val] : ParseAttributes(inside)) {
        if (key == "type") type = Lower(val);
        if (key == "name") name = val;
        if (key == "value") value = val;
      }
      if (type == "button" || type == "submit") {
        out += "<a class=\"tb-button\" href=\"" + HtmlEscape(name) + "\">" + HtmlEscape(value) +
               "</a>";
      }
      i = close + 1;
      continue;
    }
    out.append(html.substr(i, close + 1 - i));
    i = close + 1;
  }
  out.append(html.substr(std::min(i, html.size())));
  return out;
}

void HtmlLayout::SetSource(std::string_view html, int width) {
  impl_->clicked.clear();
  impl_->document.reset();
  impl_->fonts.clear();
  impl_->decorations.clear();
  std::string source = RewriteButtons(html);
  impl_->document =
      litehtml::document::createFromUTF8(source.c_str(), impl_.get(), &impl_->context);
  Layout(width);
}

void HtmlLayout::Layout(int width) {
  impl_->client_width = std::max(width, 1);
  impl_->content_width = 0;
  if (impl_->document) {
    impl_->content_width =
        std::min(impl_->document->render(impl_->client_width), impl_->client_width);
  }
}

void HtmlLayout::ShrinkToWidth(int max_width) {
  Layout(max_width);
  if (!impl_->document) return;
  int used = impl_->content_width;
  if (used > 0 && used < std::max(max_width, 1)) Layout(used);
}

int HtmlLayout::width() const { return impl_->document ? impl_->client_width : 0; }
int HtmlLayout::content_width() const { return impl_->content_width; }
int HtmlLayout::height() const { return impl_->document ? impl_->document->height() : 0; }

void HtmlLayout::Draw(gfx::DeviceContext& dc, int x, int y, const gfx::Rect& clip) const {
  if (!impl_->document) return;
  litehtml::position pos(clip.left, clip.top, clip.width(), clip.height());
  impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(&dc), x, y, &pos);
}

std::string HtmlLayout::Tap(int x, int y) {
  if (!impl_->document) return {};
  impl_->clicked.clear();
  litehtml::position::vector redraw;
  impl_->document->on_lbutton_down(x, y, x, y, redraw);
  impl_->document->on_lbutton_up(x, y, x, y, redraw);
  std::string clicked = std::move(impl_->clicked);
  impl_->clicked.clear();
  return clicked;
}

std::vector<HtmlLayout::Button> HtmlLayout::Buttons() const {
  std::vector<Button> out;
  if (!impl_->document || !impl_->document->root()) return out;
  for (const auto& el : impl_->document->root()->select_all("a.tb-button")) {
    // The placement is the content box; the button is its border box.
    litehtml::position p = el->get_placement();
    litehtml::margins pad = el->get_paddings();
    litehtml::margins border = el->get_borders();
    const char* href = el->get_attr("href");
    out.push_back(
        {href ? href : "",
         gfx::Rect{p.left() - pad.left - border.left, p.top() - pad.top - border.top,
                   p.right() + pad.right + border.right, p.bottom() + pad.bottom + border.bottom}});
  }
  return out;
}

HtmlView::HtmlView(Ui& ui)
    : Control(ui),
      layout_(HtmlLayout::Options{
          .default_face = "Tahoma", .default_font_px = ui.ScaleY(11), .dpi = ui.dpi().y}) {}
HtmlView::~HtmlView() = default;

void HtmlView::AddText(std::string_view piece) {
  if (complete_) Clear();
  pending_.append(piece);
}

void HtmlView::EndOfSource() {
  complete_ = true;
  scroll_ = 0;
  layout_.SetSource(pending_, ClientRect().width());
  Invalidate();
}

void HtmlView::Clear() {
  pending_.clear();
  complete_ = false;
  scroll_ = 0;
  layout_.SetSource("", 1);
  Invalidate();
}

void HtmlView::ShrinkToWidth() {
  platform::Rect r = ClientRect();
  layout_.ShrinkToWidth(r.width());
  platform::Rect w = ScreenRect();
  ws().SetWindowPos(hwnd(), platform::kNoWindow, 0, 0,
                    w.right - w.left - (r.width() - layout_.width()), layout_.height(),
                    platform::SWP_NOMOVE | platform::SWP_NOZORDER);
  Invalidate();
}

LResult HtmlView::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == platform::WM_SIZE && complete_) {
    layout_.Layout(ClientRect().width());
    scroll_ = std::min(scroll_, max_scroll());
  }
  return Control::WindowProc(msg, wparam, lparam);
}

int HtmlView::max_scroll() const {
  if (!complete_) return 0;
  return std::max(0, layout_.height() - ClientRect().height());
}

void HtmlView::ScrollTo(int position) {
  const int clamped = std::clamp(position, 0, max_scroll());
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Invalidate();
}

void HtmlView::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  if (!complete_) return;
  layout_.Draw(dc, 0, -scroll_, r);
  const int range = max_scroll();
  if (range > 0) {
    // Where the view is in the document: a thumb as tall as the share of it that shows.
    const int bar = ui().ScaleX(3);
    const int height = r.height();
    const int thumb = std::max(ui().ScaleY(8), height * height / layout_.height());
    const int top = (height - thumb) * scroll_ / range;
    dc.FillRect(gfx::Rect{r.right - bar, 0, r.right, height}, gfx::Rgb(224, 224, 224));
    dc.FillRect(gfx::Rect{r.right - bar, top, r.right, top + thumb}, gfx::Rgb(128, 128, 128));
  }
}

void HtmlView::OnPenDown(platform::Point p) {
  drag_start_y_ = p.y;
  drag_start_scroll_ = scroll_;
  dragged_ = false;
}

void HtmlView::OnPenMove(platform::Point p) {
  // A few pixels of play, so that a tap with a shaking pen is still a tap.
  if (!dragged_ && std::abs(p.y - drag_start_y_) <= ui().ScaleY(4)) return;
  dragged_ = true;
  ScrollTo(drag_start_scroll_ - (p.y - drag_start_y_));
}

void HtmlView::OnPenUp(platform::Point p) {
  if (dragged_) {
    ScrollTo(drag_start_scroll_ - (p.y - drag_start_y_));
    dragged_ = false;
    return;
  }
  if (!complete_ || !pen_inside(p)) return;
  std::string name = layout_.Tap(p.x, p.y + scroll_);
  if (name.empty()) return;
  if (on_link) on_link(name);
  HtmlLinkNotify notify{};
  notify.name = name.c_str();
  NotifyParent(kHtmlNotifyLink, &notify.header);
}

}  // namespace ui
