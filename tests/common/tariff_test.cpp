/*
 * Covers the stored text form of Tariff, the code tables for price units and block sizes, per-byte
 * prices, DataCost over a period, and tariff lookup through profile keys and the catalogue. The
 * text form is eight space-separated fields (price unit, additional price, inclusive MB, monthly
 * payment, online price, online mode, hourly rounding, block index), a "|", and the name. Registry
 * tests use a MemoryRegistry and check both the returned Tariff and which keys or values lookups
 * create. Two distinct fallbacks appear: DefaultTariff with block index 2, and the tariff used for
 * unreadable or missing data, which differs only in block index 3.
 */
#include "common/tariff.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "common/settings.h"
#include "platform/testing/memory_registry.h"

namespace common {
namespace {

// 2^20 bytes, the megabyte used by the price tables.
constexpr uint32_t kMB = 1048576;

TEST(TariffTextTest, DefaultWithNameFormatsAsStoredAndParsesBack) {
  Tariff home = DefaultTariff();
  home.name = "Home";
  const std::string text = FormatTariff(home);
  // Doubles are written with six decimals; the default's name is empty, so the text ends in
  // "|Home" only because of the name set above.
  EXPECT_EQ(text, "0 1.900000 20.000000 39.950000 0.000000 0 0 2|Home");

  Tariff back;
  // A stale name is preset so the test proves parsing replaces it.
  back.name = "old";
  ASSERT_TRUE(ParseTariff(text, &back));
  EXPECT_EQ(back, home);
}

TEST(TariffTextTest, NameMayHoldBarsAndIsTakenAfterTheFirst) {
  Tariff t;
  ASSERT_TRUE(ParseTariff("8 0.5 -1 0 2.25 1 1 12|A|B c", &t));
  EXPECT_EQ(t.price_unit, 8);
  EXPECT_DOUBLE_EQ(t.additional_price, 0.5);
  // A negative inclusive amount parses as is; DataCost later treats it as no inclusive data.
  EXPECT_DOUBLE_EQ(t.inclusive_mb, -1.0);
  EXPECT_DOUBLE_EQ(t.online_price, 2.25);
  EXPECT_EQ(t.online_mode, kOnlineChargePerHour);
  EXPECT_EQ(t.hourly_rounding, 1);
  EXPECT_EQ(t.block_index, 12);
  EXPECT_EQ(t.name, "A|B c");
  Tariff again;
  ASSERT_TRUE(ParseTariff(FormatTariff(t), &again));
  EXPECT_EQ(again, t);
}

TEST(TariffTextTest, MalformedTextsGiveTheFallbackFieldsAndKeepTheName) {
  // Each text either lacks the "|", has too few or non-numeric fields, or holds a non-finite
  // number.
  const char* const kCases[] = {
      "",
      "0 1.900000 20.000000 39.950000 0.000000 0 0 2",  // no "|"
      "0 1.9 20 39.95 0 0 0|short",                     // seven fields
      "|only a name",
      "x 1.9 20 39.95 0 0 0 2|letters",
      "0 nan 20 39.95 0 0 0 2|not finite",
      "0 1.9 inf 39.95 0 0 0 2|not finite",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(text);
    // Non-default numbers are preset so the test sees them reset to the fallback, while the preset
    // name must survive even when the text carries its own name.
    Tariff t;
    t.price_unit = 5;
    t.monthly_payment = 1.0;
    t.block_index = 7;
    t.name = "kept";
    EXPECT_FALSE(ParseTariff(text, &t));
    Tariff expected;  // 0 1.9 20 39.95 0 0 0 and block index 3 (100 KB), not the default's 2
    expected.block_index = 3;
    expected.name = "kept";
    EXPECT_EQ(t, expected);
  }
}

TEST(TariffTextTest, StoredFormIgnoresAProgramsNumericLocale) {
  // The name is copied because the pointer setlocale returns can be overwritten by the next
  // setlocale call.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // Two common names for a locale whose decimal separator is a comma are tried; if neither is
  // installed, the check cannot be made.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  Tariff t;
  const bool parsed = ParseTariff("0 2.5 20.000000 39.950000 0.000000 0 0 2|x", &t);
  const std::string text = FormatTariff(DefaultTariff());
  // The saved locale is restored before any check, so the rest of the suite runs under the locale
  // it started with.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(t.additional_price, 2.5);
  EXPECT_EQ(text, "0 1.900000 20.000000 39.950000 0.000000 0 0 2|");
}

TEST(TariffTablesTest, PriceUnitsAndBlockSizesWithUnknownCodes) {
  const uint32_t kUnits[] = {1048576, 102400, 10240, 1024, 262144, 30720, 20480, 51200, 512};
  // Codes 0 to 8 index the table; code 8 is 512 bytes.
  for (int code = 0; code < 9; ++code) EXPECT_EQ(PriceUnit(code), kUnits[code]) << code;
  // Codes outside the table fall back to one megabyte for price units and to 1 byte for block
  // sizes.
  EXPECT_EQ(PriceUnit(9), kMB);
  EXPECT_EQ(PriceUnit(-1), kMB);

  const uint32_t kBlocks[] = {1,      1024,  10240, 102400, 25600, 51200, 76800,
                              262144, 20480, 30720, 40960,  5120,  512};
  for (int code = 0; code < 13; ++code) EXPECT_EQ(BlockSize(code), kBlocks[code]) << code;
  EXPECT_EQ(BlockSize(13), 1u);
  EXPECT_EQ(BlockSize(-2), 1u);
}

TEST(TariffPriceTest, PricesPerByte) {
  Tariff t = DefaultTariff();
  // 20 MB at the default is 20 * 1048576 = 20971520 bytes.
  EXPECT_EQ(InclusiveBytes(t), 20 * int64_t{kMB});
  EXPECT_DOUBLE_EQ(InclusivePricePerByte(t), 39.95 / (20.0 * kMB));
  EXPECT_DOUBLE_EQ(ExtraPricePerByte(t), 1.9 * (1.0 / kMB));
  t.price_unit = 8;
  EXPECT_DOUBLE_EQ(ExtraPricePerByte(t), 1.9 * (1.0 / 512));
  t.price_unit = 9;  // unknown: per megabyte
  EXPECT_DOUBLE_EQ(ExtraPricePerByte(t), 1.9 * (1.0 / kMB));

  t.inclusive_mb = 0.0;
  // No inclusive data gives a per-byte price of 0 rather than a division by zero.
  EXPECT_EQ(InclusivePricePerByte(t), 0.0);
  // 0.5000009 * 1048576 = 524288.94, cut to 524288.
  t.inclusive_mb = 0.5000009;  // truncated, not rounded
  EXPECT_EQ(InclusiveBytes(t), 524288);
  t.inclusive_mb = 1e300;
  // Amounts beyond the int64_t range clamp to its maximum, and NaN gives 0.
  EXPECT_EQ(InclusiveBytes(t), std::numeric_limits<int64_t>::max());
  t.inclusive_mb = std::nan("");
  EXPECT_EQ(InclusiveBytes(t), 0);
}

// a and b are used as the bytes of the period and the month's running total after it; the cases
// check how a is split at the inclusive limit.
struct CostCase {
  const char* what;
  double inclusive_mb;
  uint32_t a;
  uint32_t b;
  double expected;
};

TEST(DataCostTest, Cases) {
  const double in = 39.95 / 20.0 / kMB;  // inclusive price per byte at the defaults
  const double ex = 1.9 / kMB;
  const CostCase kCases[] = {
      {"straddles the limit", 20, 10 * kMB, 25 * kMB, 19.4875},
      {"all within the inclusive data", 20, 2 * kMB, 15 * kMB, 2 * kMB * in},
      {"all beyond", 20, 2 * kMB, 25 * kMB, 2 * kMB * ex},
      {"month exactly at the limit", 20, 2 * kMB, 20 * kMB, 2 * kMB * in},
      {"period ends exactly at the limit", 20, 20 * kMB, 20 * kMB, 20 * kMB * in},
      {"a > b wraps, month past the limit: all beyond", 20, 30 * kMB, 25 * kMB, 30 * kMB * ex},
      {"a > b, month under the limit: inclusive", 20, 30 * kMB, 5 * kMB, 30 * kMB * in},
      {"no inclusive data: extra from the first byte", 0, 3 * kMB, 3 * kMB, 3 * kMB * ex},
      {"negative inclusive data: all beyond", -5, 3 * kMB, 3 * kMB, 3 * kMB * ex},
      {"nothing", 20, 0, 7 * kMB, 0.0},
  };
  for (const CostCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Tariff t = DefaultTariff();
    t.inclusive_mb = c.inclusive_mb;
    // The tolerance absorbs rounding in sums of per-byte prices times millions of bytes.
    EXPECT_NEAR(DataCost(t, c.a, c.b), c.expected, 1e-9);
  }
}

class TariffRegistryTest : public ::testing::Test {
 protected:
  void StoreText(const std::string& path, const std::string& name, const std::string& text) {
    ASSERT_TRUE(reg_.CreateKey(platform::RegRoot::kLocalMachine, path).ok());
    ASSERT_TRUE(
        reg_.SetValue(platform::RegRoot::kLocalMachine, path, platform::RegValue::Text(name, text))
            .ok());
  }
  void StoreDword(const std::string& path, const std::string& name, uint32_t v) {
    ASSERT_TRUE(reg_.CreateKey(platform::RegRoot::kLocalMachine, path).ok());
    ASSERT_TRUE(
        reg_.SetValue(platform::RegRoot::kLocalMachine, path, platform::RegValue::Dword(name, v))
            .ok());
  }
  bool KeyExists(const std::string& path) {
    return reg_.OpenKey(platform::RegRoot::kLocalMachine, path).ok();
  }

