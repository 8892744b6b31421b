// The phone's shortcut files (".lnk"): one line "N#TARGET", N the number of characters after
// the '#', TARGET a program path (in double quotes when it holds blanks) and its arguments.
// A shortcut in the start-up folder is started when the phone is switched on.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// Where the shortcuts of the programs started at switch-on live.
inline constexpr const char* kStartUpFolder = "\\Windows\\StartUp";

struct ShortcutTarget {
  std::string program;    // phone path
  std::string arguments;  // may be empty
};

// The file's text for `target`: the program quoted, a blank and the arguments when there are.
std::string ShortcutText(const ShortcutTarget& target);

// Reads a shortcut's text. The count before '#' is not trusted (editors change it); a line
// break ends the target. InvalidArgument for text without '#' or without a program.
Result<ShortcutTarget> ParseShortcut(std::string_view text);

}  // namespace platform
