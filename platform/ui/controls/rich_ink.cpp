/*
 * Shows a line of text whose links are written as <scheme:target{shown text}> and reports taps on
 * them. ParseRichInkMarkup splits markup into plain and link segments, and RichInkToHtml writes
 * the links as hrefs "0", "1" and so on, in order. Before each use of the layout, Sync rebuilds
 * the HTML from the segments and from the window's title, font, colour and enabled state, and lays
 * it out again only when the HTML or the width changed. A press and a release on the same link
 * notify the parent. Unless the parent answers nonzero, a \windows\cmdmsg target then posts the
 * message it names to the window it names.
 */
#include "platform/ui/controls/rich_ink.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/text.h"
#include "platform/gfx/font.h"
#include "platform/ui/ui.h"

namespace ui {
namespace {

// Only space and tab count, not line breaks.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void AppendPlain(std::vector<RichInkSegment>& out, std::string_view text) {
  if (text.empty()) return;
  // Plain text joins a plain segment before it, so no two plain segments are ever adjacent. Each
  // link keeps a segment of its own.
  if (!out.empty() && !out.back().is_link()) {
    out.back().text.append(text);
  } else {
    out.push_back({std::string(text), {}});
  }
}

// The longest target or shown text of a link; markup with a longer one is plain text (and a
// line of many unclosed '<' is read in linear time).
constexpr size_t kMaxLinkPart = 1024;

// A whole link at `at` (which holds '<'): its piece and the index after its '>'.
std::optional<std::pair<RichInkSegment, size_t>> ParseLink(std::string_view s, size_t at) {
  size_t i = at + 1;
  const size_t scheme_start = i;
  // The scheme is up to 32 letters and must be followed by ':'.
  while (i < s.size() && i - scheme_start < 32 && std::isalpha(static_cast<unsigned char>(s[i]))) {
    ++i;
  }
  if (i == scheme_start || i >= s.size() || s[i] != ':') return std::nullopt;
  // The target keeps its scheme and colon, as in "file:".
  std::string target(s.substr(scheme_start, i - scheme_start + 1));  // "file:"
  const size_t scheme_length = target.size();
  ++i;
  // s cut after `from` + the longest part and its closing character.
  auto window = [&](size_t from) {
    // The search is limited to the longest part plus one character. Example: from 5, only the
    // first 1030 characters are searched.
    return s.substr(0, std::min(s.size(), from + kMaxLinkPart + 1));
  };
  // A quoted target may hold any character but '"', and the closing quote must be followed at once
  // by '{'.
  if (i < s.size() && s[i] == '"') {
    size_t end = window(i + 1).find('"', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    target.append(s.substr(i + 1, end - i - 1));
    i = end + 1;
    if (i >= s.size() || s[i] != '{') return std::nullopt;
  } else {
    // An unquoted target stops at the first of {<>}, '}' or a newline, and only '{' continues the
    // link.
    size_t end = window(i).find_first_of("{<>}\n", i);
    if (end == std::string_view::npos || s[end] != '{') return std::nullopt;
    target.append(s.substr(i, end - i));
    i = end;
  }
  if (target.size() == scheme_length) return std::nullopt;
  // The shown text ends at '}', which must be followed at once by '>'. A newline before it rejects
  // the link.
  size_t close = window(i + 1).find_first_of("}\n", i + 1);
  if (close == std::string_view::npos || s[close] != '}' || close + 1 >= s.size() ||
      s[close + 1] != '>') {
    return std::nullopt;
  }
  std::string_view text = s.substr(i + 1, close - i - 1);
  if (text.empty()) return std::nullopt;
  return std::make_pair(RichInkSegment{std::string(text), std::move(target)}, close + 2);
}

void AppendEscaped(std::string& out, std::string_view s) {
  std::string without_returns;
  for (char c : s) {
    // Carriage returns go, so CR LF breaks become single line breaks under the pre-wrap body.
    if (c != '\r') without_returns += c;
  }
  out += HtmlEscape(without_returns);
}

// A decimal number, signed; false when there is none or it does not fit 32 bits.
bool ReadNumber(std::string_view& s, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  // Either sign is accepted; '+' reads as positive.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t digits = i;
  int64_t v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    // The loop stops as soon as the magnitude passes 0xFFFFFFFF, so a long run of digits cannot
    // overflow. Both the signed and the unsigned 32-bit ranges fit below that bound.
    if (v > 0xFFFFFFFFll) return false;
    ++i;
  }
  // A sign without digits fails, and s stays as it was.
  if (i == digits) return false;
  *value = negative ? -v : v;
  s.remove_prefix(i);
  return true;
}

std::string ColourCss(gfx::ColorRef c) {
  // Eight bytes hold "#rrggbb" and its terminating NUL.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", gfx::RedOf(c), gfx::GreenOf(c), gfx::BlueOf(c));
  return buf;
}

}  // namespace

