/*
 * Appends each text to run/debug.log by opening the file for the call, writing until every byte is
 * out, and closing it again; if the open fails, the text is dropped.
 */
#include "platform/linux/device/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::linux_backend {

DebugLog::DebugLog(const std::filesystem::path& device_root)
    : path_(device_root / "run" / kDebugLogFile) {}

void DebugLog::Write(std::string_view text) {
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the debug output loses text silently, as the platform's does
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A failed or zero-length write ends the loop; whatever was already written stays, and the
    // rest of the text is lost.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace platform::linux_backend
