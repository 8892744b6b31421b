// devicectl install/uninstall/debuglog: the phone's cabinet installer for our system. It copies
// the deliverables into "\Program Files\Tallyband", writes the Today item's entry and the
// service's start-up shortcut, and calls the setup hook (Kestrin.dll) around the copying as the
// phone's installer does; uninstall undoes it, keeping settings and history unless purged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/devicectl.h"
#include "devicehost/install_staging.h"
#include "platform/core/setup_library.h"
#include "platform/core/shortcut.h"
#include "platform/linux/device/debug_log.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace devicehost {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegValue;

constexpr const char* kInstallUsage =
    "devicectl install [--from BUILD_DIR] [--no-hook]   (install the system: the programs into "
    "\\Program Files\\Tallyband, the Today item, the service's start-up entry; the setup hook "
    "starts the service)";
constexpr const char* kUninstallUsage =
    "devicectl uninstall [--purge] [--no-hook]   (stop and remove the system; settings and "
    "history stay unless --purge)";
constexpr const char* kDebuglogUsage =
    "devicectl debuglog   (print what the device's programs wrote to the debug output)";

constexpr const char* kInstallDir = "\\Program Files\\Tallyband";
constexpr const char* kHookPhonePath = "\\Program Files\\Tallyband\\Kestrin.dll";
constexpr const char* kTodayItemKey = "Software\\Microsoft\\Today\\Items\\\"Tallyband\"";
constexpr const char* kTodayItemsKey = "Software\\Microsoft\\Today\\Items";
constexpr const char* kTodayDll = "\\Program Files\\Tallyband\\Tallydash.dll";
constexpr uint32_t kTodayItemTypeCustom = 4;
constexpr const char* kServicePhonePath = "\\Program Files\\Tallyband\\Tallyvigil.exe";
constexpr const char* kStartupShortcut = "Tallyvigil.lnk";
constexpr const char* kProductKey = "SOFTWARE\\Quorlane\\Tallyband";

// A deliverable: the names the build gives it and where it goes on the device.
struct Deliverable {
  std::vector<std::string> build_names;
  const char* phone_folder;
  const char* phone_name;
  bool removed_on_uninstall;  // the driver belongs to the device, not to our system
};

const std::vector<Deliverable>& Deliverables() {
  static const std::vector<Deliverable> kAll = {
      {{"libKestrin.so", "Kestrin.so"}, "Program Files/Tallyband", "Kestrin.dll", true},
      {{"Tallyvigil"}, "Program Files/Tallyband", "Tallyvigil.exe", true},
      {{"Tallyband"}, "Program Files/Tallyband", "Tallyband.exe", true},
      // The main application's window, which it loads beside itself when first shown.
      {{"tb_tallyband_window.so"}, "Program Files/Tallyband", "tb_tallyband_window.so", true},
      {{"libTallydash.so", "Tallydash.so"}, "Program Files/Tallyband", "Tallydash.dll", true},
      // The traffic driver's program, where the device's drivers live.
      {{"netlogd"}, "Windows", "netlogd.exe", false},
  };
  return kAll;
}

std::string PhonePath(const Deliverable& d) {
  std::string phone = std::string("\\") + d.phone_folder + "\\" + d.phone_name;
  for (char& c : phone) c = c == '/' ? '\\' : c;
  return phone;
}

// The first regular file of one of `names` below `dir` (build trees are shallow; CMake's own
// folders are skipped).
std::optional<fs::path> FindBuilt(const fs::path& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_directory(ec) && (p.filename() == "CMakeFiles" ||
                                 p.filename().string().starts_with(".") || it.depth() > 3)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    for (const std::string& n : names) {
      if (p.filename() == n) return p;
    }
  }
  return std::nullopt;
}

