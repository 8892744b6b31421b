/*
 * Exercises LocalizationTable, which reads "key|value" lines from UTF-16LE bytes with a byte-order
 * mark or from 8-bit bytes, under one of two rule sets. kService and kApplication differ on
 * duplicate keys, lines without a separator, the "^" context separator and how 8-bit bytes are
 * decoded. LoadBytes parses bytes with an optional AnsiDecoder, Load reads a path, and both leave
 * the table empty when they fail. TranslateText falls back to its input, while TranslateFormat
 * accepts a translation only when SameConversions finds the same printf conversions in both texts.
 */
#include "common/localization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "tests/common/texts_fake_locale.h"

namespace common {
namespace {

using Rules = LocalizationRules;

// UTF-16LE bytes with the byte-order mark, from ASCII-only text.
std::string Utf16File(std::string_view ascii) {
  // "\xFF\xFE" is the little-endian byte-order mark; each ASCII character then takes a zero high
  // byte.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The load status is checked here so a failed load is reported in the calling test; the table is
// returned by value.
LocalizationTable Loaded(Rules rules, std::string_view bytes) {
  LocalizationTable table(rules);
  EXPECT_TRUE(table.LoadBytes(bytes).ok());
  return table;
}

TEST(LocalizationTest, Utf16FileTranslatesInBothReaders) {
  const std::string file = Utf16File("Connect|Verbinden\r\nDisconnect|Trennen\r\n");
  // Both rule sets must read the same UTF-16 file alike for plain entries.
  for (Rules rules : {Rules::kService, Rules::kApplication}) {
    LocalizationTable t = Loaded(rules, file);
    EXPECT_EQ(t.TranslateText("Connect"), "Verbinden");
    EXPECT_EQ(t.TranslateText("Disconnect"), "Trennen");
    EXPECT_EQ(t.TranslateText("connect"), "connect");  // keys are case-sensitive
    EXPECT_EQ(t.TranslateText(""), "");
  }
}

TEST(LocalizationTest, DuplicatesEmptyValuesAndExtraBars) {
  const std::string file =
      "Day|Tag\r\nDay|Tag2\r\nSpeed: %dKbit/sec|\r\nA|B|ignored\r\nno separator\r\n|lonely\r\n";
  // The service stores only Day and A: lines with an empty value, an empty key or no separator are
  // dropped, so size() is 2.
  LocalizationTable service = Loaded(Rules::kService, file);
  EXPECT_EQ(service.TranslateText("Day"), "Tag2");  // the last one wins
  EXPECT_EQ(service.TranslateText("Speed: %dKbit/sec"), "Speed: %dKbit/sec");
  EXPECT_EQ(service.TranslateText("A"), "B");
  // A third field after a second "|" is neither a key nor part of the value.
  EXPECT_EQ(service.Find("ignored"), nullptr);
  EXPECT_EQ(service.Find("no separator"), nullptr);
  EXPECT_EQ(service.size(), 2u);

  LocalizationTable app = Loaded(Rules::kApplication, file);
  EXPECT_EQ(app.TranslateText("Day"), "Tag");  // the first one wins
  EXPECT_EQ(app.TranslateText("Speed: %dKbit/sec"), "Speed: %dKbit/sec");
  EXPECT_EQ(app.TranslateText("A"), "B");
  // A line without a separator is an entry that translates nothing.
  ASSERT_NE(app.Find("no separator"), nullptr);
  EXPECT_EQ(app.TranslateText("no separator"), "no separator");
}

TEST(LocalizationTest, EscapesAndTheContextSeparator) {
  // The escapes are \n, \r, \| and \\; an unknown one such as \q keeps just the letter after the
  // backslash.
  const std::string file =
      "Line\\none|Zeile\\nEins\\r!\r\nA\\|B|C\\|D\r\nBack\\\\slash|Rueck\\q\r\n"
      "Month^Mar|Monat^Maerz\r\n";
  LocalizationTable service = Loaded(Rules::kService, file);
  EXPECT_EQ(service.TranslateText("Line\none"), "Zeile\nEins\r!");
  EXPECT_EQ(service.TranslateText("A|B"), "C|D");
  EXPECT_EQ(service.TranslateText("Back\\slash"), "Rueckq");
  // The service reads "^" as the control character 0x07 in both key and value.
  EXPECT_EQ(service.TranslateText("Month\x07Mar"), "Monat\x07Maerz");
  // Without a translation the service shows the part after the context separator.
  EXPECT_EQ(service.TranslateText("Year\x07"
                                  "2024"),
            "2024");

  LocalizationTable app = Loaded(Rules::kApplication, file);
  EXPECT_EQ(app.TranslateText("Month^Mar"), "Monat^Maerz");  // "^" stays as it is
  EXPECT_EQ(app.TranslateText("Year\x07"
                              "2024"),
            "Year\x07"
            "2024");
}

TEST(LocalizationTest, LineEndsOfAnyKind) {
  // LF only, CR only with no final line end, and CRLF with empty lines between entries.
  const char* const kFiles[] = {
      "a|1\nb|2\nnone\nc|3\n",
      "a|1\rb|2\rnone\rc|3",
      "\r\n\r\na|1\r\n\r\n\nb|2\r\nnone\r\n\r\nc|3\r\n",
  };
  for (const char* file : kFiles) {
    for (Rules rules : {Rules::kService, Rules::kApplication}) {
      SCOPED_TRACE(::testing::Message()
                   << file << (rules == Rules::kService ? " service" : " app"));
      LocalizationTable t = Loaded(rules, file);
      EXPECT_EQ(t.TranslateText("a"), "1");
      EXPECT_EQ(t.TranslateText("b"), "2");
      // The line without a separator takes nothing from the line after it.
      EXPECT_EQ(t.TranslateText("none"), "none");
      EXPECT_EQ(t.TranslateText("c"), "3");
    }
  }
}

TEST(LocalizationTest, EightBitFilesUseTheCodePageInTheServiceAndLatin1Elsewhere) {
  const std::string file = "caf\xE9|Caf\xE9\r\n";
  // A code page that maps E9 to CYRILLIC SMALL LETTER SHCHA, as 1251 does.
  AnsiDecoder cp1251 = [](std::string_view bytes) -> std::optional<std::string> {
    std::string out;
    // The fake decoder turns each E9 byte into the two UTF-8 bytes of that letter and copies other
    // bytes unchanged.
    for (char c : bytes) out += (c == '\xE9') ? std::string("\xD1\x89") : std::string(1, c);
    return out;
  };
  LocalizationTable service(Rules::kService);
  ASSERT_TRUE(service.LoadBytes(file, cp1251).ok());
  EXPECT_EQ(service.TranslateText("caf\xD1\x89"), "Caf\xD1\x89");

  LocalizationTable app(Rules::kApplication);
  ASSERT_TRUE(app.LoadBytes(file, cp1251).ok());  // the decoder is not the application's
  // The application reads E9 as Latin-1, giving UTF-8 C3 A9, whatever decoder is passed.
  EXPECT_EQ(app.TranslateText("caf\xC3\xA9"), "Caf\xC3\xA9");

  testing::NumberLocale latin;
  LocalizationTable through_locale(Rules::kService);
  // The decoder taken from NumberLocale also decodes as Latin-1, so the service gets the same
  // result as the application.
  ASSERT_TRUE(through_locale.LoadBytes(file, LocaleAnsiDecoder(latin)).ok());
  EXPECT_EQ(through_locale.TranslateText("caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(LocalizationTest, BrokenInputGivesAnEmptyOrPartialTable) {
  AnsiDecoder refuses = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  LocalizationTable service(Rules::kService);
  service.Add("x", "y");
  // A failed decode empties the table, including the entry added before the load.
  EXPECT_FALSE(service.LoadBytes("a|b\r\n", refuses).ok());  // not valid in the code page
  EXPECT_EQ(service.size(), 0u);

  for (Rules rules : {Rules::kService, Rules::kApplication}) {
    LocalizationTable t(rules);
    EXPECT_FALSE(t.LoadBytes("\xFF\xFE").ok());  // a byte-order mark and nothing else
    EXPECT_TRUE(t.LoadBytes("\xFF\xFE"
                            "a")
                    .ok());  // an odd byte is dropped
    EXPECT_EQ(t.size(), 0u);
    // A lone surrogate becomes U+FFFD; the text ends at the first NUL character.
    std::string utf16 = Utf16File("k|v\r\nk2|");
    // The bytes 00 D8 form the unit 0xD800, a high surrogate with no low half; substr(2) drops the
    // byte-order mark of each appended piece.
    utf16 += std::string("\x00\xD8", 2) + Utf16File("w\r\nafter|nul").substr(2);
    // A 0x0000 unit ends the text, so the entry after it is never read.
    utf16 += std::string("\0\0", 2) + Utf16File("hidden|yes").substr(2);
    ASSERT_TRUE(t.LoadBytes(utf16).ok());
    EXPECT_EQ(t.TranslateText("k"), "v");
    EXPECT_EQ(t.TranslateText("k2"), "\xEF\xBF\xBDw");
    EXPECT_EQ(t.TranslateText("after"), "nul");
    EXPECT_EQ(t.Find("hidden"), nullptr);
    // A broken mark is no mark: the file is read as 8-bit text.
    ASSERT_TRUE(t.LoadBytes("\xFF"
                            "a|b")
                    .ok());
    // The lone FF read as Latin-1 becomes C3 BF, the UTF-8 form of that letter.
    EXPECT_EQ(t.TranslateText("\xC3\xBF"
                              "a"),
              "b");
    ASSERT_TRUE(t.LoadBytes("a|b\\").ok());  // a backslash at the very end
    EXPECT_EQ(t.TranslateText("a"), "b");
  }
}

TEST(LocalizationTest, RandomBytesNeverBreakTheReaders) {
  // A fixed seed makes each run draw the same byte strings.
  std::mt19937 random(20240601);
  // The alphabet holds separators, the escape and context characters, line ends, NUL, the
  // byte-order-mark bytes and surrogate high bytes, so short strings hit many edge cases.
  const char kAlphabet[] = {'|', '\\', '^',    '\r',   '\n',   'a',
                            'b', '\0', '\xFF', '\xFE', '\xD8', '\xDC'};
  testing::NumberLocale latin;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = kAlphabet[random() % sizeof kAlphabet];
    // Every second round starts with the byte-order mark so the UTF-16 reader is driven as well as
    // the 8-bit one.
    if (round % 2 == 0) bytes.insert(0, "\xFF\xFE");
    for (Rules rules : {Rules::kService, Rules::kApplication}) {
      LocalizationTable t(rules);
      (void)t.LoadBytes(bytes, LocaleAnsiDecoder(latin));
      for (int i = 0; i < 4; ++i) (void)t.TranslateText(bytes.substr(0, random() % 8));
    }
  }
}

TEST(LocalizationTest, LoadsFromAPathAndEmptiesTheTableWhenItCannot) {
  char name[] = "/tmp/localization-XXXXXX";
  // mkstemp replaces the XXXXXX in name and opens the file; name then holds the path for Load and
  // remove.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  const std::string bytes = Utf16File("Connect|Verbinden\r\n");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  LocalizationTable t(Rules::kService);
  ASSERT_TRUE(t.Load(name).ok());
  EXPECT_EQ(t.TranslateText("Connect"), "Verbinden");
  std::remove(name);
  // After the file is removed the same path reports kNotFound and the earlier entry is gone.
  const platform::Status missing = t.Load(name);
  EXPECT_EQ(missing.code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.TranslateText("Connect"), "Connect");
}

TEST(LocalizationTest, TranslatedFormatsMustKeepTheirConversions) {
  LocalizationTable t(Rules::kService);
  t.Add("Day: %s/%s", "Tag: %s/%s");
  t.Add("Used %d of %u", "%u von %d benutzt");
  t.Add("Left: %s", "Rest: %s %s");
  t.Add("%.2lf %% of inclusive data", "%.1f %% der Inklusivdaten");
  t.Add("Total %s", "Summe %n");
  // A translation is used only when its conversions match the source's one for one, in order.
  EXPECT_EQ(t.TranslateFormat("Day: %s/%s"), "Tag: %s/%s");
  // Swapped %d and %u, an extra %s and %n all make TranslateFormat fall back to the untranslated
  // format.
  EXPECT_EQ(t.TranslateFormat("Used %d of %u"), "Used %d of %u");
  EXPECT_EQ(t.TranslateFormat("Left: %s"), "Left: %s");
  // %.2lf and %.1f count as the same conversion: precision differs and the l length on f is
  // accepted.
  EXPECT_EQ(t.TranslateFormat("%.2lf %% of inclusive data"), "%.1f %% der Inklusivdaten");
  EXPECT_EQ(t.TranslateFormat("Total %s"), "Total %s");
  // Without a translation the part after the context separator is returned, as TranslateText does
  // in the service.
  EXPECT_EQ(t.TranslateFormat("Ctx\x07Value %s"), "Value %s");
  // Found by fuzzing: a translation that asks for 999999999 digits made formatting the warning
  // text allocate gigabytes. A width or precision of more than two digits is not used.
  t.Add("Speed %.1f kB/s", "Tempo %.999999999f kB/s");
  EXPECT_EQ(t.TranslateFormat("Speed %.1f kB/s"), "Speed %.1f kB/s");

  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Flags and widths up to two digits may differ; a different conversion letter, a length modifier
  // on an integer, a lone %, * widths, positional arguments, %p, reordering, or a width or
  // precision of three or more digits make the pair differ. Two texts with no conversions match.
  const Case kCases[] = {
      {"%s", "%-10s", true},     {"%5.2f", "%g", false},
      {"%lu", "%u", false},      {"100%%", "100 %%", true},
      {"%", "%", false},         {"%*d", "%*d", false},
      {"%1$s", "%1$s", false},   {"%p", "%p", false},
      {"%d %s", "%s %d", false}, {"no format", "", true},
      {"%5d", "%99d", true},     {"%5d", "%100d", false},
      {"%.2f", "%.f", true},     {"%.2f", "%.999999999f", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(SameConversions(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace common
