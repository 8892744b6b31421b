/*
 * Parses scenario text, where each line holds key=value fields for one traffic report, into
 * ScenarioReport values. ParseScenario and ReadScenarioFile feed lines to a collector that numbers
 * them, stops at the first bad one and sorts the reports by time. ScenarioFile::Open instead
 * checks the whole file once, keeping only the repeat-counted total and the program paths. When
 * lines are out of time order, it also stores each report line's offset, sorted by time.
 * ScenarioFile::Next then reads each line again through ScenarioLineReader, which uses pread with
 * bounded memory, and parses it a second time.
 */
#include "drivers/netlog/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "common/traffic_report.h"
#include "platform/core/text.h"

namespace netlog {

using platform::Status;

namespace {

// '\r' counts as a blank, so a CRLF line ends its last value cleanly.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into key=value fields; a value in double quotes may hold blanks and "#".
Status SplitFields(std::string_view line, std::vector<std::pair<std::string, std::string>>* out) {
  // Example: `at=1.5 conn="My net" # note` yields at=1.5 and conn=My net; a '#' outside quotes
  // ends the line.
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != '=' && !IsBlank(line[i]) && line[i] != '#') ++i;
    std::string key(line.substr(start, i - start));
    // A key ended by a blank, a '#' or the end of the line (e.g. "bytes 5") is rejected here; "=5"
    // gets past this and fails as an empty key.
    if (i >= line.size() || line[i] != '=') {
      return Status::InvalidArgument("field \"" + key + "\" has no '=' and a value");
    }
    if (key.empty()) return Status::InvalidArgument("a field has no name before '='");
    ++i;
    std::string value;
    // A quoted value runs to the next double quote and may hold '=', '#' and blanks; there is no
    // escape for a quote inside it.
    if (i < line.size() && line[i] == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        return Status::InvalidArgument("the value of " + key + " has no closing double quote");
      }
      value = std::string(line.substr(i + 1, close - i - 1));
      i = close + 1;
      // Rejects `conn="a"b`, where text sticks to the closing quote.
      if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
        return Status::InvalidArgument("a blank must follow the closing quote of " + key);
      }
    } else {
      start = i;
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') ++i;
      value = std::string(line.substr(start, i - start));
      // An unquoted value with a quote (conn=a"b) is rejected, so an unbalanced quote never passes
      // silently.
      if (value.find('"') != std::string::npos) {
        return Status::InvalidArgument("the value of " + key + " has a stray double quote");
      }
    }
    out->emplace_back(std::move(key), std::move(value));
  }
  return Status::Ok();
}

// A "0x" prefix switches to base 16 only when a digit follows; "0x16" gives 22. Anything that is
// not a whole number, such as a sign, trailing text like "12k" or a value beyond uint32_t, fails.
Status ParseU32(const std::string& key, const std::string& text, uint32_t* v) {
  std::string_view s = text;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    return Status::InvalidArgument(key + "=" + text + " is not a number from 0 to 4294967295");
  }
  return Status::Ok();
}

// The character scan comes first because from_chars for double would also accept exponents, "inf",
// "nan" and '-'. Only digits and at most one dot pass, with at least one digit, so "1.5" gives
// 1500 ms and ".5" gives 500, while "1e3" is refused.
Status ParseSeconds(const std::string& text, uint32_t* ms) {
  bool digit = false;
  int dots = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      ++dots;
    } else {
      digit = false;
      dots = 2;
      break;
    }
  }
  double seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // After the kMaxScenarioSeconds bound, the clamp to 4294967295 keeps rounding at the top of the
  // range from overflowing uint32_t.
  if (!digit || dots > 1 || ec != std::errc() || end != text.data() + text.size() ||
      seconds > kMaxScenarioSeconds) {
    return Status::InvalidArgument("at=" + text + " is not a time in seconds (e.g. 0, 1.5)" +
                                   " up to 4294967");
  }
  *ms = static_cast<uint32_t>(std::min(std::llround(seconds * 1000.0), 4294967295LL));
  return Status::Ok();
}

// Length is counted in UTF-16 units, not bytes, against kReportNameMaxChars.
Status CheckName(const std::string& key, const std::string& name) {
  if (platform::Utf16Length(name) > common::kReportNameMaxChars) {
    return Status::InvalidArgument(key + " is longer than " +
                                   std::to_string(common::kReportNameMaxChars) + " characters");
  }
  return Status::Ok();
}

}  // namespace