std::vector<RichInkSegment> ParseRichInkMarkup(std::string_view markup) {
  std::vector<RichInkSegment> out;
  size_t i = 0;
  while (i < markup.size()) {
    size_t open = markup.find('<', i);
    if (open == std::string_view::npos) break;
    AppendPlain(out, markup.substr(i, open - i));
    // A '<' that starts no whole link stays as a literal '<', and the search resumes after it.
    // Example: "a<b" is one plain segment.
    if (auto link = ParseLink(markup, open)) {
      out.push_back(std::move(link->first));
      i = link->second;
    } else {
      AppendPlain(out, "<");
      i = open + 1;
    }
  }
  if (i < markup.size()) AppendPlain(out, markup.substr(i));
  return out;
}

std::string RichInkToHtml(const std::vector<RichInkSegment>& segments) {
  std::string out;
  int link = 0;
  for (const RichInkSegment& s : segments) {
    if (s.is_link()) {
      // The href is the link's ordinal, not its target, so LinkAt can map a tap back to its
      // segment. Targets never appear in the HTML.
      out += "<a href=\"" + std::to_string(link++) + "\">";
      AppendEscaped(out, s.text);
      out += "</a>";
    } else {
      AppendEscaped(out, s.text);
    }
  }
  return out;
}

// Accepts an optional "file:", the command path in any case and an optional ".exe", then a window
// and a message as decimal numbers. Example: "file:\windows\cmdmsg.exe 4660 1024" gives window
// 4660 and message 1024.
std::optional<CmdMsgTarget> ParseCmdMsgTarget(std::string_view target) {
  constexpr std::string_view kScheme = "file:";
  constexpr std::string_view kCommand = "\\windows\\cmdmsg";
  if (target.size() >= kScheme.size() &&
      platform::EqualsIgnoreCase(target.substr(0, kScheme.size()), kScheme)) {
    target.remove_prefix(kScheme.size());
  }
  if (target.size() < kCommand.size() ||
      !platform::EqualsIgnoreCase(target.substr(0, kCommand.size()), kCommand)) {
    return std::nullopt;
  }
  target.remove_prefix(kCommand.size());
  if (target.size() >= 4 && platform::EqualsIgnoreCase(target.substr(0, 4), ".exe")) {
    target.remove_prefix(4);
  }
  int64_t values[2];
  for (int64_t& v : values) {
    // Each number must follow at least one space or tab.
    if (target.empty() || !IsSpace(target.front())) return std::nullopt;
    while (!target.empty() && IsSpace(target.front())) target.remove_prefix(1);
    // The window may be in the signed or the unsigned 32-bit range. For example, -1 becomes
    // 0xFFFFFFFF through the cast below.
    if (!ReadNumber(target, &v) || v < INT32_MIN) return std::nullopt;
  }
  while (!target.empty() && IsSpace(target.front())) target.remove_prefix(1);
  // Nothing may follow the two numbers, and the message must not be negative.
  if (!target.empty() || values[1] < 0) return std::nullopt;
  return CmdMsgTarget{static_cast<platform::Hwnd>(static_cast<uint32_t>(values[0])),
                      static_cast<uint32_t>(values[1])};
}

