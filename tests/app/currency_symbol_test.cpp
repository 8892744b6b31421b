#include <gtest/gtest.h>

#include "app/app_context.h"
#include "tests/common/texts_fake_locale.h"

namespace app {
namespace {

// A locale whose currency format of 0 is a given text.
class ZeroLocale : public common::testing::NumberLocale {
 public:
  explicit ZeroLocale(std::string zero) : zero_(std::move(zero)) {}
  std::string FormatCurrency(double) override { return zero_; }

 private:
  std::string zero_;
};

TEST(CurrencySymbolTest, TheTextBeforeOrAfterTheNumber) {
  const struct {
    const char* zero;
    const char* symbol;
  } kCases[] = {
      {"$0.00", "$"},      {"0,00 €", "€"}, {"kr 0,00", "kr"},
      {"0.00 USD", "USD"}, {"0", ""},       {"", "$"},  // the format gave nothing
      {"CHF", "CHF"},  // no zero at all: everything after the (missing) last zero
  };
  for (const auto& c : kCases) {
    ZeroLocale locale(c.zero);
    EXPECT_EQ(CurrencySymbolOf(locale), c.symbol) << c.zero;
  }
}

}  // namespace
}  // namespace app
