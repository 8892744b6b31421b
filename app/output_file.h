// A file the report, the chart picture or the text export is written to: whole or not at all.
// The bytes go to a new file beside the target, which takes the target's place only once all of
// them are written and on the disk; when anything fails the new file is removed and the target is
// left as it was. Standard output ("-") and targets that are not regular files (a device such as
// /dev/null, a pipe) are written as the bytes come.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/report.h"
#include "platform/core/locale.h"

namespace app {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output that was not committed removes its new file.
  ~OutputFile();

  // "-" writes to `standard_output`. False, with error() set, when the new file cannot be made.
  bool Open(const std::string& path, std::FILE* standard_output);
  // False once a write failed; later writes do nothing.
  bool Write(std::string_view bytes);
  // Puts the whole file in place of the target (syncing it first). False, with error() set, when
  // a write failed before or the file cannot be completed; the target is then untouched.
  bool Commit();

  bool failed() const { return !error_.empty(); }
  // Why it failed, as the system says it ("No space left on device"); empty while all is well.
  const std::string& error() const { return error_; }

 private:
  bool Fail(int error_number);
  void Discard();

  std::FILE* stream_ = nullptr;  // standard output
  int fd_ = -1;
  std::string target_;  // the file the new one replaces; empty when writing in place
  std::string temp_;
  std::string error_;
};

// The text export's sink: its pieces in the device's ANSI code page, written to `file`.
common::ReportSink ExportTo(OutputFile* file, platform::Locale& locale);

}  // namespace app
