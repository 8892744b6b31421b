#include "platform/core/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <unordered_map>

namespace platform {
namespace {

TEST(TextTest, Utf16RoundTripsAndCountsUnits) {
  const std::string s = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80";  // "Grüße 😀"
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf16Length(s), 8u);  // the emoji is a surrogate pair
  std::string le = Utf8ToUtf16LeBytes("Ab");
  EXPECT_EQ(le, std::string("A\0b\0", 4));
  EXPECT_EQ(Utf16LeBytesToUtf8(le + "x"), "Ab");  // odd trailing byte ignored
}

TEST(TextTest, InvalidSequencesBecomeReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800)), "x\xEF\xBF\xBD");
}

TEST(TextTest, SimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"GPRS", "gprs", true},
      {"GPRS", "gprs ", false},
      {"", "", true},
      {"abc", "ab", false},
      {"Stra\xC3\x9F" "e", "STRA\xE1\xBA\x9E" "E", true},  // ß and capital ẞ fold alike
      {"Stra\xC3\x9F" "e", "STRASSE", false},              // simple folding: ß is not "ss"
      {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x83", true},  // Σος vs σοσ
      {"\xE2\x84\xAA" "elvin", "kelvin", true},            // KELVIN SIGN folds to ASCII k
      {"\\Program Files\\X.exe", "\\PROGRAM FILES\\x.EXE", true},
      {"a\xFF", "a\xFE", false},                           // invalid bytes differ
  };
  CaseInsensitiveHash hash;
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    if (c.equal) {
      EXPECT_EQ(hash(c.a), hash(c.b)) << c.a;
      EXPECT_EQ(FoldCase(c.a), FoldCase(c.b)) << c.a;
    }
  }
  EXPECT_EQ(FoldCase("MiXeD \xC3\x84"), "mixed \xC3\xA4");
}

// The built-in folding table against ICU's, code point by code point over all of Unicode.
TEST(TextTest, FoldingAgreesWithIcuForEveryCodePoint) {
  auto utf8 = [](UChar32 c) {
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    return std::string(buf, static_cast<size_t>(n));
  };
  int wrong = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are not characters of UTF-8
    std::string want = utf8(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    if (FoldCase(utf8(c)) != want && ++wrong <= 5) ADD_FAILURE() << "U+" << std::hex << c;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TextTest, CaseInsensitiveMapKeepsOneEntryPerName) {
  std::unordered_map<std::string, int, CaseInsensitiveHash, CaseInsensitiveEqual> m;
  m["Internet"] = 1;
  m["INTERNET"] += 1;
  m["internet2"] = 5;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.find(std::string_view("iNtErNeT"))->second, 2);
}

}  // namespace
}  // namespace platform
