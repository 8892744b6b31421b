// Libraries of a device on Linux: shared objects under the device's fs/ loaded with dlopen, and
// the platform's own libraries ("coredll.dll") as tables of functions in this process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/library.h"
#include "platform/linux/processes/process_paths.h"

namespace platform::linux_backend {

// One export of a platform library: a name, an ordinal (0 = none), an address.
struct BuiltinExport {
  std::string name;
  uint16_t ordinal = 0;
  void* address = nullptr;
};
using BuiltinTable = std::vector<BuiltinExport>;

class DlLibraries : public Libraries {
 public:
  // Starts with the platform's "coredll.dll" table (see coredll_standins.h).
  explicit DlLibraries(const std::filesystem::path& device_root);

  Result<std::unique_ptr<Library>> Load(std::string_view name) override;

  // Adds or replaces a platform library, or one export of it, for later loads; e.g. the power
  // facility puts its message-queue calls into "coredll.dll".
  void SetBuiltin(std::string_view library, BuiltinTable table);
  void SetBuiltinExport(std::string_view library, BuiltinExport entry);

 private:
  ProcessDirs dirs_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const BuiltinTable>> builtins_;  // by folded file name
};

}  // namespace platform::linux_backend
