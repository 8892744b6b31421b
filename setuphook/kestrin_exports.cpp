// Kestrin, the installer hook library: the four entry points the cabinet installer calls, over
// process-global state (the module instance and the device's facilities, made at the first call).
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/core/files.h"
#include "platform/core/library.h"
#include "platform/core/setup_library.h"
#include "platform/linux/device/debug_log.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/linux/processes/linux_processes.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/linux/windows/linux_window_system.h"
#include "setuphook/setup_hook.h"

namespace {

namespace fs = std::filesystem;
using platform::setup::WindowHandle;

// The library's module instance, kept from the moment it is attached. The shell here needs no
// instance to start a program, so it is only kept, as the installer's contract has it.
void* g_module_instance = nullptr;

__attribute__((constructor)) void OnAttach() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OnAttach), &info) != 0) g_module_instance = info.dli_fbase;
}

// The device this library runs for: $DEVICE_ROOT (every program of a device has it, and the
// installer sets it), else the device whose fs/ holds this library's file.
std::optional<fs::path> DeviceDir() {
  if (const char* env = std::getenv("DEVICE_ROOT"); env != nullptr && *env != '\0') return env;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DeviceDir), &info) == 0 || info.dli_fname == nullptr)
    return std::nullopt;
  for (fs::path dir = fs::absolute(info.dli_fname).parent_path();
       dir.has_parent_path() && dir != dir.parent_path(); dir = dir.parent_path()) {
    if (dir.filename() == "fs") return dir.parent_path();
  }
  return std::nullopt;
}

struct DeviceFacilities {
  explicit DeviceFacilities(const fs::path& root) : libraries(root), processes(root), debug(root) {
    if (auto reg = platform::linux_backend::SqliteRegistry::Open((root / "registry.db").string());
        reg.ok()) {
      registry = std::move(reg).value();
    }
  }

  // The window server is asked for only when a broadcast is due.
  platform::WindowSystem* Windows(const fs::path& root) {
    if (!windows)
      windows = std::make_unique<platform::linux_backend::LinuxWindowSystem>(root.string());
    return windows->connected() ? windows.get() : nullptr;
  }

  platform::linux_backend::DlLibraries libraries;
  platform::linux_backend::LinuxProcesses processes;
  platform::linux_backend::DebugLog debug;
  std::unique_ptr<platform::Registry> registry;
  std::unique_ptr<platform::linux_backend::LinuxWindowSystem> windows;
};

struct Device {
  fs::path root;
  std::unique_ptr<DeviceFacilities> facilities;
};

Device* TheDevice() {
  static Device* device = [] {
    auto dir = DeviceDir();
    if (!dir) return static_cast<Device*>(nullptr);
    auto* d = new Device{*dir, std::make_unique<DeviceFacilities>(*dir)};
    return d;
  }();
  return device;
}

// Runs `work` on the hook's facilities; without a device there is nothing to do but go on.
template <typename Work>
uint32_t WithFacilities(bool needs_windows, Work work) {
  Device* device = TheDevice();
  if (device == nullptr) return platform::setup::kContinue;
  DeviceFacilities& d = *device->facilities;
  setuphook::HookFacilities f{
      .program_files_folder = [](WindowHandle) -> std::optional<std::string> {
        return std::string(platform::SpecialFolderPath(platform::SpecialFolder::kProgramFiles));
      },
      .libraries = d.libraries,
      .processes = d.processes,
      .registry = d.registry.get(),
      .windows = needs_windows ? d.Windows(device->root) : nullptr,
      .debug = d.debug,
  };
  return work(f);
}

}  // namespace

TB_EXPORT uint32_t Install_Init(WindowHandle parent, int32_t first_call,
                                int32_t previously_installed, const char* install_dir) {
  return WithFacilities(false, [&](setuphook::HookFacilities& f) {
    return setuphook::InstallInit(f, parent, first_call, previously_installed, install_dir);
  });
}

TB_EXPORT uint32_t Install_Exit(WindowHandle parent, const char* install_dir, uint16_t failed_dirs,
                                uint16_t failed_files, uint16_t failed_reg_keys,
                                uint16_t failed_reg_values, uint16_t failed_shortcuts) {
  return WithFacilities(false, [&](setuphook::HookFacilities& f) {
    return setuphook::InstallExit(f, parent, install_dir, failed_dirs, failed_files,
                                  failed_reg_keys, failed_reg_values, failed_shortcuts);
  });
}

TB_EXPORT uint32_t Uninstall_Init(WindowHandle parent, const char* install_dir) {
  return WithFacilities(true, [&](setuphook::HookFacilities& f) {
    return setuphook::UninstallInit(f, parent, install_dir);
  });
}

TB_EXPORT uint32_t Uninstall_Exit(WindowHandle parent) {
  return WithFacilities(
      false, [&](setuphook::HookFacilities& f) { return setuphook::UninstallExit(f, parent); });
}

// The exports have the shapes the installer calls.
static_assert(std::is_same_v<decltype(Install_Init), platform::setup::InstallInitFn>);
static_assert(std::is_same_v<decltype(Install_Exit), platform::setup::InstallExitFn>);
static_assert(std::is_same_v<decltype(Uninstall_Init), platform::setup::UninstallInitFn>);
static_assert(std::is_same_v<decltype(Uninstall_Exit), platform::setup::UninstallExitFn>);
