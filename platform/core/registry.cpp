/*
 * Turns registry path text into a root and a normalized path, checks path and value-name limits,
 * and builds names for messages. ParseRegKeyPath splits the text at its first backslash, matches
 * the root alias without regard to case, then runs the rest through SplitRegPath and rejoins the
 * parts, so "hklm\SOFTWARE\x\" yields kLocalMachine with path "SOFTWARE\x". Lengths are counted in
 * UTF-16 code units.
 */
#include "platform/core/registry.h"

#include "platform/core/text.h"

namespace platform {

namespace {

struct RootAlias {
  const char* name;
  RegRoot root;
};
constexpr RootAlias kRootAliases[] = {
    {"HKLM", RegRoot::kLocalMachine},      {"HKEY_LOCAL_MACHINE", RegRoot::kLocalMachine},
    {"HKCU", RegRoot::kCurrentUser},       {"HKEY_CURRENT_USER", RegRoot::kCurrentUser},
    {"HKCR", RegRoot::kClassesRoot},       {"HKEY_CLASSES_ROOT", RegRoot::kClassesRoot},
};

}  // namespace

const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  // Reached only for a value outside the three enumerators, such as one cast from an integer.
  return "HKEY_?";
}

Result<RegKeyPath> ParseRegKeyPath(std::string_view text) {
  size_t slash = text.find('\\');
  // Without a backslash, substr(0, npos) keeps the whole text as the root and rest stays empty, so
  // "HKCU" names the root itself with path "".
  std::string_view root_text = text.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  for (const RootAlias& alias : kRootAliases) {
    if (EqualsIgnoreCase(root_text, alias.name)) {
      Result<std::vector<std::string>> parts = SplitRegPath(rest);
      if (!parts.ok()) return parts.status();
      // Rejoining drops the leading and trailing backslash SplitRegPath ignored, so every backend
      // receives the same spelling.
      std::string path;
      for (const std::string& p : *parts) {
        if (!path.empty()) path += '\\';
        path += p;
      }
      return RegKeyPath{alias.root, std::move(path)};
    }
  }
  return Status::InvalidArgument("unknown registry root \"" + std::string(root_text) +
                                 "\" (expected HKLM, HKCU or HKCR)");
}

Result<std::vector<std::string>> SplitRegPath(std::string_view path) {
  std::vector<std::string> parts;
  // Only one backslash is stripped at each end: "\a\" gives {"a"}, "\" alone gives no parts, and
  // "a\\b" still fails below as an empty component.
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    // When no backslash follows, a length of npos takes the rest of the path as the last part.
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) {
      return Status::InvalidArgument("empty key name in registry path \"" + std::string(path) + "\"");
    }
    if (Utf16Length(part) > kMaxRegKeyNameLength) {
      return Status::InvalidArgument("registry key name longer than 255 characters");
    }
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

Status CheckRegValueName(std::string_view name) {
  if (Utf16Length(name) > kMaxRegValueNameLength) {
    return Status::InvalidArgument("registry value name longer than 16383 characters");
  }
  return Status::Ok();
}

std::string RegKeyDisplayName(RegRoot root, std::string_view path) {
  std::string out = RegRootName(root);
  if (!path.empty()) {
    out += '\\';
    out += path;
  }
  return out;
}

}  // namespace platform
