// The device's installer puts every file beside its target first (NAME.installing) and renames
// it over the target only once all of them are there, so an installation is all or nothing. An
// installation stopped half-way (killed, a power cut) leaves staged files behind; they are
// cleared at the next installation and when the device is switched on. Installer and switch-on
// agree through a lock on run/install.lock, so one never clears the other's files at work.
#pragma once

#include <memory>

#include "platform/core/result.h"
#include "platform/linux/device/device_root.h"

namespace devicehost {

inline constexpr const char* kStagingSuffix = ".installing";

// Held while an installation (or the clearing of an unfinished one) works on the device.
class InstallLock {
 public:
  // Waits for the lock when `wait`, else Unavailable when someone holds it.
  static platform::Result<std::unique_ptr<InstallLock>> Take(
      const platform::linux_backend::DeviceRoot& root, bool wait);
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

 private:
  explicit InstallLock(int fd) : fd_(fd) {}
  int fd_;
};

// Removes the staged files an unfinished installation left in the folders the installer writes
// to ("\Program Files\Tallyband", "\Windows", the start-up folder); call it holding the lock.
// Returns how many it removed.
int ClearUnfinishedInstall(const platform::linux_backend::DeviceRoot& root);

}  // namespace devicehost
