/*
 * Puts litehtml behind a loaded module. GfxCanvas gives the engine fonts and fills on a
 * gfx::DeviceContext, EngineEntry loads the module once per process, and HtmlLayout creates its
 * engine document on its first SetSource, turning button inputs into framed links beforehand.
 * HtmlView gathers source pieces, lays them out when the source ends, and turns pen input into
 * either scrolling or taps reported to its owner. Every HtmlLayout query returns zero or empty
 * while there is no document, which is also the lasting state when the module cannot be loaded.
 */
#include "platform/ui/controls/html_view.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/markup.h"
#include "platform/core/module_file.h"
#include "platform/gfx/font.h"
#include "platform/ui/controls/html_engine.h"
#include "platform/ui/ui.h"

namespace ui {
namespace {

// Lower-cases ASCII letters only. The cast to unsigned char keeps bytes above 127 valid for
// tolower.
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
  // One attribute per turn. The loop ends at the end of the text or at a '/', as in "input
  // type=button/".
  while (true) {
    skip_space();
    if (i >= tag.size() || tag[i] == '/') break;
    size_t start = i;
    // A name ends at '=', '/' or white space.
    while (i < tag.size() && tag[i] != '=' && tag[i] != '/' &&
           !std::isspace(static_cast<unsigned char>(tag[i]))) {
      ++i;
    }
    std::string name = Lower(tag.substr(start, i - start));
    skip_space();
    std::string value;
    // An attribute without '=' gets an empty value, as in "input disabled".
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      skip_space();
      if (i < tag.size() && (tag[i] == '\'' || tag[i] == '"')) {
        char quote = tag[i++];
        // An unclosed quote makes the value run to the end of the tag.
        size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) end = tag.size();
        value = std::string(tag.substr(i, end - i));
        i = end < tag.size() ? end + 1 : end;
      } else {
        // An unquoted value runs to the next white space, so "value=x/" keeps the slash.
        size_t vstart = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = std::string(tag.substr(vstart, i - vstart));
      }
    }
    // An attribute with no name, as in "input =x", is dropped.
    if (name.empty()) {
      ++i;
      continue;
    }
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace

// The same escaping as the rest of the program's markup.
std::string HtmlEscape(std::string_view s) { return platform::EscapeMarkup(s); }

namespace {

// The program's side of the engine: its fonts and fills on a gfx::DeviceContext.
class GfxCanvas : public html::Canvas {
 public:
  uintptr_t CreateFont(const std::string& face, int em_pixels, int weight, bool italic,
                       html::FontMetrics* metrics) override {
    gfx::LogFont lf;
    // The height is passed negated, as the em size in pixels.
    lf.height = -em_pixels;
    lf.weight = weight;
    lf.italic = italic;
    lf.face = face;
    auto font = gfx::Font::Create(lf);
    // On failure, 0 tells the engine there is no font.
    if (!font.ok()) return 0;
    // The shared pointer keeps the font alive until Forget. Its handle is index + 1.
    fonts_.push_back(*font);
    const gfx::FontMetrics& m = (*font)->metrics();
    *metrics = html::FontMetrics{m.height, m.ascent, m.descent, m.internal_leading};
    return fonts_.size();
  }
  int TextWidth(uintptr_t font, const char* text) override {
    const gfx::Font* f = FontOf(font);
    return f ? f->TextWidth(text) : 0;
  }
  void DrawText(void* dc_pointer, uintptr_t font, const char* text, html::Color color, int x,
                int y) override {
    if (FontOf(font) == nullptr) return;
    auto* dc = static_cast<gfx::DeviceContext*>(dc_pointer);
    // The font, the text colour and the background mode are changed for this one call and restored
    // in reverse order, leaving the context as it was found. The transparent mode keeps the text
    // from painting over backgrounds that were drawn already.
    auto old_font = dc->SelectFont(fonts_[font - 1]);
    gfx::ColorRef old_colour = dc->SetTextColor(ToColor(color));
    gfx::BkMode old_mode = dc->SetBkMode(gfx::BkMode::kTransparent);
    dc->TextOut(x, y, text);
    dc->SetBkMode(old_mode);
    dc->SetTextColor(old_colour);
    dc->SelectFont(old_font);
  }
  void FillRect(void* dc, int x, int y, int width, int height, html::Color color) override {
    static_cast<gfx::DeviceContext*>(dc)->FillRect(gfx::Rect::FromSize(x, y, width, height),
                                                   ToColor(color));
  }
  // Handles given out before this call become invalid. The engine forgets its own copies in the
  // same SetSource.
  void Forget() { fonts_.clear(); }

