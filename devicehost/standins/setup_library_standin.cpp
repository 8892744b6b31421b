// A stand-in for the chained setup library "\Program Files\Tools\CeSetup.dll": each entry
// point records its call and arguments in the device's run/started.log and returns 0. The
// device is the one whose fs/ holds this file.
#include <dlfcn.h>
#include <unistd.h>

#include <cinttypes>
#include <type_traits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "devicehost/standins/started_log.h"
#include "platform/core/library.h"
#include "platform/core/setup_library.h"

namespace fs = std::filesystem;
using platform::setup::WindowHandle;

namespace {

void Record(const std::string& call) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&Record), &info) == 0 || info.dli_fname == nullptr) return;
  // The library's own file: <root>/fs/<phone path>.
  fs::path file = fs::absolute(info.dli_fname);
  fs::path root;
  std::string phone;
  for (fs::path dir = file.parent_path(); dir.has_parent_path() && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (dir.filename() == "fs") {
      root = dir.parent_path();
      for (const fs::path& part : file.lexically_relative(dir)) phone += "\\" + part.string();
      break;
    }
  }
  if (root.empty()) return;  // not on a device: nothing to record into
  standins::StartedRecord record;
  record.time = standins::UtcTimestamp();
  record.pid = static_cast<uint32_t>(::getpid());
  record.program = phone;
  record.command_line = call;
  record.show = 0;
  (void)standins::AppendStartedRecord(root, record);
}

std::string Text(const char* s) { return s == nullptr ? "(null)" : std::string("\"") + s + "\""; }

}  // namespace

TB_EXPORT uint32_t Install_Init(WindowHandle parent, int32_t first_call,
                                int32_t previously_installed, const char* install_dir) {
  char text[96];
  std::snprintf(text, sizeof(text), "Install_Init(0x%08" PRIX32 ", %" PRId32 ", %" PRId32 ", ",
                parent, first_call, previously_installed);
  Record(text + Text(install_dir) + ")");
  return platform::setup::kContinue;
}

TB_EXPORT uint32_t Install_Exit(WindowHandle parent, const char* install_dir,
                                uint16_t failed_dirs, uint16_t failed_files,
                                uint16_t failed_reg_keys, uint16_t failed_reg_values,
                                uint16_t failed_shortcuts) {
  char counts[96];
  std::snprintf(counts, sizeof(counts), ", %u, %u, %u, %u, %u)", failed_dirs, failed_files,
                failed_reg_keys, failed_reg_values, failed_shortcuts);
  char head[40];
  std::snprintf(head, sizeof(head), "Install_Exit(0x%08" PRIX32 ", ", parent);
  Record(head + Text(install_dir) + counts);
  return platform::setup::kContinue;
}

// The checks make the exports agree with the shapes the installer calls.
static_assert(std::is_same_v<decltype(Install_Init), platform::setup::InstallInitFn>);
static_assert(std::is_same_v<decltype(Install_Exit), platform::setup::InstallExitFn>);
