/*
 * Keeps one process-wide list of shared file mappings, guarded by a single mutex and keyed by
 * device and inode. MapSharedFile hands out an existing mapping again and counts its users.
 * UnmapSharedFile unmaps a mapping only when that count falls to zero.
 */
#include "platform/linux/windows/shared_mappings.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace platform::linux_backend {

namespace {

struct Mapping {
  dev_t device;
  ino_t inode;
  size_t size;
  bool writable;
  void* address;
  int users;
};

std::mutex mappings_mutex;
std::vector<Mapping>& Mappings() {
  // Allocated on the heap and never deleted, so it is never destroyed at exit while another user
  // could still reach it.
  static auto* mappings = new std::vector<Mapping>;  // used until the process ends
  return *mappings;
}

}  // namespace

void* MapSharedFile(int fd, size_t size, bool writable) {
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  std::lock_guard lock(mappings_mutex);
  for (Mapping& m : Mappings()) {
    // A match needs the same file, at least the asked size, and write access when writing is asked
    // for. Example: a writable 4096-byte mapping serves a read-only request for 1024 bytes. A
    // read-only mapping never serves a writable request; that request maps the file anew.
    if (m.device == st.st_dev && m.inode == st.st_ino && m.size >= size &&
        (m.writable || !writable)) {
      ++m.users;
      return m.address;
    }
  }
  void* p = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  Mappings().push_back(Mapping{st.st_dev, st.st_ino, size, writable, p, 1});
  return p;
}

void UnmapSharedFile(void* address) {
  std::lock_guard lock(mappings_mutex);
  std::vector<Mapping>& mappings = Mappings();
  for (auto it = mappings.begin(); it != mappings.end(); ++it) {
    if (it->address != address) continue;
    // An address that is not in the list is ignored.
    if (--it->users == 0) {
      munmap(it->address, it->size);
      mappings.erase(it);
    }
    return;
  }
}

}  // namespace platform::linux_backend
