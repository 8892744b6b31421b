/*
 * Takes an exclusive flock on the run folder's install.lock, either waiting for it or failing at
 * once, and holds the open descriptor in an InstallLock, whose destructor closes it and so
 * releases the lock. ClearUnfinishedInstall deletes the files ending in the staging suffix from
 * three install folders.
 */
#include "devicehost/install_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/core/shortcut.h"

namespace devicehost {

namespace fs = std::filesystem;

platform::Result<std::unique_ptr<InstallLock>> InstallLock::Take(
    const platform::linux_backend::DeviceRoot& root, bool wait) {
  std::string path = root.RunDir() + "/install.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return platform::Status::FromErrno(errno, "cannot open " + path);
  int r;
  // The take is retried when a signal interrupts flock (EINTR), so a waiting take does not fail
  // just because a signal arrived.
  do {
    r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    ::close(fd);
    // EWOULDBLOCK can only come from LOCK_NB, that is, when wait is false.
    if (err == EWOULDBLOCK) return platform::Status::Unavailable("an installation is running");
    return platform::Status::FromErrno(err, "cannot lock " + path);
  }
  return std::unique_ptr<InstallLock>(new InstallLock(fd));
}

InstallLock::~InstallLock() { ::close(fd_); }

int ClearUnfinishedInstall(const platform::linux_backend::DeviceRoot& root) {
  int removed = 0;
  for (const char* folder : {"\\Program Files\\Tallyband", "\\Windows", platform::kStartUpFolder}) {
    auto dir = root.HostPath(folder);
    // A folder with no host path is skipped.
    if (!dir.ok()) continue;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir.value(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A directory that carries the suffix is left alone.
      if (!name.ends_with(kStagingSuffix) || it->is_directory(ec)) continue;
      std::error_code gone;
      // A file that cannot be removed is not counted, and its error is dropped.
      if (fs::remove(it->path(), gone)) ++removed;
    }
  }
  return removed;
}

}  // namespace devicehost
