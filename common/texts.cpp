#include "common/texts.h"

#include <charconv>

namespace common {
namespace {

constexpr int64_t kKilobyte = 1024;
constexpr int64_t kMegabyte = 1048576;
// Largest byte count still shown in kilobytes: (bytes + 511) must stay within 0xFFFFF.
constexpr int64_t kLastKilobyteAmount = 0xFFFFF - 511;
// Up to here megabytes get two decimals (just under 10 MB), above one.
constexpr int64_t kLastTwoDecimalAmount = 0x9FFFFF;

}  // namespace

std::string TrafficText(platform::Locale& locale, int64_t bytes) {
  if (bytes < kKilobyte) return locale.NumberToText(static_cast<double>(bytes)) + "B";
  if (bytes <= kLastKilobyteAmount) {
    return locale.NumberToText(static_cast<double>((bytes + 511) / kKilobyte)) + "KB";
  }
  // Cut in integers: the decimal digits are exact however large the amount, and dividing the
  // whole count of hundredths (or tenths) gives the double nearest to the decimal shown.
  const int64_t scale = bytes <= kLastTwoDecimalAmount ? 100 : 10;
  const int64_t units = (bytes / kMegabyte) * scale + (bytes % kMegabyte) * scale / kMegabyte;
  return locale.NumberToText(static_cast<double>(units) / static_cast<double>(scale)) + "MB";
}

std::string MoneyText(double value) {
  // As printf's "%.15g" in the C locale writes it, whatever the program's locale.
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, end);
}

}  // namespace common
