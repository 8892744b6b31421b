#include "common/tariff.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/c_numeric_locale.h"
#include "common/float_convert.h"
#include "common/settings.h"
#include "platform/core/text.h"

namespace common {
namespace {

constexpr char kTariffFormat[] = "%d %lf %lf %lf %lf %d %d %d";

// What a profile gets when its stored text cannot be read. The block index differs from the
// built-in default on purpose: profiles have always fallen back to 100 KB blocks.
void SetFallbackFields(Tariff* t) {
  t->price_unit = 0;
  t->additional_price = 1.9;
  t->inclusive_mb = 20.0;
  t->monthly_payment = 39.95;
  t->online_price = 0.0;
  t->online_mode = kOnlineChargeNone;
  t->hourly_rounding = 0;
  t->block_index = 3;
}

}  // namespace

Tariff DefaultTariff() { return Tariff{}; }

bool ParseTariff(std::string_view text, Tariff* tariff) {
  const size_t bar = text.find('|');
  // Copied so that sscanf sees a terminated string; no "|" leaves the numeric part empty.
  const std::string numbers(bar == std::string_view::npos ? std::string_view()
                                                          : text.substr(0, bar));
  Tariff t;
  CNumericLocale c_locale;
  const int fields = std::sscanf(numbers.c_str(), kTariffFormat, &t.price_unit, &t.additional_price,
                                 &t.inclusive_mb, &t.monthly_payment, &t.online_price,
                                 &t.online_mode, &t.hourly_rounding, &t.block_index);
  const bool finite = std::isfinite(t.additional_price) && std::isfinite(t.inclusive_mb) &&
                      std::isfinite(t.monthly_payment) && std::isfinite(t.online_price);
  if (fields != 8 || !finite) {
    SetFallbackFields(tariff);
    return false;
  }
  t.name = std::string(text.substr(bar + 1));
  *tariff = std::move(t);
  return true;
}

std::string FormatTariff(const Tariff& t) {
  CNumericLocale c_locale;
  const int n = std::snprintf(nullptr, 0, kTariffFormat, t.price_unit, t.additional_price,
                              t.inclusive_mb, t.monthly_payment, t.online_price, t.online_mode,
                              t.hourly_rounding, t.block_index);
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, kTariffFormat, t.price_unit, t.additional_price,
                t.inclusive_mb, t.monthly_payment, t.online_price, t.online_mode, t.hourly_rounding,
                t.block_index);
  out += '|';
  out += t.name;
  return out;
}

uint32_t PriceUnit(int32_t code) {
  static constexpr uint32_t kBytes[] = {1048576, 102400, 10240, 1024, 262144,
                                        30720,   20480,  51200, 512};
  if (code < 0 || code >= static_cast<int32_t>(std::size(kBytes))) return 1048576;
  return kBytes[code];
}

uint32_t BlockSize(int32_t code) {
  static constexpr uint32_t kBytes[] = {1,      1024,  10240, 102400, 25600, 51200, 76800,
                                        262144, 20480, 30720, 40960,  5120,  512};
  if (code < 0 || code >= static_cast<int32_t>(std::size(kBytes))) return 1;
  return kBytes[code];
}

int64_t InclusiveBytes(const Tariff& t) { return TruncToInt64(t.inclusive_mb * 1048576.0); }

double InclusivePricePerByte(const Tariff& t) {
  if (t.inclusive_mb == 0.0) return 0.0;
  return t.monthly_payment / (t.inclusive_mb * 1048576.0);
}

double ExtraPricePerByte(const Tariff& t) {
  return t.additional_price * (1.0 / static_cast<double>(PriceUnit(t.price_unit)));
}

double DataCost(const Tariff& t, uint32_t a, uint32_t b) {
  const int64_t inclusive = InclusiveBytes(t);
  if (inclusive <= static_cast<int64_t>(b)) {
    // b - a wraps when the period reaches back before the month start; those bytes then all
    // count as beyond the inclusive data.
    const uint32_t before = b - a;
    if (inclusive <= static_cast<int64_t>(before))
      return static_cast<double>(a) * ExtraPricePerByte(t);
    const int64_t inside = static_cast<int64_t>(a) + inclusive - static_cast<int64_t>(b);
    const int64_t beyond = static_cast<int64_t>(b) - inclusive;
    return static_cast<double>(inside) * InclusivePricePerByte(t) +
           static_cast<double>(beyond) * ExtraPricePerByte(t);
  }
  return static_cast<double>(a) * InclusivePricePerByte(t);
}

Tariff LoadProfileTariff(platform::Registry& registry, int profile) {
  SettingsKey key = ProfileKey(registry, profile);
  const uint32_t id = key.ReadDword(kCurrentTariffIdValue, 0);
  std::string text;
  if (id != 0) {
    SettingsKey catalogue(registry, platform::RegRoot::kLocalMachine,
                          std::string(kTariffCatalogueKeyPath));
    text = catalogue.ReadText(std::to_string(id), "");
  } else {
    text = key.ReadText(kCurrentTariffValue, "");
  }
  Tariff tariff;
  ParseTariff(text, &tariff);  // a failure leaves the fallback fields, which is what we want
  return tariff;
}

Tariff TariffForConnection(platform::Registry& registry, std::string_view connection_name) {
  for (int n = kFirstProfile; n <= kLastProfile; ++n) {
    const std::string path = ProfileKeyPath(n);
    // A profile that names no connection entry counts "GPRS", the entry's default; looking
    // creates neither the value nor the key of a profile never set up.
    const bool exists = registry.OpenKey(platform::RegRoot::kLocalMachine, path).ok();
    const std::string entry =
        exists ? SettingsKey(registry, platform::RegRoot::kLocalMachine, path)
                     .TryReadText(kConnectionEntryValue)
                     .value_or(std::string(kDefaultConnectionEntry))
               : std::string(kDefaultConnectionEntry);
    if (entry.empty() || !platform::EqualsIgnoreCase(entry, connection_name)) continue;
    if (exists) return LoadProfileTariff(registry, n);
    Tariff fallback;
    ParseTariff("", &fallback);  // no stored tariff: the fallback fields
    return fallback;
  }
  return DefaultTariff();
}

}  // namespace common
