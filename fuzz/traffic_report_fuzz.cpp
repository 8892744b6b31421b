// The 1048-byte traffic report as the service receives it from any process: decoding never reads
// outside the block, gives valid UTF-8 names, and what was decoded encodes back to the same
// report (a name that fills its whole field loses its last character to the terminator).
#include <cstdint>
#include <span>
#include <string>

#include "common/traffic_report.h"
#include "fuzz/fuzz_check.h"
#include "platform/core/text.h"

namespace {

bool ValidUtf8(const std::string& s) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(s)) == s;
}

// What encoding keeps of a decoded name: all of it, or its first 254 units.
void CheckNameKept(const std::string& decoded, const std::string& again) {
  if (platform::Utf16Length(decoded) <= common::kReportNameMaxChars) {
    FUZZ_CHECK(again == decoded);
  } else {
    FUZZ_CHECK(decoded.starts_with(again));
    FUZZ_CHECK(platform::Utf16Length(again) + 2 >= common::kReportNameMaxChars);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const unsigned char> bytes(data, size);
  auto report = common::DecodeTrafficReport(bytes);
  FUZZ_CHECK(report.ok() == (size >= common::kTrafficReportSize));
  if (!report.ok()) return 0;
  for (const std::string* name : {&report->name, &report->second_name}) {
    FUZZ_CHECK(ValidUtf8(*name));
    FUZZ_CHECK(name->find('\0') == std::string::npos);
    FUZZ_CHECK(platform::Utf16Length(*name) <= common::kReportNameUnits);
  }

  auto block = common::EncodeTrafficReport(*report);
  auto again = common::DecodeTrafficReport(block);
  FUZZ_CHECK(again.ok());
  common::TrafficReport numbers = *again;
  numbers.name = report->name;
  numbers.second_name = report->second_name;
  FUZZ_CHECK(numbers == *report);
  CheckNameKept(report->name, again->name);
  CheckNameKept(report->second_name, again->second_name);
  // Once cut to fit, a report stays the same through any further round.
  FUZZ_CHECK(common::EncodeTrafficReport(*again) == block);
  return 0;
}
