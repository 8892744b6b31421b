// The 1048-byte traffic report the traffic-reporting driver sends to the service window by
// WM_COPYDATA, one per observed transfer: a byte codec, names as UTF-16LE on the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/result.h"

namespace common {

inline constexpr size_t kTrafficReportSize = 1048;
// Each name field holds 255 UTF-16 code units: at most 254 characters plus the terminator.
inline constexpr size_t kReportNameUnits = 255;
inline constexpr size_t kReportNameMaxChars = kReportNameUnits - 1;

inline constexpr uint32_t kDirectionReceived = 0;
inline constexpr uint32_t kDirectionSent = 1;  // any other value counts as received

struct TrafficReport {
  uint32_t direction = kDirectionReceived;
  uint32_t adapter_announcement = 0;  // 1: `name` is the adapter that carried the transfer
  uint32_t program = 0;               // module handle of the program that moved the data
  uint32_t bytes = 0;
  uint32_t reserved = 0;
  std::string name;         // connection name, UTF-8
  std::string second_name;  // a second connection; empty when unused
  uint32_t second_program = 0;
  uint32_t second_bytes = 0;  // always counted as sent

  bool sent() const { return direction == kDirectionSent; }
  bool announces_adapter() const { return adapter_announcement == 1; }
  bool operator==(const TrafficReport&) const = default;
};

// Names longer than 254 UTF-16 units are cut there (never inside a surrogate pair); every name
// is written with its terminator and the rest of its field zeroed.
std::array<unsigned char, kTrafficReportSize> EncodeTrafficReport(const TrafficReport& report);

// InvalidArgument for a block shorter than 1048 bytes; bytes past the end are ignored. A name
// ends at its first zero unit; a name field without any zero is taken whole (255 units), so a
// driver that fills the field completely loses nothing and the read never leaves the field.
// Invalid UTF-16 (a lone surrogate) becomes U+FFFD.
platform::Result<TrafficReport> DecodeTrafficReport(std::span<const unsigned char> bytes);

}  // namespace common
