// Scenario files for the traffic driver: scripted transfers, one report per line, with the
// time after registration at which each is sent.
//
//   # comment
//   at=0.5 dir=recv bytes=1500 conn=GPRS prog="\Program Files\App\App.exe"
//   at=1 dir=send bytes=10 conn="My GPRS" conn2=Other bytes2=20 prog2=\Windows\x.exe adapter=1
//   at=2 dir=recv bytes=1460 conn=GPRS repeat=100000
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace netlog {

struct ScenarioReport {
  uint32_t at_ms = 0;  // after registration
  uint32_t direction = 0;
  uint32_t adapter = 0;
  uint32_t bytes = 0;
  std::string conn;
  std::string prog;  // phone path; "" = no program
  std::string conn2;
  uint32_t bytes2 = 0;
  std::string prog2;
  uint32_t repeat = 1;  // sent this many times in a row
  int line = 0;         // where it came from
  bool operator==(const ScenarioReport&) const = default;
};

// The longest line of a scenario, in bytes. A line with every field at its longest is about
// 3 KB; anything far longer is not a scenario (a binary file, a device read by mistake).
inline constexpr size_t kMaxScenarioLineBytes = 8192;

// The longest time a scenario may give (about 49 days, the range of a millisecond counter).
inline constexpr double kMaxScenarioSeconds = 4294967.0;

// One line of a scenario. `*has_report` is false for a blank or comment line. InvalidArgument
// with the reason for a bad line.
platform::Status ParseScenarioLine(std::string_view line, ScenarioReport* report, bool* has_report);

// A whole file's text. The reports come in order of time; reports with the same time keep the
// order of their lines. InvalidArgument "line N: reason" for the first bad line, also one longer
// than kMaxScenarioLineBytes (nothing of the file is then used).
platform::Result<std::vector<ScenarioReport>> ParseScenario(std::string_view text);

// Reads and parses the scenario file at `path`, line by line, so that memory stays bounded by
// the line limit and the reports. Only a regular file is read: a device or a pipe may never end
// (a FIFO is not waited on). Every failure is InvalidArgument with a message that starts with the
// path: "PATH: reason" when the file cannot be used (missing, unreadable, not a regular file),
// "PATH: line N: reason" for a bad line.
platform::Result<std::vector<ScenarioReport>> ReadScenarioFile(const std::string& path);

// A scenario file played as it is read: opening it reads the whole file once to check it (the
// same refusals as ReadScenarioFile), keeping only the count of reports, the program paths and,
// when its lines are not in order of time, 16 bytes a report line for the order; the reports
// are then read again one at a time. So memory does not grow with the file.
class ScenarioFile {
 public:
  static platform::Result<std::unique_ptr<ScenarioFile>> Open(const std::string& path);
  ~ScenarioFile();
  ScenarioFile(const ScenarioFile&) = delete;
  ScenarioFile& operator=(const ScenarioFile&) = delete;

  // Reports in the file, repeats counted.
  uint64_t total() const { return total_; }
  // Every prog= and prog2= path, once each, in the order of their first line.
  const std::vector<std::string>& programs() const { return programs_; }
  // The next report in order of time (reports of the same time in the order of their lines);
  // false after the last. A file changed since it was checked ends the play at its first bad
  // line, with the reason in `*error`.
  bool Next(ScenarioReport* report, std::string* error);

 private:
  ScenarioFile(std::string path, int fd);

  std::string path_;
  int fd_ = -1;
  uint64_t total_ = 0;
  std::vector<std::string> programs_;
  std::unique_ptr<class ScenarioLineReader> reader_;
  // Empty for a file in order of time, read on; otherwise (time, offset) of each report line.
  std::vector<std::pair<uint32_t, uint64_t>> order_;
  size_t next_ = 0;
};

}  // namespace netlog
