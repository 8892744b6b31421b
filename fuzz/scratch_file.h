// One file of this process for targets whose parser reads from a file: in memory (/dev/shm) when
// there is one, so that writing it for every input costs no disk, and removed at exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"

namespace fuzz {

inline const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string name =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tb-fuzz-XXXXXX";
    int fd = mkstemp(name.data());
    FUZZ_CHECK(fd >= 0);
    close(fd);
    static std::string removed_at_exit = name;
    std::atexit([] { unlink(removed_at_exit.c_str()); });
    return name;
  }();
  return path;
}

// Replaces the scratch file's content and returns its path.
inline const std::string& WriteScratch(std::string_view bytes) {
  int fd = open(ScratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
  return ScratchPath();
}

}  // namespace fuzz
