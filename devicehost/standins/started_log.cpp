/*
 * Keeps the device's run/started.log as one JSON object per line. AppendStartedRecord formats a
 * record and adds it with a single append-mode write, and ReadStartedRecords parses the file back
 * line by line, dropping lines that are not whole records. Both find the file through
 * StartedLogPath under the device root, and UtcTimestamp gives the time text that writers put in
 * each record.
 */
#include "devicehost/standins/started_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

namespace standins {

namespace fs = std::filesystem;
using platform::Result;
using platform::Status;

fs::path StartedLogPath(const fs::path& device_root) {
  return device_root / "run" / "started.log";
}

std::string UtcTimestamp() {
  auto now = std::chrono::system_clock::now();
  // The clock is cut to whole milliseconds once, and both parts come from that count. For example,
  // 86,400,123 ms gives 86,400 s for gmtime_r and 123 for the fraction, so the seconds and the
  // fraction cannot disagree.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count() % 1000));
  return text;
}

Status AppendStartedRecord(const fs::path& device_root, const StartedRecord& record) {
  fs::path path = StartedLogPath(device_root);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  nlohmann::json line = {{"time", record.time},
                         {"pid", record.pid},
                         {"program", record.program},
                         {"command_line", record.command_line},
                         {"show", record.show}};
  // Invalid UTF-8 in a command line is kept visible rather than refused.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // O_APPEND with one write of the whole line keeps lines from programs that write at once from
  // mixing. dump(-1) puts no newlines inside the object, so each record stays on one line.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, "open " + path.string());
  ssize_t written = ::write(fd, text.data(), text.size());
  // errno is kept before close, which may change it. A short write with no error is reported as
  // EIO.
  int err = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(text.size())) {
    return Status::FromErrno(written < 0 ? err : EIO, "write " + path.string());
  }
  return Status::Ok();
}

Result<std::vector<StartedRecord>> ReadStartedRecords(const fs::path& device_root) {
  std::vector<StartedRecord> records;
  fs::path path = StartedLogPath(device_root);
  std::ifstream in(path);
  if (!in) {
    std::error_code ec;
    // A log that does not exist yet means nothing was started, so the result is an empty list, not
    // an error.
    if (!fs::exists(path, ec)) return records;
    return Status::IoError("cannot read " + path.string());
  }
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) continue;
    StartedRecord record;
    try {
      // Missing fields take the defaults given here (show 1, pid 0). A field that is present with
      // the wrong type makes value throw, and that line is dropped.
      record.time = json.value("time", "");
      record.pid = json.value("pid", 0u);
      record.program = json.value("program", "");
      record.command_line = json.value("command_line", "");
      record.show = json.value("show", 1);
    } catch (const nlohmann::json::exception&) {
      continue;  // a field of the wrong type: not one of our lines
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace standins
