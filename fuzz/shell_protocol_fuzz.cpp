// The shell's requests and answers as devicehost and its clients receive them from any program:
// every decoder refuses a short payload, never reads past it, and what it accepts encodes back
// to the bytes it read; the bubble HTML helpers take any text.
#include <cctype>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/linux/shell/shell_protocol.h"

namespace {

using namespace platform::linux_backend;

// Decoded payloads encode back to the bytes they were read from (trailing bytes are ignored).
template <typename T, typename Decode, typename Encode>
void RoundTrip(std::span<const uint8_t> bytes, Decode decode, Encode encode) {
  std::optional<T> decoded = decode(bytes);
  if (!decoded) return;
  const std::string again = encode(*decoded);
  FUZZ_CHECK(again.size() <= bytes.size());
  FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(bytes.data()), again.size()) == again);
  const auto* begin = reinterpret_cast<const uint8_t*>(again.data());
  std::optional<T> twice = decode(std::span<const uint8_t>(begin, again.size()));
  FUZZ_CHECK(twice && encode(*twice) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  RoundTrip<platform::BubbleNotification>(bytes, DecodeBubble, EncodeBubble);
  RoundTrip<BubbleRef>(bytes, DecodeBubbleRef, EncodeBubbleRef);
  RoundTrip<MessageBoxRequest>(bytes, DecodeMessageBox, EncodeMessageBox);
  RoundTrip<ShellState>(bytes, DecodeShellState, EncodeShellState);
  RoundTrip<uint32_t>(bytes, DecodeU32, EncodeU32);
  RoundTrip<BoxAnswer>(bytes, DecodeBoxAnswer, EncodeBoxAnswer);

  // What the shell's box shows of a bubble: words with single blanks between them.
  std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::string text = HtmlText(html);
  FUZZ_CHECK(text.size() <= size);
  FUZZ_CHECK(text.empty() || !std::isspace(static_cast<unsigned char>(text.front())));
  FUZZ_CHECK(text.find("  ") == std::string::npos);
  if (auto command = HtmlCommand(html)) FUZZ_CHECK(html.find("cmd:") != std::string_view::npos);
  return 0;
}
