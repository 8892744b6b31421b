/*
 * Encodes and decodes shell request payloads as little-endian 32-bit words and length-prefixed
 * strings. Each Encode has a matching Decode that reads the same fields in the same order. A
 * Decode returns nullopt when any read ran short. Beside the codecs sit helpers that take the
 * visible text and the first "cmd:N" number out of a bubble's HTML, plus the lookup of the shell
 * window and the sending of one WM_COPYDATA request to it.
 */
#include "platform/linux/shell/shell_protocol.h"

#include <cctype>
#include <charconv>

namespace platform::linux_backend {
namespace {

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The byte count goes first as a word, then the bytes with no terminator, so "hi" takes 6 bytes.
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

// Reads fields off a payload; any read past the end leaves it failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t U32() {
    if (pos_ + 4 > bytes_.size()) {
      failed_ = true;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::string Text() {
    uint32_t n = U32();
    // pos_ never exceeds the size, because U32 and Text advance only after a complete read, so
    // this subtraction cannot go below zero; failure is sticky, so later reads never make ok()
    // true again.
    if (failed_ || n > bytes_.size() - pos_) {
      failed_ = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  bool ok() const { return !failed_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

void PutBubble(std::string& out, const BubbleNotification& b) {
  PutU32(out, b.id);
  PutU32(out, b.priority);
  PutU32(out, static_cast<uint32_t>(b.duration));
  PutU32(out, b.icon);
  PutU32(out, b.flags);
  PutU32(out, b.sink);
  PutText(out, b.class_id);
  PutText(out, b.title);
  PutText(out, b.html);
}

// Fields are read without checks in between; a short payload yields zeros and empty strings, which
// the caller discards after testing ok().
BubbleNotification ReadBubble(Reader& r) {
  BubbleNotification b;
  b.id = r.U32();
  b.priority = r.U32();
  b.duration = static_cast<int32_t>(r.U32());
  b.icon = r.U32();
  b.flags = r.U32();
  b.sink = r.U32();
  b.class_id = r.Text();
  b.title = r.Text();
  b.html = r.Text();
  return b;
}

void PutBox(std::string& out, const MessageBoxRequest& m) {
  PutU32(out, m.reply_window);
  PutU32(out, m.token);
  PutU32(out, m.type);
  PutText(out, m.caption);
  PutText(out, m.text);
}

MessageBoxRequest ReadBox(Reader& r) {
  MessageBoxRequest m;
  m.reply_window = r.U32();
  m.token = r.U32();
  m.type = r.U32();
  m.caption = r.Text();
  m.text = r.Text();
  return m;
}

}  // namespace

std::string EncodeBubble(const BubbleNotification& bubble) {
  std::string out;
  PutBubble(out, bubble);
  return out;
}

std::optional<BubbleNotification> DecodeBubble(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  BubbleNotification b = ReadBubble(r);
  if (!r.ok()) return std::nullopt;
  return b;
}

// The wire order is id, command, class id, not the struct's field order; DecodeBubbleRef reads
// that same order.
std::string EncodeBubbleRef(const BubbleRef& ref) {
  std::string out;
  PutU32(out, ref.id);
  PutU32(out, ref.command);
  PutText(out, ref.class_id);
  return out;
}

std::optional<BubbleRef> DecodeBubbleRef(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  BubbleRef ref;
  ref.id = r.U32();
  ref.command = r.U32();
  ref.class_id = r.Text();
  if (!r.ok()) return std::nullopt;
  return ref;
}

std::string EncodeMessageBox(const MessageBoxRequest& box) {
  std::string out;
  PutBox(out, box);
  return out;
}

std::optional<MessageBoxRequest> DecodeMessageBox(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  MessageBoxRequest m = ReadBox(r);
  if (!r.ok()) return std::nullopt;
  return m;
}

std::string EncodeShellState(const ShellState& state) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(state.bubbles.size()));
  for (const auto& b : state.bubbles) PutBubble(out, b);
  PutU32(out, static_cast<uint32_t>(state.boxes.size()));
  for (const auto& m : state.boxes) PutBox(out, m);
  return out;
}

std::optional<ShellState> DecodeShellState(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  ShellState state;
  uint32_t n = r.U32();
  // The loop also stops at the first failed read, so a count such as 4294967295 on a short payload
  // ends at once instead of spinning.
  for (uint32_t i = 0; i < n && r.ok(); ++i) state.bubbles.push_back(ReadBubble(r));
  n = r.U32();
  for (uint32_t i = 0; i < n && r.ok(); ++i) state.boxes.push_back(ReadBox(r));
  if (!r.ok()) return std::nullopt;
  return state;
}

std::string EncodeU32(uint32_t value) {
  std::string out;
  PutU32(out, value);
  return out;
}

std::optional<uint32_t> DecodeU32(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  uint32_t v = r.U32();
  if (!r.ok()) return std::nullopt;
  return v;
}

std::string EncodeBoxAnswer(const BoxAnswer& answer) {
  std::string out;
  PutU32(out, answer.token);
  PutU32(out, static_cast<uint32_t>(answer.answer));
  return out;
}

std::optional<BoxAnswer> DecodeBoxAnswer(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  BoxAnswer a;
  a.token = r.U32();
  // The answer travels as its two's-complement bits, so -1 round-trips through 0xFFFFFFFF.
  a.answer = static_cast<int32_t>(r.U32());
  if (!r.ok()) return std::nullopt;
  return a;
}

// Whitespace only marks a pending blank, which is written before the next visible character and
// never at the start or end. For example, with "<p>a &amp;  b</p>" the tag is dropped and "a" is
// written. The space marks a blank, "&amp;" adds " &", the two spaces mark one blank, and "b" adds
// " b", giving "a & b".
std::string HtmlText(std::string_view html) {
  std::string out;
  bool in_tag = false;
  bool blank = false;
  auto put = [&](char c) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      return;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  };
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (in_tag) {
      if (c == '>') {
        in_tag = false;
        blank = !out.empty();  // a tag separates words (<p>, <br>)
      }
      continue;
    }
    if (c == '<') {
      in_tag = true;
      continue;
    }
    // An entity not in the table, such as "&copy;", is kept literally from its '&' on; &nbsp; goes
    // through put as whitespace and so collapses with its neighbours.
    if (c == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
      bool done = false;
      for (auto [name, ch] : kEntities) {
        if (html.substr(i, name.size()) == name) {
          put(ch);
          // One less than the length because the loop's ++i steps past the entity's last
          // character.
          i += name.size() - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    put(c);
  }
  return out;
}

std::optional<uint32_t> HtmlCommand(std::string_view html) {
  // Only the first "cmd:" is examined: "cmd:7" yields 7, while "cmd:x" yields nullopt even if a
  // later "cmd:9" follows; a number too large for 32 bits also yields nullopt.
  size_t at = html.find("cmd:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = html.substr(at + 4);
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end == digits.data()) return std::nullopt;
  return value;
}

Hwnd FindShellWindow(WindowSystem& ws) {
  if (!ws.connected()) return kNoWindow;
  return ws.FindWindow(kShellServiceClass, "");
}

LResult SendShellRequest(WindowSystem& ws, ShellOp op, std::string_view payload) {
  Hwnd shell = FindShellWindow(ws);
  if (shell == kNoWindow) return 0;
  CopyDataStruct data;
  data.dwData = static_cast<uint64_t>(op);
  // lpData points into payload, so payload must stay alive for the whole send; the window's result
  // is returned unchanged.
  data.cbData = static_cast<uint32_t>(payload.size());
  data.lpData = payload.data();
  return ws.SendMessage(shell, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data));
}

}  // namespace platform::linux_backend
