// The record of programs outside the system that the device started: each stand-in program
// (control panel, help viewer, mail, browser, data disconnect) appends one line to
// run/started.log, which tests and `devicectl started` read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace standins {

struct StartedRecord {
  std::string time;          // UTC, "2026-12-12T13:04:07.123Z"
  uint32_t pid = 0;
  std::string program;       // phone path, e.g. "\Windows\ctlpnl.exe"
  std::string command_line;  // as the program received it
  int show = 1;              // the show state it was asked for
  bool operator==(const StartedRecord&) const = default;
};

std::filesystem::path StartedLogPath(const std::filesystem::path& device_root);
// Appends one record as one line (one write, so records of programs started at the same time
// do not mix).
platform::Status AppendStartedRecord(const std::filesystem::path& device_root,
                                     const StartedRecord& record);
// All records, oldest first; none when nothing was started yet. Lines that cannot be read
// (a torn write) are skipped.
platform::Result<std::vector<StartedRecord>> ReadStartedRecords(
    const std::filesystem::path& device_root);
// The current UTC time in the record's form.
std::string UtcTimestamp();

}  // namespace standins
