// The texts in which the service shows amounts of data and money.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/locale.h"

namespace common {

// "500B", "2KB", "0.99MB", "10MB", "5.5MB": bytes below 1024 as bytes, up to 1023 KB in rounded
// kilobytes, above in megabytes cut (not rounded) to two decimals below 10 MB and one decimal from
// 10 MB on. The number is written by the locale's number-to-text conversion, so the decimal
// separator is the user's; the units are fixed and not translated.
std::string TrafficText(platform::Locale& locale, int64_t bytes);

// The value with "%.*g" and precision 15: no trailing zeros, exponent form when very large or
// small.
std::string MoneyText(double value);

}  // namespace common
