// Puts the stand-in program into a device under the names of the platform programs the system
// starts, in fs/Windows/.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace standins {

// "ctlpnl.exe", "PegHelp.exe", "DataDisconnect.exe", "tmail.exe", "iexplore.exe".
const std::vector<std::string>& StandinNames();

// The built stand-in program: $TB_STANDIN when set, else next to the running program, else
// where this build put it. NotFound when none of those exists.
platform::Result<std::filesystem::path> FindStandinBinary();

// Installs `binary` (FindStandinBinary() when empty) under every stand-in name into
// `device_root`/fs/Windows/. Names that are `binary` already (a hard link, or a copy of its size
// and time) are left alone, so a second call writes nothing.
platform::Status InstallStandins(const std::filesystem::path& device_root,
                                 const std::filesystem::path& binary = {});

// The stand-in for the chained setup library, put at "\Program Files\Tools\CeSetup.dll" of
// `device_root` (`library` = the built one when empty). Its Install_Init and Install_Exit
// record their calls in run/started.log.
platform::Status InstallSetupLibraryStandin(const std::filesystem::path& device_root,
                                            const std::filesystem::path& library = {});

}  // namespace standins
