/*
 * Wraps one registry key so that reading and writing settings follows fixed rules: the constructor
 * creates the key, a read with a default creates a value found missing, and every write marks the
 * key dirty so that Flush, called by Close and so by the destructor, persists it. The open_ flag
 * gates every call, so a key whose creation failed answers reads with defaults and writes with
 * false. The free functions build the product and profile keys on top of it and derive the active
 * profile from a value stored in the product key.
 */
#include "common/settings.h"

#include <cstdio>
#include <utility>

namespace common {

using platform::ErrorCode;
using platform::RegType;
using platform::RegValue;

SettingsKey::SettingsKey(platform::Registry& registry, platform::RegRoot root, std::string path)
    : registry_(&registry), root_(root), path_(std::move(path)) {
  // A key that CreateKey reports as newly made starts dirty, so its first Close flushes it even
  // when nothing is written; on failure open_ stays false and every later call falls back.
  platform::Result<bool> created = registry_->CreateKey(root_, path_);
  if (created.ok()) {
    open_ = true;
    created_ = *created;
    dirty_ = created_;
  }
}

SettingsKey::~SettingsKey() { Close(); }

// The moved-from object loses open_ and dirty_, so its destructor flushes nothing and only the new
// owner flushes the key.
SettingsKey::SettingsKey(SettingsKey&& other) noexcept
    : registry_(other.registry_),
      root_(other.root_),
      path_(std::move(other.path_)),
      open_(std::exchange(other.open_, false)),
      created_(other.created_),
      dirty_(std::exchange(other.dirty_, false)) {}

SettingsKey& SettingsKey::operator=(SettingsKey&& other) noexcept {
  if (this != &other) {
    // The key being replaced is flushed first, so writes pending on it are not dropped when its
    // flags are overwritten.
    Close();
    registry_ = other.registry_;
    root_ = other.root_;
    path_ = std::move(other.path_);
    open_ = std::exchange(other.open_, false);
    created_ = other.created_;
    dirty_ = std::exchange(other.dirty_, false);
  }
  return *this;
}

void SettingsKey::Close() {
  // Flush runs before open_ is cleared because Flush does nothing on a key that is no longer open.
  Flush();
  open_ = false;
}

void SettingsKey::Flush() {
  if (!open_ || !dirty_) return;
  // A failed flush keeps the key dirty so that closing tries once more.
  if (registry_->Flush(root_, path_).ok()) dirty_ = false;
}

uint32_t SettingsKey::ReadDword(std::string_view name, uint32_t default_value) {
  if (!open_) return default_value;
  platform::Result<RegValue> value = registry_->GetValue(root_, path_, name);
  // A value stored under another type is neither returned nor replaced; only an actual DWORD comes
  // back.
  if (value.ok()) return value->type == RegType::kDword ? value->dword : default_value;
  // Only a value known to be missing is created; after any other error the stored value may
  // still be there and must not be overwritten with the default.
  if (value.code() == ErrorCode::kNotFound && default_value != kMissingMarker) {
    WriteDword(name, default_value);
  }
  return default_value;
}

std::optional<uint32_t> SettingsKey::TryReadDword(std::string_view name) {
  if (!open_) return std::nullopt;
  platform::Result<RegValue> value = registry_->GetValue(root_, path_, name);
  // Unlike ReadDword, every failure, a missing value included, maps to nullopt and nothing is
  // written, so a stored kMissingMarker can still be told apart from absence.
  if (!value.ok() || value->type != RegType::kDword) return std::nullopt;
  return value->dword;
}

std::string SettingsKey::ReadText(std::string_view name, std::string_view default_value) {
  if (!open_) return std::string(default_value);
  platform::Result<RegValue> value = registry_->GetValue(root_, path_, name);
  if (value.ok()) return value->type == RegType::kText ? value->text : std::string(default_value);
  // An empty default does for text what kMissingMarker does for DWORDs: the missing value is left
  // uncreated.
  if (value.code() == ErrorCode::kNotFound && !default_value.empty()) {
    WriteText(name, default_value);
  }
  return std::string(default_value);
}

std::optional<std::string> SettingsKey::TryReadText(std::string_view name) {
  if (!open_) return std::nullopt;
  platform::Result<RegValue> value = registry_->GetValue(root_, path_, name);
  if (!value.ok() || value->type != RegType::kText) return std::nullopt;
  return std::move(value->text);
}

bool SettingsKey::WriteDword(std::string_view name, uint32_t value) {
  if (!open_) return false;
  dirty_ = true;  // even a refused write may have reached part of the store: flush it
  return registry_->SetValue(root_, path_, RegValue::Dword(std::string(name), value)).ok();
}

bool SettingsKey::WriteText(std::string_view name, std::string_view text) {
  if (!open_) return false;
  dirty_ = true;
  return registry_->SetValue(root_, path_, RegValue::Text(std::string(name), std::string(text)))
      .ok();
}

bool SettingsKey::WriteValues(std::span<const RegValue> values) {
  if (!open_) return false;
  dirty_ = true;
  // The whole span goes to SetValues in one call; dirty_ is set beforehand for the same reason as
  // in WriteDword.
  return registry_->SetValues(root_, path_, values).ok();
}

std::string ProfileKeyPath(int profile) {
  char suffix[32];
  // Profile 3, for example, appends "\Profiles\3"; the 32-byte buffer holds the suffix with any
  // int value.
  std::snprintf(suffix, sizeof suffix, "\\Profiles\\%d", profile);
  return std::string(kProductKeyPath) + suffix;
}

SettingsKey ProductKey(platform::Registry& registry) {
  return SettingsKey(registry, platform::RegRoot::kLocalMachine, std::string(kProductKeyPath));
}

SettingsKey ProfileKey(platform::Registry& registry, int profile) {
  return SettingsKey(registry, platform::RegRoot::kLocalMachine, ProfileKeyPath(profile));
}

bool IsValidProfile(uint32_t profile) {
  // The bounds are cast so that the comparison stays unsigned; a stored 0 or 6 fails it.
  return profile >= static_cast<uint32_t>(kFirstProfile) &&
         profile <= static_cast<uint32_t>(kLastProfile);
}

int ActiveProfile(platform::Registry& registry) {
  SettingsKey product = ProductKey(registry);
  // The default creates the value as 1 when it is missing; an out-of-range stored value gives 1
  // but stays as it is.
  uint32_t stored = product.ReadDword(kActiveProfileValue, kFirstProfile);
  return IsValidProfile(stored) ? static_cast<int>(stored) : kFirstProfile;
}

SettingsKey ActiveProfileKey(platform::Registry& registry) {
  // ActiveProfile opens and closes the product key before the profile key is opened.
  return ProfileKey(registry, ActiveProfile(registry));
}

PendingPairNames PendingPairNamesOf(int profile) {
  // Profile 1 and anything below 2 use the plain names; profile 3, for example, gives "received3"
  // and "sent3".
  if (profile < 2) return {"received", "sent"};
  char received[32];
  char sent[32];
  std::snprintf(received, sizeof received, "received%d", profile);
  std::snprintf(sent, sizeof sent, "sent%d", profile);
  return {received, sent};
}

}  // namespace common
