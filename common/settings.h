// The registry access rules every deliverable follows: keys opened with create-if-missing, reads
// with a default that create the missing value, the "never create" marker, and a flush of every
// key that was created or written when it is closed. Also the product and profile key names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/registry.h"

namespace common {

// A DWORD read with this default never creates the value: the marker comes back and the caller
// treats the value as missing. Prefer TryReadDword where a stored 0xDEF0 must not read as missing.
inline constexpr uint32_t kMissingMarker = 0xDEF0;

inline constexpr int kFirstProfile = 1;
inline constexpr int kLastProfile = 5;
inline constexpr int kProfileCount = 5;

// "SOFTWARE\Quorlane\Tallyband", under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kProductKeyPath = "SOFTWARE\\Quorlane\\Tallyband";
inline constexpr std::string_view kActiveProfileValue = "activeprofileid";

// One open registry key under the access rules. Opening creates the key (and its parents) when it
// is missing. When the key cannot be opened or created, every read returns its default and every
// write fails without a message (returns false). Closing (destruction) flushes the key to
// persistent storage when it was created, received a write or had a value created by a read.
// The registry must outlive the key. Not thread-safe: one key object belongs to one thread.
class SettingsKey {
 public:
  SettingsKey(platform::Registry& registry, platform::RegRoot root, std::string path);
  ~SettingsKey();
  SettingsKey(SettingsKey&& other) noexcept;
  SettingsKey& operator=(SettingsKey&& other) noexcept;
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  bool is_open() const { return open_; }
  // True when opening created the key.
  bool created() const { return created_; }
  platform::RegRoot root() const { return root_; }
  const std::string& path() const { return path_; }

  // The stored DWORD. A missing value returns `default_value` and is created with it, except when
  // the default is kMissingMarker. A value of another type (text) reads as the default and is
  // left as it is. A registry error other than "missing" reads as the default and creates nothing.
  uint32_t ReadDword(std::string_view name, uint32_t default_value);
  // The stored DWORD, or nothing when it is missing or not a DWORD. Never creates.
  std::optional<uint32_t> TryReadDword(std::string_view name);
  // The stored text (UTF-8). A missing value returns `default_value` and is created with it only
  // when the default is not empty. A DWORD stored under the name reads as the default and is left
  // as it is.
  std::string ReadText(std::string_view name, std::string_view default_value);
  // The stored text, or nothing when it is missing or not a text. Never creates.
  std::optional<std::string> TryReadText(std::string_view name);

  // Create or replace the value (type included). False when the key is not open or the registry
  // refused the write; callers that follow the rules ignore it.
  bool WriteDword(std::string_view name, uint32_t value);
  bool WriteText(std::string_view name, std::string_view text);
  // Several values in one write (all or none), in this order.
  bool WriteValues(std::span<const platform::RegValue> values);

  // Flushes now when the key is dirty (created or written); closing does the same.
  void Flush();

 private:
  void Close();

  platform::Registry* registry_;
  platform::RegRoot root_;
  std::string path_;
  bool open_ = false;
  bool created_ = false;
  bool dirty_ = false;
};

// Key paths below HKEY_LOCAL_MACHINE.
std::string ProfileKeyPath(int profile);  // product key + "\Profiles\%d"

SettingsKey ProductKey(platform::Registry& registry);
SettingsKey ProfileKey(platform::Registry& registry, int profile);

// True for 1..5.
bool IsValidProfile(uint32_t profile);
// The active profile from "activeprofileid" (default 1, created when missing). A stored value
// outside 1..5 (a half-finished write by another program, a hand edit) acts as profile 1 and is
// not rewritten: the user's next profile choice replaces it.
int ActiveProfile(platform::Registry& registry);
SettingsKey ActiveProfileKey(platform::Registry& registry);

// Names of a profile's pending-hour counters in the product key: "received"/"sent" for profile 1
// (and anything below 2), "received%d"/"sent%d" for profiles 2 to 5.
struct PendingPairNames {
  std::string received;
  std::string sent;
};
PendingPairNames PendingPairNamesOf(int profile);

// Pending-hour values of the product key.
inline constexpr std::string_view kLastTimeValue = "lastTime";
inline constexpr std::string_view kSessionValue = "session";

}  // namespace common
