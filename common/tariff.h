// The tariff a profile is priced under: its record and stored text form, the price-unit and
// data-block tables, and the data cost rule shared by the service, the charts and the reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/registry.h"

namespace common {

// The tariff catalogue below the product key: text values named by the tariff id ("%d").
inline constexpr std::string_view kTariffCatalogueKeyPath =
    "SOFTWARE\\Quorlane\\Tallyband\\tariffs";
inline constexpr std::string_view kCurrentTariffIdValue = "currenttariffid";
inline constexpr std::string_view kCurrentTariffValue = "currenttariff";
inline constexpr std::string_view kConnectionEntryValue = "connectionentry";
inline constexpr std::string_view kDefaultConnectionEntry = "GPRS";

enum OnlineChargeMode : int32_t {
  kOnlineChargeNone = 0,
  kOnlineChargePerHour = 1,
  kOnlineChargePerDay = 2,
};

struct Tariff {
  int32_t price_unit = 0;          // PriceUnit code of the additional data price
  double additional_price = 1.9;   // money per price unit beyond the inclusive data
  double inclusive_mb = 20.0;      // megabytes included in the monthly payment
  double monthly_payment = 39.95;  // money per billing month
  double online_price = 0.0;       // money per hour or per day online
  int32_t online_mode = kOnlineChargeNone;
  int32_t hourly_rounding = 0;  // carried for the tariff page; not used in cost figures
  int32_t block_index = 2;      // BlockSize code; 0 = don't round
  std::string name;
  bool operator==(const Tariff&) const = default;
};

// The built-in default (10 KB blocks).
Tariff DefaultTariff();

// Reads "<8 numbers>|<name>". On success fills every field of *tariff. On failure (no "|", fewer
// than eight numbers, or a number that is not finite) sets fields 1..8 to the fallback values
// (0 1.9 20 39.95 0 0 0 3, i.e. 100 KB blocks) and leaves the name as it was.
bool ParseTariff(std::string_view text, Tariff* tariff);
// "%d %lf %lf %lf %lf %d %d %d|name", e.g. "0 1.900000 20.000000 39.950000 0.000000 0 0 2|Home".
std::string FormatTariff(const Tariff& tariff);

// Bytes of a price unit code; unknown codes mean 1 MB.
uint32_t PriceUnit(int32_t code);
// Bytes of a data block code; 0 and unknown codes mean 1 (no rounding).
uint32_t BlockSize(int32_t code);

// Inclusive megabytes in bytes, truncated (saturating at the int64 range; NaN gives 0).
int64_t InclusiveBytes(const Tariff& tariff);
// Monthly payment spread over the inclusive bytes; 0 when there is no inclusive data.
double InclusivePricePerByte(const Tariff& tariff);
double ExtraPricePerByte(const Tariff& tariff);
// The cost of `a` bytes that belong to a billing month of `b` bytes in total.
double DataCost(const Tariff& tariff, uint32_t a, uint32_t b);

// The tariff of profile 1..5 under the registry access rules: the catalogue entry named by a
// non-zero "currenttariffid", else the profile's own "currenttariff". A missing or unreadable text
// gives ParseTariff's fallback fields (100 KB blocks).
Tariff LoadProfileTariff(platform::Registry& registry, int profile);

// The tariff of the first profile whose "connectionentry" equals `connection_name` (ignoring
// case), or DefaultTariff() when none does. Profiles without a key or without an entry match
// nothing, and looking creates neither.
Tariff TariffForConnection(platform::Registry& registry, std::string_view connection_name);

}  // namespace common
