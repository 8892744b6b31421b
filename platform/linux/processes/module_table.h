// Module handles on this device: a table file in run/ ("modules.tab") that maps each handle a
// traffic driver hands out to the phone path of a program, one line "HHHHHHHH PATH" per entry.
// The file only grows, so handles stay valid for the device's life and readers catch up by
// reading what was appended.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/modules.h"
#include "platform/core/result.h"

namespace platform::linux_backend {

inline constexpr const char* kModuleTableFile = "modules.tab";
// Handles are given out from here up, so that they look like nothing else a report carries.
inline constexpr ModuleHandle kFirstModuleHandle = 0x4D000001u;

// The reading side: the platform's module-file-name call.
class ModuleTableReader : public Modules {
 public:
  explicit ModuleTableReader(std::string run_dir);
  std::string ModuleFileName(ModuleHandle module) override;

 private:
  void CatchUp();  // under mu_

  std::string file_;
  std::mutex mu_;
  std::map<ModuleHandle, std::string> paths_;
  uint64_t read_up_to_ = 0;
};

// The writing side, for a driver: a handle for each program path, added to the table on first
// use. One writer at a time per device (an flock on the file keeps two apart).
class ModuleTableWriter {
 public:
  explicit ModuleTableWriter(std::string run_dir) : file_(std::move(run_dir) + "/" + kModuleTableFile) {}

  // The handle of `phone_path` (the same path always gets the same handle); kNoModule for an
  // empty path. IoError when the table cannot be written; InvalidArgument for a path with a
  // line break.
  Result<ModuleHandle> Intern(std::string_view phone_path);

 private:
  std::string file_;
};

// The table's text <-> entries (exposed for tests). Lines that are not complete entries are
// skipped.
std::map<ModuleHandle, std::string> ParseModuleTable(std::string_view text);

}  // namespace platform::linux_backend
