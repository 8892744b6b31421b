// The installer hook's work, as plain functions over the facilities it is given: forwarding the
// install calls to the chained setup library, starting the service after installation, and
// stopping the programs and taking the Today item off before removal. Kestrin's exports
// (kestrin_exports.cpp) call these with the device's facilities.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/debug_output.h"
#include "platform/core/library.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "platform/core/setup_library.h"
#include "platform/core/window_system.h"

namespace setuphook {

// The chained setup library and the service, below the program-files folder.
inline constexpr const char* kChainedLibrarySuffix = "\\Tools\\CeSetup.dll";
inline constexpr const char* kServiceSuffix = "\\Tallyband\\Tallyvigil.exe";
// The programs stopped before removal, compared exactly (letter case counts).
inline constexpr const char* kServiceExe = "Tallyvigil.exe";
inline constexpr const char* kApplicationExe = "Tallyband.exe";
// The Today screen's entry of our item (HKEY_LOCAL_MACHINE); the quotes belong to the key name.
inline constexpr const char* kTodayItemKey = "Software\\Microsoft\\Today\\Items\\\"Tallyband\"";
inline constexpr const char* kTodayEnabled = "Enabled";
// WM_WININICHANGE's wParam that makes the Today screen reload its items.
inline constexpr platform::WParam kTodayReload = 0xF2;

// What the hook works with. The references must outlive the calls.
struct HookFacilities {
  // The special-folder query for the program-files folder ("\Program Files"), asked for the
  // parent window; nullopt when it fails.
  std::function<std::optional<std::string>(platform::setup::WindowHandle parent)>
      program_files_folder;
  platform::Libraries& libraries;
  platform::Processes& processes;
  // nullptr when the device's registry cannot be opened: the Today entry cannot be read.
  platform::Registry* registry = nullptr;
  // nullptr when no window server runs: nothing to broadcast to.
  platform::WindowSystem* windows = nullptr;
  platform::DebugOutput& debug;
};

uint32_t InstallInit(HookFacilities& f, platform::setup::WindowHandle parent, int32_t first_call,
                     int32_t previously_installed, const char* install_dir);
uint32_t InstallExit(HookFacilities& f, platform::setup::WindowHandle parent,
                     const char* install_dir, uint16_t failed_dirs, uint16_t failed_files,
                     uint16_t failed_reg_keys, uint16_t failed_reg_values,
                     uint16_t failed_shortcuts);
uint32_t UninstallInit(HookFacilities& f, platform::setup::WindowHandle parent,
                       const char* install_dir);
uint32_t UninstallExit(HookFacilities& f, platform::setup::WindowHandle parent);

}  // namespace setuphook
