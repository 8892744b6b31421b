// Where the process, mutex and library backends keep their files in a device root, and how
// they turn phone paths of programs and libraries into host files and back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::linux_backend {

struct ProcessDirs {
  explicit ProcessDirs(const std::filesystem::path& device_root);

  std::filesystem::path root;       // absolute
  std::filesystem::path fs;         // root/fs: the phone's file system
  std::filesystem::path run;        // root/run
  std::filesystem::path proc;       // run/proc: one file per started process
  std::filesystem::path locks;      // run/locks: lock files of named mutexes
  std::filesystem::path logs;       // run/log: output of started programs
};

// A program or library name as the platform resolves it: a bare name ("PegHelp.exe") lives in
// "\Windows\", a relative path is taken from the root. `default_extension` (".dll") is added
// when the file name has none. InvalidArgument for an empty name or one that leaves the root.
Result<std::string> NormalizePhonePath(std::string_view name, std::string_view default_extension);

// The host file of a phone path. Letter case is found the way the phone's file system does
// (case-insensitively) when the exact name does not exist. NotFound when there is no such file.
Result<std::filesystem::path> ResolvePhoneFile(const ProcessDirs& dirs, std::string_view phone);

// The phone path of a host file under fs/ ("" when it is not under fs/).
std::string HostToPhonePath(const ProcessDirs& dirs, const std::filesystem::path& host);

// The file name part of a phone path.
std::string PhoneFileName(std::string_view phone);

}  // namespace platform::linux_backend
