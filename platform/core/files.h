// The phone's file system as paths: phone paths ("\Program Files\Tallyband\x.exe") and the
// special folders. Where they live on the host is the device root's business.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

enum class SpecialFolder { kProgramFiles, kWindows, kMyDocuments };

// "\Program Files", "\Windows", "\My Documents".
const char* SpecialFolderPath(SpecialFolder folder);

// A phone path as the relative path below the file system's root with '/' separators, letter
// case kept: "\Program Files\X\a.exe" -> "Program Files/X/a.exe", "\" -> "". Both '\' and '/'
// separate; "." and empty parts are dropped and ".." goes up one level. InvalidArgument when ".."
// would leave the root or the path holds a NUL.
Result<std::string> PhonePathToRelative(std::string_view phone_path);

}  // namespace platform
