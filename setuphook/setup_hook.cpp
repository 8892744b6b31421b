/*
 * Implements the four installer hook calls over a HookFacilities bundle. The install calls build
 * paths from the program-files folder and forward to the chained setup library's export of the
 * same name when that library loads, ignoring its answer; InstallExit then starts the service.
 * UninstallInit stops the service and application processes and, if the Today item is enabled,
 * disables it and broadcasts a reload. Every call returns kContinue.
 */
#include "setuphook/setup_hook.h"

#include <cstdio>
#include <string>

namespace setuphook {
namespace {

using platform::setup::WindowHandle;

struct HookPaths {
  std::string program_files;  // empty when the special-folder query failed
  std::string chained_library;
  std::string service;
};

HookPaths BuildPaths(HookFacilities& f, WindowHandle parent) {
  HookPaths paths;
  // Without a folder function or a folder, all three paths stay empty, and the library load and
  // service start below are given empty paths.
  std::optional<std::string> folder =
      f.program_files_folder ? f.program_files_folder(parent) : std::nullopt;
  if (!folder) return paths;
  paths.program_files = *folder;
  paths.chained_library = *folder + kChainedLibrarySuffix;
  paths.service = *folder + kServiceSuffix;
  return paths;
}

// A diagnostic line with up to two texts in a printf format, as the debug output takes it.
void Diagnose(HookFacilities& f, const char* format, const std::string& a,
              const std::string& b = {}) {
  // Measures first: with a null buffer, snprintf returns the length. For "%s" and "ab", n is 2;
  // the buffer holds 3 bytes to take the terminator and is then cut back to 2. A negative n means
  // a format error, and nothing is written.
  int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
  if (n < 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // Both texts are always passed; a format with one %s ignores the second.
  std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
  text.resize(static_cast<size_t>(n));
  f.debug.Write(text);
}

}  // namespace

uint32_t InstallInit(HookFacilities& f, WindowHandle parent, int32_t first_call,
                     int32_t previously_installed, const char* install_dir) {
  HookPaths paths = BuildPaths(f, parent);
  Diagnose(f, "\r\n cesetup path: %s, gprs path: %s ", paths.chained_library, paths.service);
  auto chained = f.libraries.Load(paths.chained_library);
  // A chained library that does not load is only logged, and the installation goes on.
  if (!chained.ok()) {
    Diagnose(f, "\r\n No CESetup.dll program files path: %s", paths.chained_library);
    return platform::setup::kContinue;
  }
  // The chained library's answer does not decide: the installation goes on either way.
  if (auto* next = chained.value()->FindAs<platform::setup::InstallInitFn>("Install_Init")) {
    (void)next(parent, first_call, previously_installed, install_dir);
  }
  return platform::setup::kContinue;
}

uint32_t InstallExit(HookFacilities& f, WindowHandle parent, const char* install_dir,
                     uint16_t failed_dirs, uint16_t failed_files, uint16_t failed_reg_keys,
                     uint16_t failed_reg_values, uint16_t failed_shortcuts) {
  HookPaths paths = BuildPaths(f, parent);
  Diagnose(f, "\r\n program files path: %s", paths.program_files);
  if (auto chained = f.libraries.Load(paths.chained_library); chained.ok()) {
    if (auto* next = chained.value()->FindAs<platform::setup::InstallExitFn>("Install_Exit")) {
      (void)next(parent, install_dir, failed_dirs, failed_files, failed_reg_keys, failed_reg_values,
                 failed_shortcuts);
    }
  }  // released here, before the service starts
  // A failed start is not reported: the installation itself succeeded.
  (void)f.processes.ShellOpen(paths.service, "", platform::ShowState::kShow);
  return platform::setup::kContinue;
}

uint32_t UninstallInit(HookFacilities& f, WindowHandle /*parent*/, const char* /*install_dir*/) {
  // A failed snapshot skips the stopping but not the Today step below.
  if (auto running = f.processes.Snapshot(); running.ok()) {
    for (const platform::ProcessEntry& entry : running.value()) {
      if (entry.exe_file != kServiceExe && entry.exe_file != kApplicationExe) continue;
      auto process = f.processes.Open(entry.pid);
      if (!process.ok()) continue;  // gone meanwhile, or not ours to touch
      // The process's own exit code is reused as the termination code, or 0 when it cannot be
      // read.
      auto code = process.value()->ExitCode();
      (void)process.value()->Terminate(code.ok() ? code.value() : 0);
    }
  }
  if (f.registry == nullptr) return platform::setup::kContinue;
  auto enabled =
      f.registry->GetValue(platform::RegRoot::kLocalMachine, kTodayItemKey, kTodayEnabled);
  // Only a DWORD of exactly 1 is changed. A missing value, another type or any other number leaves
  // the registry untouched and sends no broadcast.
  if (!enabled.ok() || enabled.value().type != platform::RegType::kDword ||
      enabled.value().dword != 1) {
    return platform::setup::kContinue;
  }
  (void)f.registry->CreateKey(platform::RegRoot::kLocalMachine, kTodayItemKey);
  (void)f.registry->SetValue(platform::RegRoot::kLocalMachine, kTodayItemKey,
                             platform::RegValue::Dword(kTodayEnabled, 0));
  if (f.windows != nullptr) {
    // Sent only after the write, so the Today screen reloads an item list in which the item is
    // already disabled.
    f.windows->SendMessage(platform::HWND_BROADCAST, platform::WM_WININICHANGE, kTodayReload, 0);
  }
  return platform::setup::kContinue;
}

uint32_t UninstallExit(HookFacilities& /*f*/, WindowHandle /*parent*/) {
  // Nothing is left to do after removal; the installer is told to continue.
  return platform::setup::kContinue;
}

}  // namespace setuphook