 private:
  static gfx::ColorRef ToColor(html::Color c) { return gfx::Rgb(c.red, c.green, c.blue); }
  const gfx::Font* FontOf(uintptr_t handle) const {
    return handle == 0 || handle > fonts_.size() ? nullptr : fonts_[handle - 1].get();
  }
  std::vector<std::shared_ptr<const gfx::Font>> fonts_;  // handle = index + 1
};

// The engine's entry point, from the module loaded with the first document of the program:
// $TB_HTML_ENGINE, else the module next to the running program, else the one the build made.
// Null when it cannot be loaded (said once on standard error): documents then show nothing.
html::CreateDocumentFn EngineEntry() {
  // The static is initialised on the first call only, thread-safe by the language, and every later
  // call returns the same result, null included. A failure is therefore reported only once, and
  // the module is never closed.
  static const html::CreateDocumentFn entry = []() -> html::CreateDocumentFn {
    const std::string path =
        platform::ModuleFile("TB_HTML_ENGINE", html::kModuleFile, TB_HTML_ENGINE_BUILD_PATH);
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // module's litehtml symbols out of the global namespace.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* create = module == nullptr ? nullptr
                                     : reinterpret_cast<html::CreateDocumentFn>(
                                           dlsym(module, html::kModuleEntry));
    if (create == nullptr) {
      // Reports a failure of either dlopen or dlsym. When dlerror has nothing to say, "no entry
      // point" is printed instead.
      const char* e = dlerror();
      std::fprintf(stderr, "html: %s: %s; documents show nothing\n", path.c_str(),
                   e != nullptr ? e : "no entry point");
    }
    return create;
  }();
  return entry;
}

}  // namespace

// canvas is declared before document, so it is destroyed after it: the document keeps a pointer to
// the canvas.
struct HtmlLayout::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}
  Options options;
  GfxCanvas canvas;
  std::unique_ptr<html::Document> document;  // made with the first source
};

HtmlLayout::HtmlLayout() : HtmlLayout(Options{}) {}
HtmlLayout::HtmlLayout(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
HtmlLayout::~HtmlLayout() = default;

// Copies the source tag by tag. Each <input> tag is replaced by a tb-button link when its type is
// button or submit, and any other input is removed. Example: <input type=button name=ok
// value="OK"> becomes <a class="tb-button" href="ok">OK</a>, with the name and the value escaped.
std::string HtmlLayout::RewriteButtons(std::string_view html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    size_t open = html.find('<', i);
    // Text after the last '<', or a '<' with no '>' after it, is copied unchanged at the end.
    if (open == std::string_view::npos) break;
    size_t close = html.find('>', open);
    if (close == std::string_view::npos) break;
    std::string_view inside = html.substr(open + 1, close - open - 1);
    size_t name_end = 0;
    // The tag name ends at white space or '/', so "<input/ ...>" is recognised too.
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
    // Every other tag is copied with the text before it.
    out.append(html.substr(i, close + 1 - i));
    i = close + 1;
  }
  out.append(html.substr(std::min(i, html.size())));
  return out;
}

void HtmlLayout::SetSource(std::string_view html, int width) {
  // The engine document is made on first use. When the module is missing, the call returns and
  // leaves no document, and each later call meets the same cached null.
  if (!impl_->document) {
    html::CreateDocumentFn create = EngineEntry();
    if (create == nullptr) return;
    const html::Options options{impl_->options.default_face, impl_->options.default_font_px,
                                impl_->options.dpi};
    impl_->document.reset(create(&impl_->canvas, &options));
  }
  // Emptied just before the engine's SetSource, which creates the new document's fonts.
  impl_->canvas.Forget();  // the fonts of the document before
  impl_->document->SetSource(RewriteButtons(html), width);
}

void HtmlLayout::Layout(int width) {
  if (impl_->document) impl_->document->Layout(width);
}

// Lays out at the widest line when that is narrower. Example: a maximum of 200 with a widest line
// of 140 is laid out again at 140. An empty document, whose content width is 0, keeps the 200
// layout.
void HtmlLayout::ShrinkToWidth(int max_width) {
  Layout(max_width);
  if (!impl_->document) return;
  int used = impl_->document->content_width();
  if (used > 0 && used < std::max(max_width, 1)) Layout(used);
}

int HtmlLayout::width() const { return impl_->document ? impl_->document->width() : 0; }
int HtmlLayout::content_width() const {
  return impl_->document ? impl_->document->content_width() : 0;
}
int HtmlLayout::height() const { return impl_->document ? impl_->document->height() : 0; }

void HtmlLayout::Draw(gfx::DeviceContext& dc, int x, int y, const gfx::Rect& clip) const {
  if (!impl_->document) return;
  impl_->document->Draw(&dc, x, y, clip.left, clip.top, clip.width(), clip.height());
}

