// netlogd's scenario files: any text is refused with the number of its bad line, or gives reports
// whose fields are in range, in order of time (lines in order within a time); written out again
// they read back the same; the file reader gives what the text gives.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/traffic_report.h"
#include "drivers/netlog/scenario.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"
#include "platform/core/text.h"

namespace {

using netlog::ScenarioReport;

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

// One line that reads back as `r` (values cannot hold a double quote, so quoting always works).
std::string LineOf(const ScenarioReport& r) {
  char at[32];
  std::snprintf(at, sizeof(at), "%u.%03u", r.at_ms / 1000, r.at_ms % 1000);
  std::string line = std::string("at=") + at + " dir=" + std::to_string(r.direction) +
                     " bytes=" + std::to_string(r.bytes) + " conn=" + Quoted(r.conn);
  if (!r.prog.empty()) line += " prog=" + Quoted(r.prog);
  if (!r.conn2.empty()) {
    line += " conn2=" + Quoted(r.conn2) + " bytes2=" + std::to_string(r.bytes2);
    if (!r.prog2.empty()) line += " prog2=" + Quoted(r.prog2);
  }
  if (r.adapter != 0) line += " adapter=" + std::to_string(r.adapter);
  if (r.repeat != 1) line += " repeat=" + std::to_string(r.repeat);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto reports = netlog::ParseScenario(text);
  auto from_file = netlog::ReadScenarioFile(fuzz::WriteScratch(text));
  FUZZ_CHECK(from_file.ok() == reports.ok());
  if (!reports.ok()) {
    FUZZ_CHECK(reports.code() == platform::ErrorCode::kInvalidArgument);
    FUZZ_CHECK(reports.status().message().starts_with("line "));
    FUZZ_CHECK(from_file.status().message().ends_with(": " + reports.status().message()));
    return 0;
  }
  FUZZ_CHECK(*from_file == *reports);

  std::string written;
  for (size_t i = 0; i < reports->size(); ++i) {
    const ScenarioReport& r = (*reports)[i];
    FUZZ_CHECK(r.line >= 1 && r.repeat >= 1);
    FUZZ_CHECK(platform::Utf16Length(r.conn) <= common::kReportNameMaxChars);
    FUZZ_CHECK(platform::Utf16Length(r.conn2) <= common::kReportNameMaxChars);
    FUZZ_CHECK(r.prog2.empty() || !r.conn2.empty());
    if (i > 0) {
      const ScenarioReport& before = (*reports)[i - 1];
      FUZZ_CHECK(before.at_ms < r.at_ms || (before.at_ms == r.at_ms && before.line < r.line));
    }
    // What netlogd sends of it.
    common::TrafficReport report;
    report.name = r.conn;
    report.second_name = r.conn2;
    (void)common::EncodeTrafficReport(report);
    written += LineOf(r) + "\n";
  }
  auto again = netlog::ParseScenario(written);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->size() == reports->size());
  for (size_t i = 0; i < again->size(); ++i) {
    ScenarioReport a = (*again)[i];
    a.line = (*reports)[i].line;
    FUZZ_CHECK(a == (*reports)[i]);
  }
  return 0;
}
