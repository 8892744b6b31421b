// The platform's debug output: diagnostic text a program writes for its developer. Nothing is
// shown to the user; the device keeps what was written (`devicectl debuglog` prints it).
#pragma once

#include <string_view>

namespace platform {

class DebugOutput {
 public:
  DebugOutput() = default;
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;
  virtual ~DebugOutput() = default;

  // Writes `text` as it stands (line breaks are the caller's). Never fails visibly: text that
  // cannot be kept is lost. Any thread.
  virtual void Write(std::string_view text) = 0;
};

}  // namespace platform