// A blank or comment-only line returns Ok with *has_report false; *report is written only when the
// whole line is valid.
Status ParseScenarioLine(std::string_view line, ScenarioReport* report, bool* has_report) {
  *has_report = false;
  std::vector<std::pair<std::string, std::string>> fields;
  Status split = SplitFields(line, &fields);
  if (!split.ok()) return split;
  if (fields.empty()) return Status::Ok();

  static const char* const kKeys[] = {"at",    "dir",    "bytes", "conn",    "prog",
                                      "conn2", "bytes2", "prog2", "adapter", "repeat"};
  std::map<std::string, std::string> values;
  for (auto& [key, value] : fields) {
    if (std::find(std::begin(kKeys), std::end(kKeys), std::string_view(key)) == std::end(kKeys)) {
      return Status::InvalidArgument(
          "unknown field \"" + key +
          "\" (known: at dir bytes conn prog conn2 bytes2 prog2 adapter repeat)");
    }
    // A repeated key is refused instead of letting the later value win.
    if (!values.emplace(key, value).second) {
      return Status::InvalidArgument("field " + key + " is given twice");
    }
  }
  // conn must be present but may be empty ("conn="), unlike conn2.
  for (const char* required : {"at", "dir", "bytes", "conn"}) {
    if (!values.count(required)) {
      return Status::InvalidArgument(std::string("field ") + required + "= is missing");
    }
  }
  // conn2 and bytes2 come both or neither, and prog2 only with them.
  if (values.count("conn2") != values.count("bytes2")) {
    return Status::InvalidArgument("conn2= and bytes2= go together");
  }
  if (values.count("prog2") && !values.count("conn2")) {
    return Status::InvalidArgument("prog2= needs conn2= and bytes2=");
  }

  ScenarioReport r;
  Status s = ParseSeconds(values["at"], &r.at_ms);
  if (!s.ok()) return s;
  // dir takes "send", "recv" or a raw number, e.g. dir=0x2.
  const std::string& dir = values["dir"];
  if (dir == "send") {
    r.direction = common::kDirectionSent;
  } else if (dir == "recv") {
    r.direction = common::kDirectionReceived;
  } else if (!ParseU32("dir", dir, &r.direction).ok()) {
    return Status::InvalidArgument("dir=" + dir + " is not send, recv or a number");
  }
  if (!(s = ParseU32("bytes", values["bytes"], &r.bytes)).ok()) return s;
  r.conn = values["conn"];
  if (!(s = CheckName("conn", r.conn)).ok()) return s;
  // When prog is absent, values["prog"] inserts an empty string, which ProgramHandles maps to
  // handle 0.
  r.prog = values["prog"];
  if (values.count("conn2")) {
    r.conn2 = values["conn2"];
    if (r.conn2.empty()) return Status::InvalidArgument("conn2= is empty");
    if (!(s = CheckName("conn2", r.conn2)).ok()) return s;
    if (!(s = ParseU32("bytes2", values["bytes2"], &r.bytes2)).ok()) return s;
    r.prog2 = values["prog2"];
  }
  // adapter and repeat keep ScenarioReport's defaults when absent.
  if (values.count("adapter") && !(s = ParseU32("adapter", values["adapter"], &r.adapter)).ok()) {
    return s;
  }
  if (values.count("repeat")) {
    if (!(s = ParseU32("repeat", values["repeat"], &r.repeat)).ok()) return s;
    if (r.repeat == 0) return Status::InvalidArgument("repeat=0 sends nothing; leave the line out");
  }
  *report = std::move(r);
  *has_report = true;
  return Status::Ok();
}

namespace {

// Numbers the lines of a file as they come and keeps their reports.
class ScenarioCollector {
 public:
  // Every line is counted, blank and comment lines included, so error numbers match the file; the
  // length limit is checked before parsing.
  Status Line(std::string_view line) {
    ++lines_;
    if (line.size() > kMaxScenarioLineBytes) return Error(lines_, TooLongReason());
    ScenarioReport report;
    bool has_report = false;
    Status s = ParseScenarioLine(line, &report, &has_report);
    if (!s.ok()) return Error(lines_, s.message());
    if (has_report) {
      report.line = lines_;
      reports_.push_back(std::move(report));
    }
    return Status::Ok();
  }

  // The stable sort keeps lines of equal time in file order: lines at 2, 1, 1 (in that order) come
  // out as the two at 1, then 2. The reports are moved out.
  std::vector<ScenarioReport> Finish() {
    std::stable_sort(
        reports_.begin(), reports_.end(),
        [](const ScenarioReport& a, const ScenarioReport& b) { return a.at_ms < b.at_ms; });
    return std::move(reports_);
  }

 private:
  static std::string TooLongReason() {
    return "the line is longer than " + std::to_string(kMaxScenarioLineBytes) + " bytes";
  }
  static Status Error(int line, const std::string& reason) {
    return Status::InvalidArgument("line " + std::to_string(line) + ": " + reason);
  }

