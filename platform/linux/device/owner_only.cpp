/*
 * Creates or tightens the device's private folders and files so that only their owner can use
 * them, leaving symbolic links and missing paths untouched.
 */
#include "platform/linux/device/owner_only.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform::linux_backend {

Status MakeOwnerOnlyFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return Status::Ok();
  if (errno != EEXIST) return Status::FromErrno(errno, "cannot create " + path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::InvalidArgument(path + " exists and is not a folder");
  }
  TightenToOwner(path);
  return Status::Ok();
}

void TightenToOwner(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  // Keeps the owner and special bits and clears the rest, so mode 0644 becomes 0600 and 0755
  // becomes 0700.
  if ((st.st_mode & 077) != 0) (void)chmod(path.c_str(), st.st_mode & 07700);
}

}  // namespace platform::linux_backend
