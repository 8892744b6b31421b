/*
 * Converts a TrafficReport to and from a fixed 1048-byte little-endian record: five 32-bit words,
 * two UTF-16LE name fields of kReportNameUnits units each, then two more words. Encoding writes
 * into a zeroed array, so name units that are not written stay zero and serve as terminator and
 * padding. Decoding reads the same offsets back and stops each name at its first zero unit. The
 * static_asserts tie the offsets to the field size and the total size, so changing
 * kReportNameUnits without moving the later offsets fails to compile.
 */
#include "common/traffic_report.h"

#include <string_view>

#include "platform/core/text.h"

namespace common {

namespace {

constexpr size_t kDirectionOffset = 0;
constexpr size_t kAdapterOffset = 4;
constexpr size_t kProgramOffset = 8;
constexpr size_t kBytesOffset = 12;
constexpr size_t kReservedOffset = 16;
constexpr size_t kNameOffset = 20;
constexpr size_t kSecondNameOffset = 530;
constexpr size_t kSecondProgramOffset = 1040;
constexpr size_t kSecondBytesOffset = 1044;
// Two bytes per UTF-16 unit; the asserts below make this 510 bytes, that is 255 units.
constexpr size_t kNameFieldBytes = kReportNameUnits * 2;
static_assert(kNameOffset + kNameFieldBytes == kSecondNameOffset);
static_assert(kSecondNameOffset + kNameFieldBytes == kSecondProgramOffset);
static_assert(kSecondBytesOffset + 4 == kTrafficReportSize);

// Least significant byte first: 0x12345678 is stored as 78 56 34 12, and Get32 reassembles it in
// the same order.
void Put32(unsigned char* at, uint32_t v) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(v >> (8 * b));
}

uint32_t Get32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void PutName(unsigned char* field, const std::string& name) {
  std::string le = platform::Utf8ToUtf16LeBytes(name);
  // The length in UTF-16 units is half the byte count of the converted text.
  size_t units = le.size() / 2;
  // A longer name is cut to kReportNameMaxChars units.
  if (units > kReportNameMaxChars) {
    units = kReportNameMaxChars;
    // Do not keep the high half of a surrogate pair whose low half was cut off.
    uint16_t last = static_cast<uint16_t>(static_cast<unsigned char>(le[2 * units - 2]) |
                                          static_cast<unsigned char>(le[2 * units - 1]) << 8);
    if (last >= 0xD800 && last <= 0xDBFF) --units;
  }
  for (size_t i = 0; i < units * 2; ++i) field[i] = static_cast<unsigned char>(le[i]);
  // The array starts zeroed: the terminator and the padding are already there.
}

// Counts units up to the first zero unit or the end of the field, so a field without a terminator
// still yields at most kReportNameUnits units.
std::string GetName(const unsigned char* field) {
  size_t units = 0;
  while (units < kReportNameUnits && (field[2 * units] | field[2 * units + 1]) != 0) ++units;
  return platform::Utf16LeBytesToUtf8(
      std::string_view(reinterpret_cast<const char*>(field), units * 2));
}

}  // namespace

std::array<unsigned char, kTrafficReportSize> EncodeTrafficReport(const TrafficReport& report) {
  std::array<unsigned char, kTrafficReportSize> out{};
  Put32(&out[kDirectionOffset], report.direction);
  Put32(&out[kAdapterOffset], report.adapter_announcement);
  Put32(&out[kProgramOffset], report.program);
  Put32(&out[kBytesOffset], report.bytes);
  Put32(&out[kReservedOffset], report.reserved);
  PutName(&out[kNameOffset], report.name);
  PutName(&out[kSecondNameOffset], report.second_name);
  Put32(&out[kSecondProgramOffset], report.second_program);
  Put32(&out[kSecondBytesOffset], report.second_bytes);
  return out;
}

platform::Result<TrafficReport> DecodeTrafficReport(std::span<const unsigned char> bytes) {
  // Shorter input is refused before anything is read; longer input is accepted and the bytes past
  // kTrafficReportSize are ignored.
  if (bytes.size() < kTrafficReportSize) {
    return platform::Status::InvalidArgument("traffic report of " + std::to_string(bytes.size()) +
                                             " bytes, expected 1048");
  }
  const unsigned char* p = bytes.data();
  TrafficReport report;
  report.direction = Get32(p + kDirectionOffset);
  report.adapter_announcement = Get32(p + kAdapterOffset);
  report.program = Get32(p + kProgramOffset);
  report.bytes = Get32(p + kBytesOffset);
  // The reserved word is decoded too, so decoding and then encoding reproduces it.
  report.reserved = Get32(p + kReservedOffset);
  report.name = GetName(p + kNameOffset);
  report.second_name = GetName(p + kSecondNameOffset);
  report.second_program = Get32(p + kSecondProgramOffset);
  report.second_bytes = Get32(p + kSecondBytesOffset);
  return report;
}

}  // namespace common