RichInk::RichInk(Ui& ui)
    : Control(ui),
      layout_(HtmlLayout::Options{
          .default_face = "Tahoma", .default_font_px = ui.ScaleY(11), .dpi = ui.dpi().y}) {}
RichInk::~RichInk() = default;

void RichInk::Load(std::vector<RichInkSegment> segments) {
  // The shown text is remembered as the expected title, so that Sync can tell when someone else
  // changed the title. Any pressed link is forgotten.
  segments_ = std::move(segments);
  std::string plain;
  for (const RichInkSegment& s : segments_) plain += s.text;
  shown_title_ = plain;
  pressed_link_ = -1;
  if (hwnd() != 0) {
    // The title carries the shown text, so automation and the accessibility of the page read it.
    ws().SetWindowText(hwnd(), plain);
    Invalidate();
  }
}

void RichInk::SetLinkText(std::string_view markup) { Load(ParseRichInkMarkup(markup)); }

void RichInk::SetPlainText(std::string_view text) {
  std::vector<RichInkSegment> segments;
  AppendPlain(segments, text);
  Load(std::move(segments));
}

const std::vector<RichInkSegment>& RichInk::segments() {
  // Sync first, so that a title changed from outside replaces the segments before they are
  // returned.
  Sync();
  return segments_;
}

void RichInk::Sync() {
  if (hwnd() == 0) return;
  std::string title = ws().GetWindowText(hwnd());
  // A title differing from the one Load set replaces the content with that title as plain text.
  if (title != shown_title_) SetPlainText(title);
  const gfx::Font* f = font() ? font().get() : nullptr;
  std::string face = f ? f->logfont().face : "Tahoma";
  // These characters could end the CSS string or the style attribute, so they are removed from the
  // face.
  std::erase_if(face, [](char c) { return c == '\'' || c == '"' || c == ';' || c == '<'; });
  int px = ui().ScaleY(11);
  int weight = 400;
  if (f) {
    // A negative logfont height is the em size. Otherwise the em size is the cell height less the
    // internal leading.
    px = f->logfont().height < 0 ? -f->logfont().height
                                 : f->metrics().height - f->metrics().internal_leading;
    weight = f->logfont().weight;
  }
  std::string html = "<html>";
  // A disabled control shows its links in the grey text colour.
  if (!enabled())
    html += "<head><style>a { color: " + ColourCss(colors::kGrayText) + "; }</style></head>";
  // pre-wrap keeps spaces and line breaks while still wrapping. A weight of 600 or more is bold
  // (700); anything else is normal (400).
  html += "<body style=\"white-space: pre-wrap; font-family: '" + face +
          "'; font-size: " + std::to_string(std::max(px, 1)) +
          "px; font-weight: " + std::to_string(weight >= 600 ? 700 : 400) +
          "; color: " + ColourCss(TextColour()) + "\">";
  html += RichInkToHtml(segments_) + "</body></html>";
  int width = ClientRect().width();
  // A new source is parsed only when the HTML changed. A change of width alone only lays the
  // content out again.
  if (html != laid_out_html_) {
    layout_.SetSource(html, width);
    laid_out_html_ = std::move(html);
    laid_out_width_ = width;
  } else if (width != laid_out_width_) {
    layout_.Layout(width);
    laid_out_width_ = width;
  }
}

LResult RichInk::WindowProc(uint32_t msg, WParam wparam, LParam lparam) {
  switch (msg) {
    case kRichInkSetLinkText: {
      const char* text = reinterpret_cast<const char*>(lparam);
      if (text == nullptr) return 0;
      // wparam bounds the length and is capped at 1 MiB. strnlen stops earlier at a NUL.
      size_t length = static_cast<size_t>(std::min<WParam>(wparam, 1u << 20));
      SetLinkText(std::string_view(text, strnlen(text, length)));
      return 1;
    }
    case kRichInkSetViewSettings: {
      const auto* block = reinterpret_cast<const uint32_t*>(lparam);
      if (block == nullptr) return 0;
      // Copies exactly sizeof(view_settings_) bytes from the sender's block.
      std::memcpy(view_settings_.data(), block, sizeof(view_settings_));
      Invalidate();
      return 1;
    }
    case platform::WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lparam);
      // A null text clears the control. The message is not passed on to Control.
      SetPlainText(text ? text : "");
      return 1;
    }
    default:
      return Control::WindowProc(msg, wparam, lparam);
  }
}