  platform::testing::MemoryRegistry reg_;
  const std::string catalogue_{kTariffCatalogueKeyPath};
};

TEST_F(TariffRegistryTest, ProfileUsesItsOwnTextOrTheCatalogueEntry) {
  // Fields after the "|" include block index 5, which is checked below to show the profile's own
  // text was parsed.
  StoreText(ProfileKeyPath(2), "currenttariff", "3 2.5 50.000000 9.990000 0.1 2 0 5|Own");
  EXPECT_EQ(LoadProfileTariff(reg_, 2).name, "Own");
  EXPECT_EQ(LoadProfileTariff(reg_, 2).block_index, 5);

  StoreText(catalogue_, "17", "0 1.0 100 20 0 0 0 4|Catalogue");
  StoreDword(ProfileKeyPath(2), "currenttariffid", 17);
  // A nonzero "currenttariffid" takes precedence over the profile's own text, which is still
  // stored.
  EXPECT_EQ(LoadProfileTariff(reg_, 2).name, "Catalogue");

  StoreDword(ProfileKeyPath(2), "currenttariffid", 18);  // names no catalogue entry
  const Tariff missing = LoadProfileTariff(reg_, 2);
  // An id naming no catalogue entry gives the fallback (block index 3), not the profile's own
  // text.
  EXPECT_EQ(missing.block_index, 3);
  EXPECT_EQ(missing.name, "");
}

TEST_F(TariffRegistryTest, ProfileWithoutTariffGetsFallbackAndTheIdIsCreated) {
  const Tariff t = LoadProfileTariff(reg_, 1);
  EXPECT_EQ(t.block_index, 3);
  auto id = reg_.GetValue(platform::RegRoot::kLocalMachine, ProfileKeyPath(1), "currenttariffid");
  ASSERT_TRUE(id.ok());
  // The missing id is created as dword 0.
  EXPECT_EQ(id->dword, 0u);
  // An empty default text is not created.
  EXPECT_FALSE(
      reg_.GetValue(platform::RegRoot::kLocalMachine, ProfileKeyPath(1), "currenttariff").ok());
}

TEST_F(TariffRegistryTest, ConnectionTakesTheFirstMatchingProfileIgnoringCase) {
  StoreText(ProfileKeyPath(2), "ConnectionEntry", "Work");
  StoreText(ProfileKeyPath(2), "currenttariff", "0 1 1 1 0 0 0 6|Two");
  StoreText(ProfileKeyPath(4), "connectionentry", "WORK");
  StoreText(ProfileKeyPath(4), "currenttariff", "0 1 1 1 0 0 0 7|Four");
  // Both the value name and the stored text are matched ignoring case, and profiles are searched
  // in number order, so profile 2 wins over profile 4.
  EXPECT_EQ(TariffForConnection(reg_, "work").name, "Two");

  // No profile uses the connection: the built-in default with 10 KB blocks.
  EXPECT_EQ(TariffForConnection(reg_, "Internet"), DefaultTariff());
  // Looking does not create the keys of unused profiles.
  EXPECT_FALSE(KeyExists(ProfileKeyPath(1)));
  EXPECT_FALSE(KeyExists(ProfileKeyPath(5)));
}

TEST_F(TariffRegistryTest, AProfileWithoutConnectionEntryCountsGprs) {
  struct Case {
    const char* what;
    const char* entry1;  // profile 1's "connectionentry"; nullptr: no such value
    bool profile2;       // profile 2's key exists, without "connectionentry", tariff "Two"
    const char* name;
    int want_block;  // 0: want tariff "Two"
    const char* want_name;
  };
  const Case kCases[] = {
      {"the first profile has no value", nullptr, true, "gprs", 6, "One"},
      {"the second profile has no value", "Work", true, "GPRS", 7, "Two"},
      {"a profile never set up", "Work", false, "GPRS", 3, ""},
      {"another name does not match the default", nullptr, true, "Office", 2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The whole tree is removed before each case, which succeeds or finds it already gone.
    ASSERT_TRUE(reg_.DeleteKey(platform::RegRoot::kLocalMachine, "SOFTWARE").ok() ||
                !KeyExists("SOFTWARE"));
    StoreText(ProfileKeyPath(1), "currenttariff", "0 1 1 1 0 0 0 6|One");
    if (c.entry1) StoreText(ProfileKeyPath(1), "connectionentry", c.entry1);
    if (c.profile2) StoreText(ProfileKeyPath(2), "currenttariff", "0 1 1 1 0 0 0 7|Two");
    const Tariff t = TariffForConnection(reg_, c.name);
    EXPECT_EQ(t.block_index, c.want_block);
    EXPECT_EQ(t.name, c.want_name);
    // The default is not written.
    for (int n : {1, 2}) {
      EXPECT_EQ(reg_.GetValue(platform::RegRoot::kLocalMachine, ProfileKeyPath(n),
                              "connectionentry")
                    .ok(),
                n == 1 && c.entry1 != nullptr);
    }
    EXPECT_FALSE(KeyExists(ProfileKeyPath(3)));
  }
}

TEST_F(TariffRegistryTest, MatchedProfileWithoutTariffGetsTheFallback) {
  StoreText(ProfileKeyPath(1), "connectionentry", "Home");
  StoreText(ProfileKeyPath(3), "connectionentry", "Work");
  // Profile 3 matches but has no tariff of its own, so it gets the fallback with block index 3.
  EXPECT_EQ(TariffForConnection(reg_, "work").block_index, 3);
}

}  // namespace
}  // namespace common
