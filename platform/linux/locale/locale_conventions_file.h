// The device's regional conventions as a file: `locale.json` in the device root, written by the
// short-lived program tb_locale_conventions (which loads ICU) when a program first needs the
// conventions of the profile's locale, and read by every program of the device (LazyLocale).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/locale_conventions.h"
#include "platform/core/result.h"

namespace platform::linux_backend {

inline constexpr const char* kLocaleConventionsProgram = "tb_locale_conventions";

// What the conventions of this build are made by ("ICU 72.1"): a file made by another ICU is
// made again.
std::string LocaleConventionsMaker();

// The file's text (JSON) and back. Parse gives Corruption with the reason for anything but a
// complete set of conventions.
std::string FormatLocaleConventions(const LocaleConventions& conventions);
Result<LocaleConventions> ParseLocaleConventions(std::string_view json_text);

// Reading and writing the file; a file is replaced whole (written beside it, then renamed), so a
// reader never sees half of one.
Result<LocaleConventions> ReadLocaleConventions(const std::string& path);
Status WriteLocaleConventions(const std::string& path, const LocaleConventions& conventions);

}  // namespace platform::linux_backend
