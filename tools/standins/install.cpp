/*
 * Puts one helper program into a device tree under fs/Windows, once under each name from
 * StandinNames, and copies one library to fs/Program Files/Tools/CeSetup.dll. FindStandinBinary
 * chooses the program in this order: the TB_STANDIN environment variable, then a file named
 * tb_standin beside the running executable, then the build-time path TB_STANDIN_BUILD_PATH.
 * InstallStandins searches only when it is given an empty path. Every failure is returned as a
 * Status rather than thrown.
 */
#include "tools/standins/install.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace standins {

namespace fs = std::filesystem;
using platform::Result;
using platform::Status;

const std::vector<std::string>& StandinNames() {
  static const std::vector<std::string> names = {"ctlpnl.exe", "PegHelp.exe",
                                                 "DataDisconnect.exe", "tmail.exe",
                                                 "iexplore.exe"};
  return names;
}

Result<fs::path> FindStandinBinary() {
  std::error_code ec;
  // An empty variable is treated as unset. A non-empty variable that names no file is an error and
  // does not fall back to the other locations.
  if (const char* env = std::getenv("TB_STANDIN"); env != nullptr && *env != '\0') {
    if (fs::is_regular_file(env, ec)) return fs::path(env);
    return Status::NotFound(std::string("TB_STANDIN names no file: ") + env);
  }
  // If the running executable's path cannot be read, this location is skipped.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "tb_standin";
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  fs::path built = TB_STANDIN_BUILD_PATH;
  if (fs::is_regular_file(built, ec)) return built;
  return Status::NotFound("the stand-in program is not built (looked for " + built.string() + ")");
}

Status InstallStandins(const fs::path& device_root, const fs::path& binary) {
  fs::path source = binary;
  // An empty binary path means the program is searched for.
  if (source.empty()) {
    Result<fs::path> found = FindStandinBinary();
    if (!found.ok()) return found.status();
    source = *found;
  }
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    return Status::NotFound("no stand-in program at " + source.string());
  }
  fs::path windows = device_root / "fs" / "Windows";
  fs::create_directories(windows, ec);
  if (ec) return Status::FromErrno(ec.value(), "create " + windows.string());
  for (const std::string& name : StandinNames()) {
    fs::path target = windows / name;
    // Any existing file is removed first so that the link can take its name. A failed removal goes
    // unreported because the next call overwrites ec.
    fs::remove(target, ec);
    // A hard link costs nothing; across file systems a copy does the same. Not a symbolic
    // link: the program finds its own phone path from the file it runs as.
    fs::create_hard_link(source, target, ec);
    // If linking fails, the file is copied over any existing one, and execute permission is added
    // for owner, group and others.
    if (ec) {
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      if (ec) return Status::FromErrno(ec.value(), "install " + target.string());
      fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec, fs::perm_options::add, ec);
    }
  }
  return Status::Ok();
}

// An empty library path falls back to TB_SETUP_STANDIN_BUILD_PATH. The target is always
// overwritten.
Status InstallSetupLibraryStandin(const fs::path& device_root, const fs::path& library) {
  fs::path source = library.empty() ? fs::path(TB_SETUP_STANDIN_BUILD_PATH) : library;
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    return Status::NotFound("no setup library stand-in at " + source.string());
  }
  fs::path target = device_root / "fs" / "Program Files" / "Tools" / "CeSetup.dll";
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Status::FromErrno(ec.value(), "create " + target.parent_path().string());
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return Status::FromErrno(ec.value(), "install " + target.string());
  return Status::Ok();
}

}  // namespace standins