std::string HtmlLayout::Tap(int x, int y) {
  return impl_->document ? impl_->document->Tap(x, y) : std::string();
}

std::vector<HtmlLayout::Button> HtmlLayout::Buttons() const {
  std::vector<Button> out;
  if (!impl_->document) return out;
  for (html::Button& b : impl_->document->Buttons()) {
    // The button's rectangle is built from its left, top, right and bottom edges.
    out.push_back({std::move(b.name), gfx::Rect{b.left, b.top, b.right, b.bottom}});
  }
  return out;
}

HtmlView::HtmlView(Ui& ui)
    : Control(ui),
      layout_(HtmlLayout::Options{
          .default_face = "Tahoma", .default_font_px = ui.ScaleY(11), .dpi = ui.dpi().y}) {}
HtmlView::~HtmlView() = default;

void HtmlView::AddText(std::string_view piece) {
  // Once a source is complete, the next piece starts a new document.
  if (complete_) Clear();
  pending_.append(piece);
}

void HtmlView::EndOfSource() {
  complete_ = true;
  scroll_ = 0;
  // The source is laid out at the current client width, starting from the top.
  layout_.SetSource(pending_, ClientRect().width());
  Invalidate();
}

void HtmlView::Clear() {
  pending_.clear();
  complete_ = false;
  scroll_ = 0;
  // Laying out an empty source at width 1 also creates the engine document on first use.
  layout_.SetSource("", 1);
  Invalidate();
}

void HtmlView::ShrinkToWidth() {
  platform::Rect r = ClientRect();
  layout_.ShrinkToWidth(r.width());
  platform::Rect w = ScreenRect();
  // The window narrows by as much as the layout narrowed, keeping its frame. Example: a window 210
  // wide with a 200-pixel client and a 140-pixel layout becomes 150 wide. The window's height is
  // set to the content height.
  ws().SetWindowPos(hwnd(), platform::kNoWindow, 0, 0,
                    w.right - w.left - (r.width() - layout_.width()), layout_.height(),
                    platform::SWP_NOMOVE | platform::SWP_NOZORDER);
  Invalidate();
}

LResult HtmlView::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  // A resize lays the content out again only once the source is complete. The scroll is then
  // clamped to the new range.
  if (msg == platform::WM_SIZE && complete_) {
    layout_.Layout(ClientRect().width());
    scroll_ = std::min(scroll_, max_scroll());
  }
  return Control::WindowProc(msg, wparam, lparam);
}

int HtmlView::max_scroll() const {
  // Nothing scrolls until the source is complete.
  if (!complete_) return 0;
  return std::max(0, layout_.height() - ClientRect().height());
}

void HtmlView::ScrollTo(int position) {
  const int clamped = std::clamp(position, 0, max_scroll());
  // An unchanged position causes no repaint.
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Invalidate();
}

void HtmlView::Paint(gfx::DeviceContext& dc) {
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  if (!complete_) return;
  // The whole document is drawn shifted up by the scroll, clipped to the client rectangle.
  layout_.Draw(dc, 0, -scroll_, r);
  const int range = max_scroll();
  if (range > 0) {
    // Where the view is in the document: a thumb as tall as the share of it that shows.
    const int bar = ui().ScaleX(3);
    const int height = r.height();
    // The thumb's height is the client height times the shown share, at least ScaleY(8). Example:
    // a client 100 high over a document 400 high gives a thumb of 25, whose top is (100 - 25) *
    // scroll / 300.
    const int thumb = std::max(ui().ScaleY(8), height * height / layout_.height());
    const int top = (height - thumb) * scroll_ / range;
    // The track and the thumb are drawn at the right edge, over the content.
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
  // The content follows the pen: moving the pen up makes the scroll larger.
  ScrollTo(drag_start_scroll_ - (p.y - drag_start_y_));
}

void HtmlView::OnPenUp(platform::Point p) {
  if (dragged_) {
    // A drag ends at the release point and is never a tap.
    ScrollTo(drag_start_scroll_ - (p.y - drag_start_y_));
    dragged_ = false;
    return;
  }
  if (!complete_ || !pen_inside(p)) return;
  // Converts view coordinates into document coordinates by adding the scroll.
  std::string name = layout_.Tap(p.x, p.y + scroll_);
  if (name.empty()) return;
  if (on_link) on_link(name);
  // name outlives both calls, so the pointer in the notification is valid while the parent handles
  // it.
  HtmlLinkNotify notify{};
  notify.name = name.c_str();
  NotifyParent(kHtmlNotifyLink, &notify.header);
}

}  // namespace ui
