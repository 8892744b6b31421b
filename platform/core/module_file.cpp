/*
 * Picks a module's path in order: a nonempty environment variable, then the file beside the
 * running program (found through the /proc/self/exe link), then the build path.
 */
#include "platform/core/module_file.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

std::string ModuleFile(const char* env, std::string_view file, std::string_view build_path) {
  if (const char* named = std::getenv(env); named != nullptr && *named != '\0') return named;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = program.parent_path() / file;
    // Errors from reading the link or testing the file fall through to the build path.
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return std::string(build_path);
}

}  // namespace platform