  int lines_ = 0;
  std::vector<ScenarioReport> reports_;
};

}  // namespace

// A final line without '\n' is still parsed; a trailing '\n' adds no empty line, because the loop
// stops when the text is used up.
platform::Result<std::vector<ScenarioReport>> ParseScenario(std::string_view text) {
  ScenarioCollector collector;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    Status s = collector.Line(text.substr(0, eol));
    if (!s.ok()) return s;
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
  }
  return collector.Finish();
}

// The lines of a scenario file, one at a time, with the offset of each; memory is bounded by the
// longest line allowed.
class ScenarioLineReader {
 public:
  // The descriptor is not owned; block_size sets how much each pread fetches.
  ScenarioLineReader(int fd, size_t block_size) : fd_(fd), block_(block_size) {}

  // The next line is the one at `offset`.
  void Seek(uint64_t offset) {
    // Drops buffered data, so the following Next reads from `offset` with a fresh pread.
    offset_ = offset;
    pos_ = end_ = 0;
  }

  // The next line (without its '\n') in `*line`, valid until the next call; false at the end.
  // A line longer than the limit is InvalidArgument "line too long", a read error IoError.
  platform::Result<bool> Next(std::string_view* line, uint64_t* offset) {
    // A line that lies wholly in the buffer is returned as a view into block_ without copying.
    // Example: a buffer holding "ab\ncd" gives "ab", advances offset_ by 3 and keeps "cd" for the
    // next call.
    pending_.clear();
    *offset = offset_;
    for (;;) {
      std::string_view data(block_.data() + pos_, end_ - pos_);
      size_t eol = data.find('\n');
      if (eol != std::string_view::npos) {
        pos_ += eol + 1;
        offset_ += pending_.size() + eol + 1;
        if (pending_.empty()) {
          *line = data.substr(0, eol);
        } else {
          // Capping the appended piece at kMaxScenarioLineBytes + 1 keeps pending_ bounded even
          // when the '\n' comes late in the block.
          pending_.append(data.substr(0, std::min(eol, kMaxScenarioLineBytes + 1)));
          *line = pending_;
        }
        return true;
      }
      // No '\n' remains in the buffer: the line is refused once it exceeds the limit, before any
      // more is read.
      if (pending_.size() + data.size() > kMaxScenarioLineBytes) {
        return Status::InvalidArgument("line too long");
      }
      pending_.append(data);
      pos_ = end_ = 0;
      ssize_t n;
      // The read starts at the first byte not buffered yet (offset_ plus pending_). Explicit
      // offsets mean the descriptor's file position is never used, so Seek needs no lseek; EINTR
      // is retried.
      do {
        n = ::pread(fd_, block_.data(), block_.size(),
                    static_cast<off_t>(offset_ + pending_.size()));
      } while (n < 0 && errno == EINTR);
      if (n < 0) return Status::IoError(std::strerror(errno));
      // At end of file, leftover pending bytes form a final line without '\n'.
      if (n == 0) {
        if (pending_.empty()) return false;
        offset_ += pending_.size();
        *line = pending_;
        return true;  // the last line has no '\n'
      }
      end_ = static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  std::vector<char> block_;
  uint64_t offset_ = 0;  // of the first byte not handed out yet
  size_t pos_ = 0, end_ = 0;
  std::string pending_;  // the start of a line whose end was not read yet
};

namespace {

// Opens a scenario file for reading: only a regular file (a device or a pipe may never end, and
// a FIFO is not waited on). The descriptor, or InvalidArgument "PATH: reason".
platform::Result<int> OpenScenario(const std::string& path) {
  auto fail = [&](const std::string& reason) {
    return Status::InvalidArgument(path + ": " + reason);
  };
  // O_NONBLOCK stops a FIFO from blocking the open while it waits for a writer, so fstat can then
  // refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return fail(std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    const char* what = S_ISDIR(st.st_mode)                          ? "a directory"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISFIFO(st.st_mode)                       ? "a pipe"
                                                                    : "a special file";
    return fail(std::string("not a regular file (") + what + ")");
  }
  return fd;
}

// Hands every line of the file to `each(line, offset)` (a Status); the first failure, as
// "PATH: line N: reason" or "PATH: reason".
template <typename Each>
Status ForEachLine(const std::string& path, int fd, Each&& each) {
  ScenarioLineReader reader(fd, 64 * 1024);
  int number = 0;
  for (;;) {
    std::string_view line;
    uint64_t offset = 0;
    platform::Result<bool> more = reader.Next(&line, &offset);
    // number counts each Next call, so a too-long error names the line that failed.
    ++number;
    if (!more.ok()) {
      // Next fails only with IoError or "line too long"; the first gets just the path, the second
      // a line number.
      if (more.status().code() == platform::ErrorCode::kIoError) {
        return Status::InvalidArgument(path + ": " + more.status().message());
      }
      return Status::InvalidArgument(path + ": line " + std::to_string(number) +
                                     ": the line is longer than " +
                                     std::to_string(kMaxScenarioLineBytes) + " bytes");
    }
    if (!*more) return Status::Ok();
    if (Status s = each(line, offset); !s.ok()) {
      return Status::InvalidArgument(path + ": " + s.message());
    }
  }
}

}  // namespace

platform::Result<std::vector<ScenarioReport>> ReadScenarioFile(const std::string& path) {
  platform::Result<int> fd = OpenScenario(path);
  if (!fd.ok()) return fd.status();
  // Closes the descriptor on every return path of this function.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{*fd};
  ScenarioCollector collector;
  Status s = ForEachLine(path, *fd, [&](std::string_view line, uint64_t) {
    return collector.Line(line);
  });
  if (!s.ok()) return s;
  return collector.Finish();
}

ScenarioFile::ScenarioFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

ScenarioFile::~ScenarioFile() { ::close(fd_); }

// The first pass stops at the first bad line, so a scenario is never played partly.
platform::Result<std::unique_ptr<ScenarioFile>> ScenarioFile::Open(const std::string& path) {
  platform::Result<int> fd = OpenScenario(path);
  if (!fd.ok()) return fd.status();
  std::unique_ptr<ScenarioFile> file(new ScenarioFile(path, *fd));
  // Checked line by line as ScenarioCollector does, keeping only what playing needs.
  int number = 0;
  bool in_order = true;
  uint32_t last_at = 0;
  // programs_ keeps distinct non-empty paths in order of first appearance.
  auto add_program = [&](const std::string& program) {
    if (program.empty()) return;
    auto& known = file->programs_;
    if (std::find(known.begin(), known.end(), program) == known.end()) known.push_back(program);
  };
  Status s = ForEachLine(path, *fd, [&](std::string_view line, uint64_t) {
    ++number;
    ScenarioReport report;
    bool has_report = false;
    Status parsed = ParseScenarioLine(line, &report, &has_report);
    if (!parsed.ok()) {
      return Status::InvalidArgument("line " + std::to_string(number) + ": " + parsed.message());
    }
    if (!has_report) return Status::Ok();
    // total_ counts repeats, so a line with repeat=3 adds 3.
    file->total_ += report.repeat;
    add_program(report.prog);
    add_program(report.prog2);
    // Equal times keep the order; only a time that goes down makes the file need seeking.
    if (report.at_ms < last_at) in_order = false;
    last_at = report.at_ms;
    return Status::Ok();
  });
  if (!s.ok()) return s;
  // In order: a sequential reader replays the lines from offset 0 as they are.
  if (in_order) {
    file->reader_ = std::make_unique<ScenarioLineReader>(file->fd_, 64 * 1024);
    return file;
  }
  // Out of order: the time and place of each report line, in order of time (a stable sort keeps
  // the order of lines of the same time). Each line is then read where it is: a block holds the
  // longest line and its end.
  auto& order = file->order_;
  // Parse errors are ignored here because the first pass already checked every line.
  s = ForEachLine(path, *fd, [&](std::string_view line, uint64_t offset) {
    ScenarioReport report;
    bool has_report = false;
    Status parsed = ParseScenarioLine(line, &report, &has_report);
    if (parsed.ok() && has_report) order.emplace_back(report.at_ms, offset);
    return Status::Ok();
  });
  if (!s.ok()) return s;
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  file->reader_ = std::make_unique<ScenarioLineReader>(file->fd_, kMaxScenarioLineBytes + 2);
  return file;
}

// In order mode, the loop reads on, skipping blank and comment lines. In seek mode, each order_
// entry seeks to one report line. A failed read or parse means the file no longer matches what
// Open checked; *error is set and false ends the play.
bool ScenarioFile::Next(ScenarioReport* report, std::string* error) {
  for (;;) {
    std::string_view line;
    uint64_t offset = 0;
    if (!order_.empty()) {
      if (next_ == order_.size()) return false;
      reader_->Seek(order_[next_++].second);
    }
    platform::Result<bool> more = reader_->Next(&line, &offset);
    bool has_report = false;
    Status s = more.ok() ? Status::Ok() : more.status();
    // The end of the file, or of order_, is a normal end without an error.
    if (s.ok() && !*more) return false;
    if (s.ok()) s = ParseScenarioLine(line, report, &has_report);
    if (!s.ok()) {
      *error = path_ + " changed while it was played: at byte " + std::to_string(offset) + ": " +
               s.message();
      return false;
    }
    if (has_report) return true;
  }
}

}  // namespace netlog