// Writes `to` (made or replaced) with the bytes of the program `from` (mode 0755), or with `text`
// (mode 0644) when `from` is empty, and flushes it to the disk. Returns 0 or the system's error number, so
// that the reason of a failure (a full disk) is reported as it is.
int WriteFlushed(const fs::path& to, const fs::path& from, std::string_view text) {
  int in = -1;
  if (!from.empty() && (in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return errno;
  const mode_t mode = in >= 0 ? 0755 : 0644;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) {
    int err = errno;
    if (in >= 0) ::close(in);
    return err;
  }
  int err = 0;
  std::vector<char> buffer(in >= 0 ? 256 * 1024 : 0);
  while (err == 0) {
    ssize_t n = static_cast<ssize_t>(text.size());
    const char* bytes = text.data();
    if (in >= 0) {
      n = ::read(in, buffer.data(), buffer.size());
      bytes = buffer.data();
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
    }
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && err == 0;) {
      ssize_t w = ::write(out, bytes + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
    if (in < 0) break;
  }
  if (err == 0 && ::fchmod(out, mode) != 0) err = errno;
  if (err == 0 && ::fdatasync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (in >= 0) ::close(in);
  return err;
}

// One file of the installation, a deliverable (`from`) or the start-up shortcut (`text`): written
// beside its target first and renamed over it once every file is there, so a program that runs
// keeps its old file and a failure changes nothing.
struct StagedFile {
  std::string phone_path;
  fs::path target;
  fs::path from;
  std::string text;
  fs::path staged() const { return fs::path(target) += kStagingSuffix; }
};

void RemoveStaged(const std::vector<StagedFile>& files) {
  std::error_code ec;
  for (const StagedFile& f : files) fs::remove(f.staged(), ec);
}

// Stages every file; on a failure removes what it staged (and the folders it made) and says why.
platform::Status StageAll(const std::vector<StagedFile>& files) {
  std::vector<fs::path> made;
  for (const StagedFile& f : files) {
    std::error_code ec;
    fs::path folder = f.target.parent_path();
    if (!fs::is_directory(folder, ec)) {
      fs::create_directories(folder, ec);
      made.push_back(folder);
    }
    int err = ec ? ec.value() : WriteFlushed(f.staged(), f.from, f.text);
    if (err != 0) {
      RemoveStaged(files);
      for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);  // when empty
      return platform::Status::FromErrno(err, "cannot install " + f.phone_path);
    }
  }
  return platform::Status::Ok();
}

platform::Status Commit(const StagedFile& f) {
  std::error_code ec;
  fs::rename(f.staged(), f.target, ec);
  if (ec) {
    fs::remove(f.staged(), ec);
    return platform::Status::FromErrno(ec.value(), "cannot install " + f.phone_path);
  }
  if (f.from.empty()) {
    std::printf("start-up entry %s\n", f.phone_path.c_str());
  } else {
    std::printf("installed %s (from %s)\n", f.phone_path.c_str(), f.from.c_str());
  }
  return platform::Status::Ok();
}

// The build folder this devicectl belongs to: build/devicehost/devicectl -> build.
fs::path OwnBuildDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return self.parent_path().parent_path();
}

// The setup hook on the device, loaded for the installer's calls. The library stays loaded
// until devicectl ends (it may leave a thread that waits for the service it started).
class SetupHook {
 public:
  static platform::Result<SetupHook> Load(platform::linux_backend::DlLibraries& libraries) {
    auto lib = libraries.Load(kHookPhonePath);
    if (!lib.ok()) return lib.status();
    SetupHook hook;
    hook.library_ = std::shared_ptr<platform::Library>(std::move(lib).value());
    return hook;
  }
  template <typename Fn>
  Fn* Entry(const char* name) {
    return library_->FindAs<Fn>(name);
  }

 private:
  std::shared_ptr<platform::Library> library_;
};

// The hook runs in this process as a program of the device: it finds the device by its root.
void EnterDevice(const std::string& device_dir) {
  std::error_code ec;
  fs::path abs = fs::absolute(device_dir, ec);
  ::setenv("DEVICE_ROOT", (ec ? fs::path(device_dir) : abs).c_str(), 1);
}

// The installation folder as "languagedir" (where the programs find localization.txt and the
// main application) and the Today screen's entry of our item, which keeps the place (Order) an
// earlier install gave it. The folder comes first: the item reads it when it is created.
int WriteRegistryEntries(platform::Registry& reg) {
  int failed = 0;
  if (!reg.CreateKey(RegRoot::kLocalMachine, kProductKey).ok() ||
      !reg.SetValue(RegRoot::kLocalMachine, kProductKey, RegValue::Text("languagedir", kInstallDir))
           .ok()) {
    ++failed;
  } else {
    std::printf("languagedir = %s (HKLM\\%s)\n", kInstallDir, kProductKey);
  }
  uint32_t order = 0;
  if (auto old = reg.GetValue(RegRoot::kLocalMachine, kTodayItemKey, "Order");
      old.ok() && old.value().type == platform::RegType::kDword) {
    order = old.value().dword;
  } else if (auto items = reg.ListSubkeys(RegRoot::kLocalMachine, kTodayItemsKey); items.ok()) {
    order = static_cast<uint32_t>(items.value().size());
  }
  if (!reg.CreateKey(RegRoot::kLocalMachine, kTodayItemKey).ok()) return failed + 1;
  for (const RegValue& v :
       {RegValue::Text("DLL", kTodayDll), RegValue::Dword("Type", kTodayItemTypeCustom),
        RegValue::Dword("Enabled", 1), RegValue::Dword("Options", 1),
        RegValue::Dword("Order", order)}) {
    if (!reg.SetValue(RegRoot::kLocalMachine, kTodayItemKey, v).ok()) ++failed;
  }
  (void)reg.Flush(RegRoot::kLocalMachine, kTodayItemKey);
  if (failed == 0) std::printf("registered the Today item %s\n", kTodayItemKey);
  return failed;
}

fs::path StartupShortcutFile(platform::linux_backend::DeviceRoot& root) {
  auto folder = root.HostPath(platform::kStartUpFolder);
  fs::path dir =
      folder.ok() ? fs::path(folder.value()) : fs::path(root.FsDir()) / "Windows" / "StartUp";
  return dir / kStartupShortcut;
}

// The Today screen of a running device loads its items again, as the phone's shell does after
// its installer changed them (the service asks for it only once per product key, which outlives
// an uninstall; a device that is not running loads them when it starts).
void ReloadTodayItems(CtlContext& ctx) {
  auto ws = ctx.Windows();
  if (!ws.ok()) return;
  ws.value()->PostMessage(ws.value()->GetDesktopWindow(), platform::WM_WININICHANGE, 0xF2, 0);
}

int RunInstall(CtlContext& ctx, const std::vector<std::string>& args) {
  fs::path build = OwnBuildDir();
  bool hook = true;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from") {
      if (i + 1 == args.size()) return ctx.Usage("--from needs BUILD_DIR", kInstallUsage);
      build = args[++i];
    } else if (args[i] == "--no-hook") {
      hook = false;
    } else {
      return ctx.Usage("unknown option " + args[i], kInstallUsage);
    }
  }
  std::error_code ec;
  if (!fs::is_directory(build, ec)) return ctx.Fail("no build folder " + build.string());
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  platform::linux_backend::DeviceRoot& device = **root;

  // One installation at a time; what an unfinished one left goes first.
  auto lock = InstallLock::Take(device, /*wait=*/true);
  if (!lock.ok()) return ctx.Fail(lock.status());
  if (int removed = ClearUnfinishedInstall(device); removed > 0) {
    std::printf("removed %d files an unfinished installation left\n", removed);
  }

  // The whole package or nothing: every deliverable must be there before anything changes.
  std::vector<StagedFile> files;
  std::string missing;
  for (const Deliverable& d : Deliverables()) {
    if (auto file = FindBuilt(build, d.build_names)) {
      files.push_back({PhonePath(d), fs::path(device.FsDir()) / d.phone_folder / d.phone_name,
                       *file, ""});
    } else {
      missing += (missing.empty() ? "" : ", ") + d.build_names.front();
    }
  }
  if (!missing.empty()) {
    return ctx.Fail("the build folder " + build.string() + " lacks " + missing +
                    " (build them first); nothing was installed");
  }
  files.push_back({std::string(platform::kStartUpFolder) + "\\" + kStartupShortcut,
                   StartupShortcutFile(device), "",
                   platform::ShortcutText({kServicePhonePath, ""})});
  auto reg = platform::linux_backend::SqliteRegistry::Open(device.RegistryPath());
  if (!reg.ok()) return ctx.Fail(reg.status().message() + "; nothing was installed");
  if (platform::Status s = StageAll(files); !s.ok()) {
    return ctx.Fail(s.message() + "; nothing was installed");
  }

  fs::path service_file = fs::path(device.FsDir()) / "Program Files/Tallyband/Tallyvigil.exe";
  const int32_t previously_installed = fs::exists(service_file, ec) ? 1 : 0;
  EnterDevice(device.dir());
  platform::linux_backend::DlLibraries libraries(device.dir());
  std::optional<SetupHook> setup;
  uint16_t failed_files = 0, failed_shortcuts = 0;
  size_t next = 0;
  if (hook) {
    // The installer takes the setup library out of the package first and loads it from there.
    next = 1;
    if (platform::Status s = Commit(files.front()); !s.ok()) {
      RemoveStaged(files);
      return ctx.Fail(s);
    }
    auto loaded = SetupHook::Load(libraries);
    if (!loaded.ok()) {
      RemoveStaged(files);
      return ctx.Fail("cannot load the setup hook: " + loaded.status().ToString());
    }
    setup = std::move(loaded).value();
    if (auto* init = setup->Entry<platform::setup::InstallInitFn>("Install_Init")) {
      if (uint32_t r = init(0, 1, previously_installed, kInstallDir);
          r != platform::setup::kContinue) {
        RemoveStaged(files);
        return ctx.Fail("the setup hook stopped the installation (Install_Init returned " +
                        std::to_string(r) + ")");
      }
    }
  }
  // The programs, then the settings and the Today item that refer to them, then the shortcut.
  const size_t shortcut = files.size() - 1;
  for (size_t i = next; i < shortcut; ++i) {
    if (platform::Status s = Commit(files[i]); !s.ok()) {
      std::fprintf(stderr, "devicectl: %s\n", s.message().c_str());
      ++failed_files;
    }
  }
  uint16_t failed_values = static_cast<uint16_t>(WriteRegistryEntries(*reg.value()));
  if (platform::Status s = Commit(files[shortcut]); !s.ok()) {
    std::fprintf(stderr, "devicectl: %s\n", s.message().c_str());
    failed_shortcuts = 1;
  }

  if (setup) {
    if (auto* exit_call = setup->Entry<platform::setup::InstallExitFn>("Install_Exit")) {
      (void)exit_call(0, kInstallDir, 0, failed_files, 0, failed_values, failed_shortcuts);
    }
    std::printf("setup hook called (Install_Init, Install_Exit)\n");
  }
  ReloadTodayItems(ctx);
  if (failed_files + failed_values + failed_shortcuts > 0) {
    return ctx.Fail("the installation is incomplete");
  }
  return kExitOk;
}

