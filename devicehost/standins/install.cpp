#include "devicehost/standins/install.h"

#include <sys/stat.h>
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
  if (const char* env = std::getenv("TB_STANDIN"); env != nullptr && *env != '\0') {
    if (fs::is_regular_file(env, ec)) return fs::path(env);
    return Status::NotFound(std::string("TB_STANDIN names no file: ") + env);
  }
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "tb_standin";
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  fs::path built = TB_STANDIN_BUILD_PATH;
  if (fs::is_regular_file(built, ec)) return built;
  return Status::NotFound("the stand-in program is not built (looked for " + built.string() + ")");
}

namespace {

// Whether `target` is `source` already: the same file (a hard link), or a copy of the same size
// and modification time (a copy made here takes the source's time).
bool UpToDate(const fs::path& source, const fs::path& target) {
  struct stat s {}, t {};
  if (::stat(source.c_str(), &s) != 0 || ::stat(target.c_str(), &t) != 0) return false;
  if (s.st_dev == t.st_dev && s.st_ino == t.st_ino) return true;
  return s.st_size == t.st_size && s.st_mtim.tv_sec == t.st_mtim.tv_sec &&
         s.st_mtim.tv_nsec == t.st_mtim.tv_nsec && (t.st_mode & S_IXUSR) != 0;
}

}  // namespace

Status InstallStandins(const fs::path& device_root, const fs::path& binary) {
  fs::path source = binary;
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
  // A device on another file system than the build gets one copy; the other names are links
  // to it. Only what is missing or changed is written.
  fs::path link_from = source;
  for (const std::string& name : StandinNames()) {
    fs::path target = windows / name;
    if (UpToDate(source, target)) {
      link_from = target;
      continue;
    }
    // Written beside and renamed over, so that a stand-in that runs keeps its file. A hard link
    // costs nothing; not a symbolic link: the program finds its own phone path from the file it
    // runs as.
    fs::path staged = target;
    staged += ".new";
    fs::remove(staged, ec);
    fs::create_hard_link(link_from, staged, ec);
    if (ec) {
      fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
      if (!ec) {
        fs::permissions(staged, fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec, fs::perm_options::add, ec);
      }
      if (!ec) fs::last_write_time(staged, fs::last_write_time(source, ec), ec);
    }
    if (!ec) fs::rename(staged, target, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(staged, ignored);
      return Status::FromErrno(ec.value(), "install " + target.string());
    }
    link_from = target;
  }
  return Status::Ok();
}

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
