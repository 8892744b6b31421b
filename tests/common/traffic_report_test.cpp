/*
 * Checks the fixed 1048-byte little-endian layout that EncodeTrafficReport writes and
 * DecodeTrafficReport reads. Five 32-bit fields fill bytes 0 to 19, a UTF-16 name field starts at
 * byte 20 and a second one at 530, each 255 units long, and two 32-bit fields sit at 1040 and
 * 1044. Names are UTF-8 in TrafficReport and UTF-16 in the block. The encoder writes at most 254
 * units plus a terminator, while the decoder also accepts a completely filled field.
 */
#include "common/traffic_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {
namespace {

uint32_t Le32(const std::array<unsigned char, kTrafficReportSize>& b, size_t at) {
  // The top byte is widened to uint32_t first because an int-promoted byte shifted by 24 could
  // overflow a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Unit(const std::array<unsigned char, kTrafficReportSize>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TrafficReport Sample() {
  TrafficReport r;
  r.direction = 1;
  r.adapter_announcement = 1;
  r.program = 0x1234;
  r.bytes = 0xA0B0C0D0;
  r.reserved = 5;
  r.name = "GPRS Verbindung é";
  r.second_name = "Zweit \xF0\x9F\x93\xB6";  // ends in a character outside the BMP
  r.second_program = 0x5678;
  r.second_bytes = 4096;
  return r;
}

TEST(TrafficReportTest, LayoutOfThe1048Bytes) {
  auto b = EncodeTrafficReport(Sample());
  EXPECT_EQ(Le32(b, 0), 1u);
  EXPECT_EQ(Le32(b, 4), 1u);
  EXPECT_EQ(Le32(b, 8), 0x1234u);
  EXPECT_EQ(Le32(b, 12), 0xA0B0C0D0u);
  EXPECT_EQ(Le32(b, 16), 5u);
  EXPECT_EQ(Unit(b, 20), u'G');
  // "é" is the 17th character, so it sits at unit index 16, followed by the terminator.
  EXPECT_EQ(Unit(b, 20 + 2 * 16), u'é');
  EXPECT_EQ(Unit(b, 20 + 2 * 17), 0);  // terminator
  EXPECT_EQ(Unit(b, 530), u'Z');
  // "Zweit " is six units, so the four-byte character becomes the two surrogate units at indexes 6
  // and 7.
  EXPECT_EQ(Unit(b, 530 + 2 * 6), 0xD83D);  // surrogate pair
  EXPECT_EQ(Unit(b, 530 + 2 * 7), 0xDCF6);
  EXPECT_EQ(Unit(b, 530 + 2 * 8), 0);
  EXPECT_EQ(Le32(b, 1040), 0x5678u);
  EXPECT_EQ(Le32(b, 1044), 4096u);

  auto decoded = DecodeTrafficReport(b);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, Sample());
  EXPECT_TRUE(decoded->sent());
  EXPECT_TRUE(decoded->announces_adapter());
}

TEST(TrafficReportTest, OnlyDirectionOneIsSent) {
  TrafficReport r;
  for (uint32_t d : {0u, 2u, 0xFFFFFFFFu}) {
    r.direction = d;
    EXPECT_FALSE(r.sent()) << d;
  }
}

TEST(TrafficReportTest, ShortBlocksAreRejected) {
  auto b = EncodeTrafficReport(Sample());
  // Any block shorter than 1048 bytes is rejected; a longer one decodes from its first 1048 bytes,
  // ignoring the rest.
  for (size_t size : {size_t{0}, size_t{20}, size_t{1047}}) {
    EXPECT_EQ(DecodeTrafficReport(std::span(b).first(size)).code(),
              platform::ErrorCode::kInvalidArgument)
        << size;
  }
  std::vector<unsigned char> longer(b.begin(), b.end());
  longer.resize(2000, 0xEE);
  auto r = DecodeTrafficReport(longer);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Sample());
}

// A driver that fills a name field completely: the name is the whole field and does not run
// into the next field.
TEST(TrafficReportTest, NameWithoutTerminatorIsTheWholeField) {
  auto b = EncodeTrafficReport(Sample());
  for (size_t i = 0; i < kReportNameUnits; ++i) {
    b[20 + 2 * i] = 'A';
    b[20 + 2 * i + 1] = 0;
  }
  for (size_t i = 0; i < kReportNameUnits; ++i) {
    b[530 + 2 * i] = 'B';
    b[530 + 2 * i + 1] = 0;
  }
  auto r = DecodeTrafficReport(b);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, std::string(255, 'A'));
  EXPECT_EQ(r->second_name, std::string(255, 'B'));
  // The second name's fill stops at byte 1040, so the field after it is untouched.
  EXPECT_EQ(r->second_program, 0x5678u);
}

TEST(TrafficReportTest, LongNamesAreCutAt254UnitsNeverInsideAPair) {
  TrafficReport r;
  r.name = std::string(300, 'x');
  r.second_name = std::string(253, 'y') + "\xF0\x9F\x93\xB6";  // pair at units 253 and 254
  auto b = EncodeTrafficReport(r);
  EXPECT_EQ(Unit(b, 20 + 2 * 253), u'x');
  EXPECT_EQ(Unit(b, 20 + 2 * 254), 0);
  auto decoded = DecodeTrafficReport(b);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->name, std::string(254, 'x'));
  // The pair would need units 253 and 254, but unit 254 is kept for the terminator, so the whole
  // character is dropped rather than half of it.
  EXPECT_EQ(decoded->second_name, std::string(253, 'y'));
}

TEST(TrafficReportTest, LoneSurrogateDecodesAsReplacementCharacter) {
  auto b = EncodeTrafficReport(TrafficReport{});
  b[20] = 0x00;
  b[21] = 0xD8;  // a high surrogate followed by the terminator
  auto r = DecodeTrafficReport(b);
  ASSERT_TRUE(r.ok());
  // The unpaired high surrogate decodes as U+FFFD, written here in UTF-8.
  EXPECT_EQ(r->name, "\xEF\xBF\xBD");
  EXPECT_EQ(r->second_name, "");
}

}  // namespace
}  // namespace common