void RichInk::Paint(gfx::DeviceContext& dc) {
  // Sync comes first, and the layout is drawn at the origin, without scrolling.
  Sync();
  gfx::Rect r = ToGfx(ClientRect());
  dc.FillRect(r, colors::kWindow);
  layout_.Draw(dc, 0, 0, r);
}

int RichInk::LinkAt(platform::Point p) {
  if (!pen_inside(p)) return -1;
  Sync();
  std::string href = layout_.Tap(p.x, p.y);
  if (href.empty()) return -1;
  // The href is the link's ordinal. An index outside the segments' link count gives -1.
  int index = std::atoi(href.c_str());
  int links = 0;
  for (const RichInkSegment& s : segments_) links += s.is_link() ? 1 : 0;
  return index >= 0 && index < links ? index : -1;
}

// Remembers the link under the press, or -1.
void RichInk::OnPenDown(platform::Point p) { pressed_link_ = LinkAt(p); }

void RichInk::OnPenUp(platform::Point p) {
  int link = pressed_link_;
  pressed_link_ = -1;
  // Only a release over the same link as the press counts.
  if (link < 0 || LinkAt(p) != link) return;
  const RichInkSegment* segment = nullptr;
  for (const RichInkSegment& s : segments_) {
    // Counts the links down to the one with that ordinal.
    if (s.is_link() && link-- == 0) segment = &s;
  }
  if (segment == nullptr) return;
  // Copies: the parent may load another line, or destroy this control, while it is told.
  std::string target = segment->target, text = segment->text;
  // The window system is taken before the parent is notified, so that nothing of this control is
  // used afterwards.
  platform::WindowSystem& system = ws();
  RichInkLinkNotify notify{};
  notify.target = target.c_str();
  notify.text = text.c_str();
  // A nonzero answer means the parent handled the link itself.
  if (NotifyParent(kRichInkNotifyLink, &notify.header) != 0) return;
  if (auto command = ParseCmdMsgTarget(target)) {
    // Posted, not sent, so this call returns before the message is handled.
    system.PostMessage(command->hwnd, command->msg, 0, 0);
  }
}

std::optional<platform::Point> RichInk::FirstLinkPoint() {
  Sync();
  platform::Rect r = ClientRect();
  // Scans rows ScaleY(3) pixels apart, starting half a step down and stopping at the end of the
  // content or the client, and tries each x for the first link.
  int step = std::max(1, ui().ScaleY(3));
  for (int y = step / 2; y < std::min(r.height(), layout_.height()); y += step) {
    for (int x = 0; x < r.width(); ++x) {
      if (LinkAt({x, y}) == 0) return platform::Point{x, y};
    }
  }
  return std::nullopt;
}

platform::Status RichInk::Automate(std::string_view verb, std::string_view arg) {
  // Any other verb, or a disabled or hidden control, goes to Control.
  if (verb != "tap" || !enabled() || !visible()) return Control::Automate(verb, arg);
  std::optional<platform::Point> at = FirstLinkPoint();
  if (!at) return Control::Automate(verb, arg);
  LParam l = platform::MakeLParam(at->x, at->y);
  Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, l);
  // The release is sent only while the window still exists after the press.
  if (hwnd() != 0) Send(platform::WM_LBUTTONUP, 0, l);
  return platform::Status::Ok();
}

void RichInk::AutomationState(std::vector<std::string>& words) const {
  for (const RichInkSegment& s : segments_) {
    // One word per link, with its shown text.
    if (s.is_link()) words.push_back("link=" + s.text);
  }
}

}  // namespace ui
