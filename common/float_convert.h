// Float-to-integer conversions that truncate toward zero like a C cast but never overflow:
// stored settings are user data, so NaN, infinities and huge values must give a defined number.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace common {

// Truncates toward zero; NaN gives 0, values beyond the range give the nearest limit.
inline int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Truncates toward zero; NaN and negative values give 0, values from 2^64 on give 2^64 - 1.
inline uint64_t TruncToUint64(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// Truncates toward zero; NaN and negative values give 0, values from 2^32 on give 2^32 - 1.
inline uint32_t TruncToUint32(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

}  // namespace common
