// The device's debug output on Linux: every program appends what it writes to run/debug.log in
// the device root, where `devicectl debuglog` reads it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/debug_output.h"

namespace platform::linux_backend {

inline constexpr const char* kDebugLogFile = "debug.log";  // in run/

class DebugLog : public DebugOutput {
 public:
  explicit DebugLog(const std::filesystem::path& device_root);
  // One append per call (O_APPEND), so the texts of several programs never interleave.
  void Write(std::string_view text) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::linux_backend
