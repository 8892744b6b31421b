// The device's registry: keys under three roots, DWORD and text values, shared by every process
// of the device. Names of keys and values compare case-insensitively and keep their first spelling.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform {

enum class RegRoot { kLocalMachine, kCurrentUser, kClassesRoot };

enum class RegType { kDword, kText };

struct RegValue {
  std::string name;  // as first spelled
  RegType type = RegType::kDword;
  uint32_t dword = 0;  // for kDword
  std::string text;    // UTF-8, for kText

  static RegValue Dword(std::string name, uint32_t v) { return {std::move(name), RegType::kDword, v, {}}; }
  static RegValue Text(std::string name, std::string t) {
    return {std::move(name), RegType::kText, 0, std::move(t)};
  }
  bool operator==(const RegValue&) const = default;
};

// Key paths are backslash-separated below a root ("SOFTWARE\Quorlane\Tallyband"); an empty path
// is the root itself. Every call is thread-safe and may be made from any process of the device;
// a failure changes nothing.
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  virtual ~Registry() = default;

  // Creates the key and its missing parents. True when the key did not exist before.
  virtual Result<bool> CreateKey(RegRoot root, std::string_view path) = 0;
  // Ok when the key exists, NotFound when it does not.
  virtual Status OpenKey(RegRoot root, std::string_view path) = 0;
  // NotFound when the key or the value is missing.
  virtual Result<RegValue> GetValue(RegRoot root, std::string_view path, std::string_view name) = 0;
  // Writes (creates or replaces, type included) a value of an existing key; NotFound without key.
  // A replaced value keeps its first spelling and its place in the enumeration order. Writing a
  // value as it is stored changes nothing (the change stamp stays).
  virtual Status SetValue(RegRoot root, std::string_view path, const RegValue& value) = 0;
  // Writes several values of one key as one change: all of them, or none on a failure.
  virtual Status SetValues(RegRoot root, std::string_view path,
                           std::span<const RegValue> values) = 0;
  // NotFound when the key or the value is missing.
  virtual Status DeleteValue(RegRoot root, std::string_view path, std::string_view name) = 0;
  // Deletes the key with all its subkeys and values; NotFound when missing.
  virtual Status DeleteKey(RegRoot root, std::string_view path) = 0;
  // The values of a key in enumeration order (the order they were first created), as
  // RegEnumValue hands them out by index.
  virtual Result<std::vector<RegValue>> ListValues(RegRoot root, std::string_view path) = 0;
  // The names of the direct subkeys, in the order they were created.
  virtual Result<std::vector<std::string>> ListSubkeys(RegRoot root, std::string_view path) = 0;
  // Makes every write to the key so far survive a power cut.
  virtual Status Flush(RegRoot root, std::string_view path) = 0;
  // A number that changes whenever any process of the device changed the registry; callers poll
  // it to notice changes made elsewhere.
  virtual uint64_t ChangeStamp() = 0;
};

// "HKLM\SOFTWARE\x" (also HKEY_LOCAL_MACHINE, HKCU, HKEY_CURRENT_USER, HKCR, HKEY_CLASSES_ROOT,
// any letter case) into root and path. InvalidArgument for an unknown root.
struct RegKeyPath {
  RegRoot root;
  std::string path;
};
Result<RegKeyPath> ParseRegKeyPath(std::string_view text);
const char* RegRootName(RegRoot root);  // "HKEY_LOCAL_MACHINE", ...

// Longest key name (one path component) and value name, in UTF-16 code units.
inline constexpr size_t kMaxRegKeyNameLength = 255;
inline constexpr size_t kMaxRegValueNameLength = 16383;

// The components of a key path below its root. One leading or trailing backslash is ignored;
// an empty component ("a\\b"), or one longer than kMaxRegKeyNameLength, is InvalidArgument.
// Every backend checks paths with this, so they agree on what a valid path is.
Result<std::vector<std::string>> SplitRegPath(std::string_view path);
// InvalidArgument when a value name is longer than kMaxRegValueNameLength.
Status CheckRegValueName(std::string_view name);
// "HKEY_LOCAL_MACHINE\SOFTWARE\x" for messages.
std::string RegKeyDisplayName(RegRoot root, std::string_view path);

}  // namespace platform
