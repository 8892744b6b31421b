// A device is its owner's alone: run/ is a folder no one else may enter, and the registry, the
// profile and the history files are files no one else may read. New ones are made that way;
// opening a device tightens ones that an older version (or a lax umask) left open.
#pragma once

#include <string>

#include "platform/core/result.h"

namespace platform::linux_backend {

// Creates the folder with mode 0700, or takes group and other access off an existing one.
// InvalidArgument when the path exists and is not a folder.
Status MakeOwnerOnlyFolder(const std::string& path);

// Takes group and other access off an existing file or folder; a missing one is left missing.
// Best effort: a file that is not ours keeps its mode (opening it then fails on its own).
void TightenToOwner(const std::string& path);

}  // namespace platform::linux_backend
