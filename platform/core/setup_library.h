// The entry points of a setup library, as the cabinet installer calls them (and as a setup
// library calls the chained one it forwards to). Texts are UTF-8; results are the platform's
// codes, 0 = go on / done.
#pragma once

#include <cstdint>

namespace platform::setup {

using WindowHandle = uint32_t;
inline constexpr uint32_t kContinue = 0;

// "Install_Init": before the files are copied.
using InstallInitFn = uint32_t(WindowHandle parent, int32_t first_call,
                               int32_t previously_installed, const char* install_dir);
// "Install_Exit": after copying, with the counts of what failed.
using InstallExitFn = uint32_t(WindowHandle parent, const char* install_dir,
                               uint16_t failed_dirs, uint16_t failed_files,
                               uint16_t failed_reg_keys, uint16_t failed_reg_values,
                               uint16_t failed_shortcuts);
// "Uninstall_Init": before the files are removed.
using UninstallInitFn = uint32_t(WindowHandle parent, const char* install_dir);
// "Uninstall_Exit": after removal.
using UninstallExitFn = uint32_t(WindowHandle parent);

}  // namespace platform::setup
