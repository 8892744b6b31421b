// The device's regional conventions: worked out with ICU by tb_locale_conventions, kept in a
// file, and answering numbers, amounts and hours in LazyLocale exactly as ICU's locale does,
// without loading ICU.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/linux/locale/icu_locale.h"
#include "platform/linux/locale/lazy_locale.h"
#include "platform/linux/locale/locale_conventions_file.h"
#include "tests/platform/temp_dir.h"

namespace platform::linux_backend {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the locale facility returns for numbers, amounts and hours, for a table of inputs (its
// own texts among them, read back).
std::vector<std::string> Answers(Locale& locale) {
  std::vector<std::string> out;
  std::vector<double> values = {0,     -0.0,  1.5,    -2.5e-7, 1234567.25,  19.4875,   5e11,
                                0.001, 0.005, 2.675,  999.995, 12345.675,   999999999999.5,
                                -0.004, 0.1 + 0.2, 1.0 / 3, 987654321.5};
  uint64_t seed = 99;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    double v = static_cast<double>(seed >> 11) / 9007199254740992.0 * std::pow(10.0, i % 14 - 3);
    if (i % 3 == 0) v = std::round(v * 200) / 1000;  // ties at the last place
    values.push_back(i % 5 == 0 ? -v : v);
  }
  for (double v : values) {
    out.push_back(locale.NumberToText(v));
    out.push_back(locale.FormatCurrency(v));
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.9f", v);
    for (int decimals : {0, 2, 5}) out.push_back(locale.FormatNumber(plain, decimals));
  }
  std::vector<std::string> texts = {"1.5",  "1,5",    " 1,234.5 ", "1.234,5", "+3",  "",
                                    "abc",  "1 5",    "--1",       "0x10",    "inf", "1\xC2\xA0" "234,5",
                                    "12'345.5", "1\xE2\x80\x99" "234.5"};
  for (double v : {1234567.25, -0.5, 42.0}) texts.push_back(locale.NumberToText(v));
  for (const std::string& t : texts) {
    double v = -1;
    const bool ok = locale.TextToNumber(t, &v);
    out.push_back(ok ? std::to_string(v) : "refused");
  }
  out.push_back(locale.FormatNumber("1,5", 2));
  out.push_back(locale.CurrencySymbol());
  out.push_back(locale.Is24Hour() ? "24" : "12");
  for (int h = 0; h < 24; ++h) out.push_back(locale.FormatHour(LocalTime{2024, 3, 9, h, 5, 0, 6}));
  return out;
}

// Dates and times as the locale facility writes them: pictures of every field (and letters that
// are none, quoted text, years before the Gregorian calendar and days a month lacks), the short
// date, and the time of every hour.
std::vector<std::string> DateAnswers(Locale& locale) {
  std::vector<std::string> out;
  const char* const kPictures[] = {"",         "MMMM, d",   "MMMM yyyy",          "MMM yyyy",
                                   "dddd",     "ddd d MMM", "dd/MM/yy 'o''clock'", "d.M.y",
                                   "yyyy-MM-dd", "MMMMM",   "'week' ww",           "g yyyy"};
  std::vector<LocalTime> days;
  for (int year : {1582, 1970, 2001, 2024, 2099}) {
    for (int month = 1; month <= 12; ++month) days.push_back({year, month, 3 + month * 2, 9});
  }
  days.push_back({2023, 6, 31, 9});
  for (const char* picture : kPictures) {
    for (const LocalTime& t : days) out.push_back(locale.FormatDate(t, picture));
  }
  for (int h = 0; h < 24; ++h) {
    for (int m : {0, 9, 45}) out.push_back(locale.FormatTime(LocalTime{2024, 3, 9, h, m, 17, 6}));
  }
  return out;
}

// The code page both ways: every byte, and texts of every kind (a text that is not UTF-8 or
// holds a character beyond the Basic Multilingual Plane too).
std::vector<std::string> CodePageAnswers(Locale& locale) {
  std::vector<std::string> out;
  for (int b = 0; b < 256; ++b) {
    out.push_back(locale.AnsiToUtf8(std::string(1, static_cast<char>(b))));
  }
  out.push_back(locale.AnsiToUtf8("Gr\xFC\xDF" "e \x80 5"));
  const std::string kTexts[] = {
      "plain",
      "Gr\xC3\xBC\xC3\x9F" "e, 12,50 \xE2\x82\xAC",
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",  // Greek
      "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",                  // Arabic
      "\xE6\x97\xA5\xE6\x9C\xAC",                          // Japanese
      "a\xCD\x8F" "b",                                      // a joiner written as nothing
      "\xF0\x9F\x98\x80 smile", "broken \xC3", "\xFF\xFE", "\xED\xA0\x80", ""};
  for (const std::string& t : kTexts) out.push_back(locale.Utf8ToAnsi(t));
  return out;
}

// Every locale the tests use, and the hour forms: the conventions answer as ICU does, and ICU
// is never loaded for them.
TEST(LocaleConventionsTest, AnswerAsIcuInEveryLocale) {
  const LocaleSettings kSettings[] = {
      {"en-US", 1252, 0},  {"de-DE", 1252, 0},  {"fr-FR", 1252, 0}, {"de-CH", 1252, 0},
      {"fr-CH", 1252, 0},  {"en-IN", 1252, 0},  {"ar-EG", 1256, 0}, {"ar-SA", 1256, 0},
      {"ja-JP", 932, 0},   {"es-ES", 1252, 0},  {"nl-NL", 1252, 0}, {"sv-SE", 1252, 0},
      {"el-GR", 1253, 0},  {"zh-CN", 936, 0},   {"zh-TW", 950, 0},  {"hi-IN", 1252, 0},
      {"en-US", 1252, 24}, {"de-DE", 1252, 12}, {"not a locale!", 1252, 24},
  };
  TempDir dir;
  for (const LocaleSettings& s : kSettings) {
    const std::string where = s.locale_id + "/" + std::to_string(s.hour_format);
    auto icu = IcuLocale::CreateOrUsual(s);
    ASSERT_TRUE(icu.ok()) << where;
    LazyLocale lazy(s, {}, dir.File("locale.json"));
    ASSERT_TRUE(lazy.Conventions().has_value()) << where;
    const std::vector<std::string> want = Answers(*icu.value());
    const std::vector<std::string> got = Answers(lazy);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << where << " #" << i;
    EXPECT_FALSE(lazy.module_loaded()) << where;
    // Dates and times: as ICU writes them; where the date forms hold (in the Gregorian locales
    // that write Western digits at least), ICU is loaded only for what they leave out.
    // Each table asked of a locale of its own, which loads ICU for what its part leaves out.
    auto same_as_icu = [&](std::vector<std::string> (*answers)(Locale&), const char* what) {
      LazyLocale fresh(s, {}, dir.File("locale.json"));
      const std::vector<std::string> want_part = answers(*icu.value());
      const std::vector<std::string> got_part = answers(fresh);
      ASSERT_EQ(got_part.size(), want_part.size());
      for (size_t i = 0; i < want_part.size(); ++i) {
        EXPECT_EQ(got_part[i], want_part[i]) << where << " " << what << " #" << i;
      }
    };
    same_as_icu(DateAnswers, "date");
    if (s.locale_id == "en-US" || s.locale_id == "de-DE" || s.locale_id == "fr-FR") {
      EXPECT_TRUE(lazy.Conventions()->dates.has_value()) << where;
    }
    // The code page: as ICU converts; one byte a character (1252, 1253, 1256) without ICU.
    same_as_icu(CodePageAnswers, "code page");
    EXPECT_EQ(lazy.Conventions()->code_page.has_value(), s.ansi_code_page >= 1250) << where;
    if (lazy.Conventions()->code_page) {
      LazyLocale export_bytes(s, {}, dir.File("locale.json"));
      const std::string amount = "12,50 \xE2\x82\xAC";
      EXPECT_EQ(export_bytes.Utf8ToAnsi(amount), icu.value()->Utf8ToAnsi(amount)) << where;
      EXPECT_FALSE(export_bytes.module_loaded()) << where;
    }
    if (lazy.Conventions()->dates) {
      LazyLocale report_dates(s, {}, dir.File("locale.json"));
      report_dates.FormatDate(LocalTime{2024, 2, 29, 9}, "MMMM, d");
      report_dates.FormatDate(LocalTime{2024, 2, 29, 9}, "");
      report_dates.FormatTime(LocalTime{2024, 2, 29, 23, 30});
      EXPECT_FALSE(report_dates.module_loaded()) << where;
    }
    EXPECT_EQ(lazy.LanguageTag(), s.locale_id);
    // Amounts the money form does not cover are ICU's.
    for (double v : {1e12, -1e15, HUGE_VAL, std::nan("")}) {
      EXPECT_EQ(lazy.FormatCurrency(v), icu.value()->FormatCurrency(v)) << where << " " << v;
    }
    EXPECT_TRUE(lazy.module_loaded()) << where;
  }
}

// The file is a cache of the settings it names: another locale's, another ICU's or a damaged
// file is made again; without the program that makes it, ICU answers.
TEST(LocaleConventionsTest, FileIsMadeAgainUnlessItFitsTheSettings) {
  TempDir dir;
  const std::string file = dir.File("locale.json");
  const LocaleSettings german{"de-DE", 1252, 0};
  LocaleConventions made;
  {
    LazyLocale first(german, {}, file);
    ASSERT_TRUE(first.Conventions());
    made = *first.Conventions();
    EXPECT_EQ(made.made_by, LocaleConventionsMaker());
    EXPECT_EQ(first.NumberToText(1.5), "1,5");
  }
  Result<LocaleConventions> read = ParseLocaleConventions(ReadAll(file));
  ASSERT_TRUE(read.ok()) << read.status().ToString();
  EXPECT_EQ(read.value(), made);

  LocaleConventions foreign = made;
  foreign.made_by = "ICU 1.0";
  LocaleConventions other_zone = made;
  other_zone.hour_format = 12;
  const std::string kWrong[] = {
      FormatLocaleConventions(foreign), FormatLocaleConventions(other_zone), "{", "[]", "",
      // a whole file but for one field
      [&] {
        std::string text = FormatLocaleConventions(made);
        return text.replace(text.find("\"group_size\": 3"), 15, "\"group_size\": 12");
      }(),
  };
  for (const std::string& wrong : kWrong) {
    std::ofstream(file) << wrong;
    LazyLocale again(german, {}, file);
    ASSERT_TRUE(again.Conventions()) << wrong;
    EXPECT_EQ(*again.Conventions(), made) << wrong;
    EXPECT_EQ(ReadAll(file), FormatLocaleConventions(made)) << wrong;
  }

  std::ofstream(file) << FormatLocaleConventions(other_zone);
  LazyLocale no_maker(german, "/nonexistent/tb_icu_locale.so", file);
  EXPECT_FALSE(no_maker.Conventions());
  EXPECT_EQ(no_maker.NumberToText(1.5), "1.5");  // ICU cannot load either: plain conventions
}

TEST(LocaleConventionsTest, DamagedFilesAreRefusedWithTheReason) {
  LocaleConventions c;
  c.locale_id = "fr-FR";
  c.money = LocaleConventions::Money{};
  c.dates = LocaleConventions::Dates{};
  c.dates->time = "HH:mm";
  c.code_page = LocaleConventions::CodePage{};
  c.code_page->from = {{0x201A, 0x82}, {0x20AC, 0x80}};
  const std::string good = FormatLocaleConventions(c);
  ASSERT_TRUE(ParseLocaleConventions(good).ok());
  struct Case {
    std::string from, to, reason;
  } cases[] = {
      {"\"locale\": \"fr-FR\"", "\"locale\": 7", "\"locale\" must be a string"},
      {"\"decimals\": 2", "\"decimals\": 10", "\"money.decimals\" must be from 0 to 9"},
      {"\"is_24_hour\": false", "\"is_24_hour\": 0", "\"is_24_hour\" must be true or false"},
      {"\"9\"\n    ],\n    \"group\"", "\"9\", \"10\"\n    ],\n    \"group\"",
       "\"number.digits\" must be ten strings"},
      {"\"am\": \"AM\",", "", "\"am\" must be a string"},
      {"\"time\": \"HH:mm\"", "\"time\": null", "\"dates.time\" must be a string"},
      {"\"short_days\": [\n      \"\",", "\"short_days\": [\n",
       "\"dates.short_days\" must be seven strings"},
      {"8364,\n        128", "8364,\n        256", "\"code_page.from\" must be pairs"},
  };
  for (const Case& k : cases) {
    std::string text = good;
    const size_t at = text.find(k.from);
    ASSERT_NE(at, std::string::npos) << k.from;
    text.replace(at, k.from.size(), k.to);
    Result<LocaleConventions> parsed = ParseLocaleConventions(text);
    ASSERT_EQ(parsed.code(), ErrorCode::kCorruption) << text;
    EXPECT_NE(parsed.status().ToString().find(k.reason), std::string::npos)
        << parsed.status().ToString();
  }
}

}  // namespace
}  // namespace platform::linux_backend
