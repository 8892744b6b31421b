/*
 * Checks LazyLocale in three situations. With its module it gives German numbers and code-page
 * text. With a locale id ICU rejects, it falls back to the usual "." conventions. With no loadable
 * module, it falls back to plain C-style numbers, ISO dates and a Latin-1-like conversion.
 */
#include "platform/linux/locale/lazy_locale.h"

#include <gtest/gtest.h>

namespace platform::linux_backend {
namespace {

LocaleSettings German() {
  LocaleSettings s;
  s.locale_id = "de-DE";
  return s;
}

TEST(LazyLocaleTest, LoadsTheModuleAtTheFirstCall) {
  LazyLocale locale(German());
  EXPECT_TRUE(locale.loaded());
  EXPECT_EQ(locale.NumberToText(1.5), "1,5");
  double v = 0;
  EXPECT_TRUE(locale.TextToNumber("2,25", &v));
  EXPECT_EQ(v, 2.25);
  EXPECT_EQ(locale.AnsiToUtf8("\x80"), "\xE2\x82\xAC");  // the euro sign of code page 1252
}

// An id that cannot be served still loads the module, but formats with "." as the decimal mark.
TEST(LazyLocaleTest, UnservableSettingsFallBackToTheUsualLocale) {
  LocaleSettings s;
  s.locale_id = "not a locale!";
  LazyLocale locale(s);
  EXPECT_TRUE(locale.loaded());
  EXPECT_EQ(locale.NumberToText(1.5), "1.5");
}

TEST(LazyLocaleTest, MissingModuleLeavesPlainConventions) {
  // One path does not exist, and the other is an existing file that is not a library. Both must
  // leave loaded() false.
  for (const char* module : {"/nonexistent/tb_icu_locale.so", "/etc/hostname"}) {
    LazyLocale locale(German(), module);
    EXPECT_FALSE(locale.loaded()) << module;
    EXPECT_EQ(locale.NumberToText(-0.0), "0");
    EXPECT_EQ(locale.NumberToText(1.5), "1.5");
    double v = 0;
    EXPECT_TRUE(locale.TextToNumber(" 2.25 ", &v));
    EXPECT_EQ(v, 2.25);
    EXPECT_FALSE(locale.TextToNumber("2,25", &v));
    // Numbers with C conventions: no grouping, '.' before the decimals, the same rounding.
    EXPECT_EQ(locale.FormatNumber("2048.000000000", 2), "2048.00");
    EXPECT_EQ(locale.FormatNumber("0.125000000", 2), "0.13");
    EXPECT_EQ(locale.FormatNumber("-1234567.891", 1), "-1234567.9");
    LocalTime t{2026, 12, 12, 9, 5, 0, 6};
    // Without the module the picture is ignored and the date comes out as year-month-day.
    EXPECT_EQ(locale.FormatDate(t, "MMMM yyyy"), "2026-12-12");
    EXPECT_EQ(locale.FormatTime(t), "09:05");
    EXPECT_EQ(locale.AnsiToUtf8("Gr\xFC\xDF"), "Gr\xC3\xBC\xC3\x9F");
    // The euro sign has no byte in this fallback, so it becomes "?", while "ü" still maps to 0xFC.
    EXPECT_EQ(locale.Utf8ToAnsi("\xC3\xBC\xE2\x82\xAC"), "\xFC?");
  }
}

}  // namespace
}  // namespace platform::linux_backend
