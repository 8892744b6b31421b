/*
 * Builds the command line from the program's arguments and reads the start show state from the
 * environment.
 */
#include "platform/core/processes.h"

#include <cstdlib>

namespace platform {

std::string CommandLineFromArgs(int argc, const char* const* argv) {
  std::string line;
  // argv[0] is skipped and the rest are joined by single spaces without quoting, so "a b" and "c"
  // give "a b c".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

ShowState StartShowState() {
  const char* text = std::getenv(kShowStateVariable);
  if (text == nullptr || *text == '\0') return ShowState::kShowNormal;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // Trailing text, or a value outside 0..kMinimize, falls back to kShowNormal.
  if (*end != '\0' || value < 0 || value > static_cast<long>(ShowState::kMinimize)) {
    return ShowState::kShowNormal;
  }
  return static_cast<ShowState>(value);
}

}  // namespace platform
