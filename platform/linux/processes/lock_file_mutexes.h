// Named mutexes of a device on Linux: lock files in run/locks/ with flock. The kernel drops a
// process's locks when it ends or crashes, so a mutex never stays held by a dead process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/named_mutex.h"

namespace platform::linux_backend {

class LockFileMutexes : public NamedMutexes {
 public:
  explicit LockFileMutexes(const std::filesystem::path& device_root);

  Result<std::unique_ptr<NamedMutex>> Create(std::string_view name,
                                             bool initially_owned) override;
  Result<std::unique_ptr<NamedMutex>> Open(std::string_view name) override;

 private:
  Result<std::unique_ptr<NamedMutex>> Make(std::string_view name, bool create,
                                           bool initially_owned);
  std::filesystem::path locks_;
};

// The lock file's base name for a mutex name: letters, digits, '.', '-' and '_' stay, other
// bytes become %XX; a name too long for a file name ends in a hash of the whole name.
std::string LockFileBaseName(std::string_view name);

}  // namespace platform::linux_backend
