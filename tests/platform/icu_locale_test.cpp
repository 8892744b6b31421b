#include "platform/linux/locale/icu_locale.h"

#include <gtest/gtest.h>
#include <unicode/numfmt.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::linux_backend {
namespace {

std::unique_ptr<IcuLocale> Make(const char* id, int hour_format = 0, int code_page = 1252) {
  IcuLocale::Settings s;
  s.locale_id = id;
  s.hour_format = hour_format;
  s.ansi_code_page = code_page;
  auto l = IcuLocale::Create(s);
  EXPECT_TRUE(l.ok()) << l.status().ToString();
  return l.ok() ? std::move(l).value() : nullptr;
}

LocalTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  LocalTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

TEST(IcuLocaleTest, BadSettingsAreErrors) {
  IcuLocale::Settings s;
  s.locale_id = "not a locale!";
  EXPECT_EQ(IcuLocale::Create(s).code(), ErrorCode::kInvalidArgument);
  s.locale_id = "en-US";
  s.ansi_code_page = 99999;
  EXPECT_EQ(IcuLocale::Create(s).code(), ErrorCode::kInvalidArgument);
}

TEST(IcuLocaleTest, NumbersRoundTripWithTheUsersDecimalSeparator) {
  auto en = Make("en-US");
  auto de = Make("de-DE");
  struct Case {
    double v;
    const char* en;
    const char* de;
  } cases[] = {
      {0, "0", "0"},         {-0.0, "0", "0"},       {1.5, "1.5", "1,5"},
      {0.1, "0.1", "0,1"},   {1234567.25, "1234567.25", "1234567,25"},
      {19.4875, "19.4875", "19,4875"},               {1e21, "1E+21", "1E+21"},
      {-2.5e-7, "-2.5E-07", "-2,5E-07"},             {123456789012345678.0, "1.23456789012346E+17", "1,23456789012346E+17"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(en->NumberToText(c.v), c.en);
    EXPECT_EQ(de->NumberToText(c.v), c.de);
    double back = -1;
    ASSERT_TRUE(de->TextToNumber(c.de, &back)) << c.de;
    EXPECT_DOUBLE_EQ(back, std::stod(c.en)) << c.de;
  }
  double v = 0;
  EXPECT_TRUE(en->TextToNumber(" 1,234.5 ", &v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(de->TextToNumber("1.234,5", &v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(en->TextToNumber("+3", &v));
  EXPECT_DOUBLE_EQ(v, 3);
  for (const char* bad : {"", "  ", "abc", "1.5x", "1 5", "--1", "0x10", "inf", "nan"}) {
    EXPECT_FALSE(en->TextToNumber(bad, &v)) << bad;
  }
}

TEST(IcuLocaleTest, NumberFormattingFollowsTheLocale) {
  struct Case {
    const char* locale;
    const char* number;
    int decimals;
    const char* want;
  };
  const Case kCases[] = {
      {"en-US", "0.125000000", 2, "0.13"},  // half away from zero, on the text
      {"en-US", "2048.000000000", 2, "2,048.00"},
      {"en-US", "-1234567.891", 2, "-1,234,567.89"},
      {"en-US", "999.995", 2, "1,000.00"},
      {"en-US", "-0.004", 2, "0.00"},
      {"de-DE", "2048.000000000", 2, "2.048,00"},
      {"de-DE", "1234567.125", 2, "1.234.567,13"},
      {"de-DE", "1234", 0, "1.234"},  // grouped although ICU would not group four digits
      {"fr-FR", "1234567.5", 1, "1 234 567,5"},  // ICU's narrow no-break space, as a plain one
      {"de-CH", "1234567.5", 2, "1\xE2\x80\x99" "234\xE2\x80\x99" "567.50"},
      {"en-IN", "1234567.891", 2, "12,34,567.89"},  // groups of three, then of two
      {"ar-EG", "1234.5", 2,  // the locale's own digits and separators
       "\xD9\xA1\xD9\xAC\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xAB\xD9\xA5\xD9\xA0"},
  };
  for (const Case& c : kCases) {
    auto locale = Make(c.locale);
    ASSERT_TRUE(locale);
    EXPECT_EQ(locale->FormatNumber(c.number, c.decimals), c.want) << c.locale << " " << c.number;
  }
  auto en = Make("en-US");
  for (const char* bad : {"", "-", "1,5", "1.2.3", " 1", "1e5", "+1", "0x10"}) {
    EXPECT_EQ(en->FormatNumber(bad, 2), "") << bad;
  }
}

TEST(IcuLocaleTest, Currency) {
  auto en = Make("en-US");
  auto de = Make("de-DE");
  EXPECT_EQ(en->CurrencySymbol(), "$");
  EXPECT_EQ(en->FormatCurrency(1234.5), "$1,234.50");
  EXPECT_EQ(de->CurrencySymbol(), "\xE2\x82\xAC");
  EXPECT_EQ(de->FormatCurrency(1234.5), "1.234,50 \xE2\x82\xAC");  // plain space before the sign
}

// Amounts are written without asking ICU for each: the text must be ICU's own, rounding ties to
// even on the shortest decimal form, in locales with other digits, group sizes, symbol places
// and currency decimals, and for negative amounts.
TEST(IcuLocaleTest, CurrencyIsIcusTextForEveryAmount) {
  for (const char* id : {"en-US", "de-DE", "fr-CH", "ja-JP", "en-IN", "es-ES", "ar-SA", "nl-NL"}) {
    auto ours = Make(id);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> icu_format(
        icu::NumberFormat::createCurrencyInstance(icu::Locale::forLanguageTag(id, st), st));
    ASSERT_TRUE(U_SUCCESS(st)) << id;
    auto icu_text = [&](double v) {
      icu::UnicodeString out;
      icu_format->format(v, out);
      out.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(u' '));
      out.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(u' '));
      std::string s;
      return out.toUTF8String(s);
    };
    uint64_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
      double v = unit * std::pow(10.0, i % 15 - 3);
      if (i % 3 == 0) v = std::round(v * 200) / 1000;  // ties at the last place
      if (i % 4 == 0) {  // as the report passes amounts: "%.15g" read back
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", v);
        std::from_chars(text, text + sizeof text, v);
      }
      if (i % 10 == 0) v = -v;
      ASSERT_EQ(ours->FormatCurrency(v), icu_text(v)) << id << " " << v;
    }
    for (double v : {0.0, -0.0, 0.005, 0.125, 2.675, 1e12, 1e15}) {
      EXPECT_EQ(ours->FormatCurrency(v), icu_text(v)) << id << " " << v;
    }
  }
}

TEST(IcuLocaleTest, DatePicturesAndShortDate) {
  auto en = Make("en-US");
  auto de = Make("de-DE");
  const LocalTime t = At(2024, 3, 9, 14, 5, 59);  // a Saturday
  struct Case {
    const char* picture;
    const char* en;
    const char* de;
  } cases[] = {
      {"MMMM yyyy", "March 2024", "M\xC3\xA4rz 2024"},
      {"MMMM, d", "March, 9", "M\xC3\xA4rz, 9"},
      {"MMM yyyy", "Mar 2024", "M\xC3\xA4rz 2024"},
      {"ddd", "Sat", "Sa."},
      {"dd/MM/yy 'of' dddd", "09/03/24 of Saturday", "09/03/24 of Samstag"},
      {"", "3/9/24", "09.03.24"},
      {"d.M.y", "9.3.24", "9.3.24"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(en->FormatDate(t, c.picture), c.en) << c.picture;
    EXPECT_EQ(de->FormatDate(t, c.picture), c.de) << c.picture;
  }
  EXPECT_EQ(DatePictureToIcuPattern("d 'o''clock' x"), "d 'o''clock' 'x'");
  EXPECT_EQ(en->FormatDate(At(2005, 1, 2, 0, 0), "M/d/y"), "1/2/5");
  // A picture's texts are kept by month and day only where nothing else of the date shows.
  EXPECT_EQ(en->FormatDate(At(2006, 1, 2, 0, 0), "M/d/y"), "1/2/6");
  EXPECT_EQ(en->FormatDate(At(2025, 3, 9, 0, 0), "MMMM, d"), "March, 9");
  EXPECT_EQ(en->FormatDate(At(2025, 3, 9, 0, 0), "ddd"), "Sun");
  auto hijri = Make("ar-SA");  // the Islamic calendar: a day and month move with the year
  EXPECT_NE(hijri->FormatDate(t, "MMMM, d"), hijri->FormatDate(At(2025, 3, 9, 0, 0), "MMMM, d"));
}

TEST(IcuLocaleTest, TimesWithoutSecondsAndTheHourForm) {
  auto en = Make("en-US");
  auto de = Make("de-DE");
  auto en24 = Make("en-US", 24);
  auto de12 = Make("de-DE", 12);
  const LocalTime afternoon = At(2024, 3, 9, 14, 5, 59);
  const LocalTime midnight = At(2024, 3, 9, 0, 7);
  EXPECT_FALSE(en->Is24Hour());
  EXPECT_TRUE(de->Is24Hour());
  EXPECT_TRUE(en24->Is24Hour());
  EXPECT_FALSE(de12->Is24Hour());
  EXPECT_EQ(en->FormatTime(afternoon), "2:05 PM");
  EXPECT_EQ(de->FormatTime(afternoon), "14:05");
  EXPECT_EQ(en24->FormatTime(midnight), "00:07");
  EXPECT_EQ(en->FormatHour(afternoon), "2P");
  EXPECT_EQ(en->FormatHour(midnight), "12A");
  EXPECT_EQ(de->FormatHour(afternoon), "14");
  EXPECT_EQ(de->FormatHour(midnight), "0");
}

TEST(IcuLocaleTest, CodePageConversionsMarkWhatHasNoMapping) {
  auto en = Make("en-US");
  EXPECT_EQ(en->AnsiToUtf8("Gr\xFC\xDF" "e \x80"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  EXPECT_EQ(en->Utf8ToAnsi("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), "Gr\xFC\xDF" "e \x80");
  // A Cyrillic letter and an emoji (one code point, two UTF-16 units) have no 1252 byte.
  EXPECT_EQ(en->Utf8ToAnsi("a\xD0\x96" "b\xF0\x9F\x98\x80" "c"), "a?b?c");
  // 1252 passes its five unused bytes through as C1 controls; code pages with real holes
  // (1253 has none at 0xD2) give '?'.
  EXPECT_EQ(en->AnsiToUtf8("x\x81y"), "x\xC2\x81y");
  auto greek = Make("el-GR", 0, 1253);
  EXPECT_EQ(greek->AnsiToUtf8("x\xD2y\xE1"), "x?y\xCE\xB1");
  EXPECT_EQ(en->AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace platform::linux_backend