int RunUninstall(CtlContext& ctx, const std::vector<std::string>& args) {
  bool purge = false, hook = true;
  for (const std::string& a : args) {
    if (a == "--purge") {
      purge = true;
    } else if (a == "--no-hook") {
      hook = false;
    } else {
      return ctx.Usage("unknown option " + a, kUninstallUsage);
    }
  }
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  platform::linux_backend::DeviceRoot& device = **root;
  fs::path folder = fs::path(device.FsDir()) / "Program Files/Tallyband";
  std::error_code ec;
  auto lock = InstallLock::Take(device, /*wait=*/true);
  if (!lock.ok()) return ctx.Fail(lock.status());
  ClearUnfinishedInstall(device);

  EnterDevice(device.dir());
  platform::linux_backend::DlLibraries libraries(device.dir());
  std::optional<SetupHook> setup;
  if (hook && fs::exists(folder / "Kestrin.dll", ec)) {
    auto loaded = SetupHook::Load(libraries);
    if (!loaded.ok()) return ctx.Fail("cannot load the setup hook: " + loaded.status().ToString());
    setup = std::move(loaded).value();
    if (auto* init = setup->Entry<platform::setup::UninstallInitFn>("Uninstall_Init")) {
      if (uint32_t r = init(0, kInstallDir); r != platform::setup::kContinue) {
        return ctx.Fail("the setup hook stopped the removal (Uninstall_Init returned " +
                        std::to_string(r) + ")");
      }
    }
  } else if (hook) {
    std::fprintf(stderr, "devicectl: no setup hook on the device; programs that run go on\n");
  }

  int failed = 0;
  for (const Deliverable& d : Deliverables()) {
    if (!d.removed_on_uninstall) continue;
    fs::path file = fs::path(device.FsDir()) / d.phone_folder / d.phone_name;
    if (!fs::exists(file, ec)) continue;
    if (fs::remove(file, ec)) {
      std::printf("removed %s\n", PhonePath(d).c_str());
    } else {
      std::fprintf(stderr, "devicectl: cannot remove %s: %s\n", file.c_str(), ec.message().c_str());
      ++failed;
    }
  }
  if (fs::remove(StartupShortcutFile(device), ec)) {
    std::printf("removed start-up entry %s\\%s\n", platform::kStartUpFolder, kStartupShortcut);
  }
  auto reg = platform::linux_backend::SqliteRegistry::Open(device.RegistryPath());
  if (reg.ok()) {
    if (reg.value()->DeleteKey(RegRoot::kLocalMachine, kTodayItemKey).ok()) {
      std::printf("removed the Today item %s\n", kTodayItemKey);
    }
    if (purge && reg.value()->DeleteKey(RegRoot::kLocalMachine, kProductKey).ok()) {
      std::printf("removed the settings HKLM\\%s\n", kProductKey);
    }
    (void)reg.value()->Flush(RegRoot::kLocalMachine, "Software");
  } else {
    std::fprintf(stderr, "devicectl: %s\n", reg.status().ToString().c_str());
    ++failed;
  }
  if (purge) {
    if (fs::remove_all(folder, ec) > 0) std::printf("removed %s and the history\n", kInstallDir);
  } else if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) {
    fs::remove(folder, ec);
  } else if (fs::is_directory(folder, ec)) {
    std::printf("kept %s (settings and history stay; --purge removes them)\n", kInstallDir);
  }

  if (setup) {
    if (auto* exit_call = setup->Entry<platform::setup::UninstallExitFn>("Uninstall_Exit")) {
      (void)exit_call(0);
    }
  }
  ReloadTodayItems(ctx);
  if (failed > 0) return ctx.Fail("the removal is incomplete");
  return kExitOk;
}

int RunDebuglog(CtlContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return ctx.Usage("debuglog takes nothing", kDebuglogUsage);
  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  platform::linux_backend::DebugLog log((*root)->dir());
  std::ifstream in(log.path(), std::ios::binary);
  if (!in) return kExitOk;  // nothing written yet
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (c != '\r') out += c;  // the platform's line breaks are "\r\n"
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitOk;
}

const CtlCommandRegistration kInstall({"install", kInstallUsage, RunInstall});
const CtlCommandRegistration kUninstall({"uninstall", kUninstallUsage, RunUninstall});
const CtlCommandRegistration kDebuglog({"debuglog", kDebuglogUsage, RunDebuglog});

}  // namespace
}  // namespace devicehost
