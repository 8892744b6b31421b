// A profile's stored tariff text ("%d %lf %lf %lf %lf %d %d %d|name"), as any program of the
// device may have written it: a refused text gives the fallback fields and keeps the name; an
// accepted one has finite prices, stores back to a text that reads the same, and prices any
// traffic without undefined behaviour.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/tariff.h"
#include "fuzz/fuzz_check.h"

namespace {

// Traffic of a period and of its billing month, from nothing to the counters' ends (and a
// period that reaches back before the month start).
constexpr uint32_t kTraffic[][2] = {
    {0, 0}, {1, 1}, {1000, 20000000}, {20000000, 1000}, {0xFFFFFFFF, 0xFFFFFFFF}, {5, 0xFFFFFFFF}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  common::Tariff tariff;
  tariff.name = "kept";
  if (!common::ParseTariff(text, &tariff)) {
    common::Tariff fallback;
    fallback.block_index = 3;
    fallback.name = "kept";
    FUZZ_CHECK(tariff == fallback);
    return 0;
  }
  FUZZ_CHECK(std::isfinite(tariff.additional_price) && std::isfinite(tariff.inclusive_mb) &&
             std::isfinite(tariff.monthly_payment) && std::isfinite(tariff.online_price));
  FUZZ_CHECK(text.ends_with(tariff.name));

  // Stored again, it reads the same (prices to the six decimals of the form), and a second
  // round changes nothing more.
  const std::string stored = common::FormatTariff(tariff);
  common::Tariff back;
  FUZZ_CHECK(common::ParseTariff(stored, &back));
  FUZZ_CHECK(back.name == tariff.name);
  FUZZ_CHECK(back.price_unit == tariff.price_unit && back.online_mode == tariff.online_mode &&
             back.hourly_rounding == tariff.hourly_rounding &&
             back.block_index == tariff.block_index);
  FUZZ_CHECK(std::fabs(back.inclusive_mb - tariff.inclusive_mb) <=
             1e-6 + 1e-15 * std::fabs(tariff.inclusive_mb));
  FUZZ_CHECK(common::FormatTariff(back) == stored);

  FUZZ_CHECK(common::PriceUnit(tariff.price_unit) > 0);
  FUZZ_CHECK(common::BlockSize(tariff.block_index) > 0);
  (void)common::InclusiveBytes(tariff);
  for (const auto& [a, b] : kTraffic) (void)common::DataCost(tariff, a, b);
  return 0;
}
