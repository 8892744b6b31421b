// Where a program finds a module it loads only when first needed (the locale, the HTML engine,
// the main application's window).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The file named by the environment variable `env` when it is set, else `file` next to the
// running program when it is there, else `build_path` (the module the build made).
std::string ModuleFile(const char* env, std::string_view file, std::string_view build_path);

}  // namespace platform
