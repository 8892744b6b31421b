// The shell's wire format between programs and devicehost: records survive the trip, cut or
// damaged payloads are refused, and the box shows a bubble's text and finds its button.
#include "platform/linux/shell/shell_protocol.h"

#include <gtest/gtest.h>

namespace platform::linux_backend {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ShellProtocolTest, RecordsRoundTripAndCutPayloadsAreRefused) {
  BubbleNotification b{20002, "{class}", SHNP_INFORM, -1, 106, 0, 0x10010, "Traffic warning",
                       "<p>Today's traffic exceeds 1KB.</p>"};
  std::string bubble = EncodeBubble(b);
  EXPECT_EQ(DecodeBubble(Bytes(bubble)), b);
  ShellState state{{b, b}, {{7, 1, MB_YESNO, "Caption", "Text?"}}};
  std::string all = EncodeShellState(state);
  EXPECT_EQ(DecodeShellState(Bytes(all)), state);
  for (size_t cut : {size_t{0}, size_t{3}, bubble.size() - 1}) {
    EXPECT_FALSE(DecodeBubble(Bytes(bubble.substr(0, cut)))) << cut;
  }
  EXPECT_FALSE(DecodeShellState(Bytes(all.substr(0, all.size() - 2))));
  // A length that claims more than there is.
  std::string lying = EncodeU32(1) + std::string(24, '\0') + EncodeU32(0xFFFFFFF0u);
  EXPECT_FALSE(DecodeShellState(Bytes(lying)));
}

TEST(ShellProtocolTest, HtmlTextAndButtonCommand) {
  std::string html =
      "<html><body><p>Today's traffic exceeds 1&nbsp;MB &amp; more.</p><p align=right><input "
      "type=button name='cmd:10' value='Ok'></body></html>";
  EXPECT_EQ(HtmlText(html), "Today's traffic exceeds 1 MB & more.");
  EXPECT_EQ(HtmlCommand(html), 10u);
  EXPECT_EQ(HtmlCommand("<p>no button</p>"), std::nullopt);
  EXPECT_EQ(HtmlCommand("name='cmd:'"), std::nullopt);
}

}  // namespace
}  // namespace platform::linux_backend
