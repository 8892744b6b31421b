// A stand-in for a platform program outside the system (control panel, help viewer, mail,
// browser, data disconnect): it records that it was started, as which program, with which
// command line and show state, in the device's run/started.log, and ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devicehost/standins/started_log.h"
#include "platform/core/processes.h"

namespace fs = std::filesystem;

namespace {

// The phone path of this program: its file under the device's fs/.
std::string PhonePath(const fs::path& device_root, const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path base = fs::weakly_canonical(device_root / "fs", ec);
  fs::path rel = self.lexically_relative(base);
  if (ec || self.empty() || rel.empty() || *rel.begin() == "..") {
    return "\\Windows\\" + fs::path(argv0).filename().string();
  }
  std::string phone;
  for (const fs::path& part : rel) phone += "\\" + part.string();
  return phone;
}

}  // namespace

int main(int argc, char** argv) {
  const char* root_env = std::getenv("DEVICE_ROOT");
  fs::path device_root = root_env != nullptr && *root_env != '\0' ? root_env : "device";
  standins::StartedRecord record;
  record.time = standins::UtcTimestamp();
  record.pid = static_cast<uint32_t>(::getpid());
  record.program = PhonePath(device_root, argc > 0 ? argv[0] : "standin");
  record.command_line = platform::CommandLineFromArgs(argc, argv);
  record.show = static_cast<int>(platform::StartShowState());
  platform::Status written = standins::AppendStartedRecord(device_root, record);
  if (!written.ok()) {
    std::fprintf(stderr, "%s: %s\n", record.program.c_str(), written.ToString().c_str());
    return 1;
  }
  return 0;
}
