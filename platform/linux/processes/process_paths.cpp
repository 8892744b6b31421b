/*
 * Maps between the device's phone paths and host files. ProcessDirs fixes the host directories
 * under one device root; NormalizePhonePath builds a phone path of the form \part\part,
 * ResolvePhoneFile finds its file under fs, and HostToPhonePath turns a host file back into a
 * phone path.
 */
#include "platform/linux/processes/process_paths.h"

#include <system_error>
#include <vector>

#include "platform/core/files.h"
#include "platform/linux/device/device_root.h"

namespace platform::linux_backend {

namespace fs = std::filesystem;

ProcessDirs::ProcessDirs(const fs::path& device_root) {
  std::error_code ec;
  // An absolute, normalized root; if that fails the root is kept as given.
  root = fs::absolute(device_root, ec).lexically_normal();
  if (ec) root = device_root;
  fs = root / "fs";
  run = root / "run";
  proc = run / "proc";
  locks = run / "locks";
  logs = run / "log";
}

namespace {

std::vector<std::string> SplitPhonePath(std::string_view phone) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : phone) {
    // Both separators split, and empty segments are dropped, e.g. "\a//b" gives "a" and "b".
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

Result<std::string> NormalizePhonePath(std::string_view name, std::string_view default_extension) {
  if (name.empty()) return Status::InvalidArgument("empty program or library name");
  // The file system's own rules for "." and ".." and separators.
  Result<std::string> relative = PhonePathToRelative(name);
  if (!relative.ok()) return relative.status();
  std::vector<std::string> parts = SplitPhonePath(*relative);
  if (parts.empty()) return Status::InvalidArgument("no file name in \"" + std::string(name) + "\"");
  // A name with no separator at all is looked up under \Windows.
  bool bare = name.find_first_of("\\/") == std::string_view::npos;
  if (bare) parts.insert(parts.begin(), "Windows");
  std::string& file = parts.back();
  // The default extension is added only when the file name has no dot at all.
  if (!default_extension.empty() && file.find('.') == std::string::npos) file += default_extension;
  std::string phone;
  // Every part gets a leading backslash, so the result always starts with one.
  for (const std::string& part : parts) phone += "\\" + part;
  return phone;
}

Result<fs::path> ResolvePhoneFile(const ProcessDirs& dirs, std::string_view phone) {
  Result<std::string> host = HostPathIn(dirs.fs.string(), phone);
  if (!host.ok()) return host.status();
  std::error_code ec;
  if (!fs::exists(*host, ec)) {
    return Status::NotFound("no file " + std::string(phone) + " on the device (" + *host + ")");
  }
  return fs::path(*host);
}

std::string HostToPhonePath(const ProcessDirs& dirs, const fs::path& host) {
  std::error_code ec;
  // weakly_canonical resolves symlinks in both, so a link into fs is mapped by where it points.
  fs::path base = fs::weakly_canonical(dirs.fs, ec);
  fs::path file = fs::weakly_canonical(host, ec);
  fs::path rel = file.lexically_relative(base);
  // A file outside fs yields an empty string.
  if (rel.empty() || *rel.begin() == "..") return "";
  std::string phone;
  for (const fs::path& part : rel) phone += "\\" + part.string();
  return phone;
}

std::string PhoneFileName(std::string_view phone) {
  // Either separator ends the directory part; a name with none is returned whole.
  size_t slash = phone.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? phone : phone.substr(slash + 1));
}

}  // namespace platform::linux_backend
