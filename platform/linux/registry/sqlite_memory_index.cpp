#include "platform/linux/registry/sqlite_memory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

namespace {

constexpr const char* kVfsName = "tb-memory-index";
constexpr const char* kIndexFolder = "/dev/shm";
// Where the WAL locks sit in an index, as SQLite's unix VFS places them, and the byte every user
// of an index holds a read lock on while it has it open.
constexpr off_t kLockBase = 120;
constexpr off_t kDeadManByte = kLockBase + SQLITE_SHM_NLOCK;

sqlite3_vfs* g_system = nullptr;  // SQLite's own VFS, which does everything else
sqlite3_vfs g_vfs;

// An open-file-description lock: held by the open file, not the process. 0 or the errno.
int Lock(int fd, short type, off_t start, off_t length, bool wait = false) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Every index of this user's databases begins so.
std::string IndexPrefix() {
  return "tb-wal-index-" + std::to_string(static_cast<unsigned>(geteuid())) + "-";
}

std::string IndexPathOf(const struct stat& database) {
  char id[48];
  std::snprintf(id, sizeof id, "%" PRIx64 "-%" PRIu64, static_cast<uint64_t>(database.st_dev),
                static_cast<uint64_t>(database.st_ino));
  return std::string(kIndexFolder) + "/" + IndexPrefix() + id;
}

// What SQLite allocates for a file of this VFS: this, then the system VFS's file.
struct IndexedFile {
  sqlite3_file base;  // pMethods: kMethods
  sqlite3_file* system = nullptr;
  const char* name = nullptr;  // the database's path (SQLite keeps it until xClose)
  std::string index_path;
  int index_fd = -1;
  int guard_fd = -1;  // the on-disk index, read-locked against SQLite's own VFS
  int region_size = 0;
  std::vector<void*> regions;
};
constexpr int kSystemFileOffset = (sizeof(IndexedFile) + 15) / 16 * 16;

IndexedFile* Of(sqlite3_file* f) { return reinterpret_cast<IndexedFile*>(f); }
sqlite3_file* System(sqlite3_file* f) { return Of(f)->system; }

// ---- the index ----

// Refuses the database when a program with SQLite's own index has it open, and keeps any
// from writing beside this one. A folder where the file cannot be made needs no guard: SQLite's
// VFS could not make its index there either.
int GuardOnDiskIndex(IndexedFile* f) {
  std::string path = std::string(f->name) + "-shm";
  f->guard_fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f->guard_fd < 0) f->guard_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (f->guard_fd < 0) return errno == ENOENT || errno == EROFS ? SQLITE_OK : SQLITE_IOERR_SHMOPEN;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kDeadManByte;
  probe.l_len = 1;
  if (fcntl(f->guard_fd, F_OFD_GETLK, &probe) != 0) return SQLITE_IOERR_SHMOPEN;
  if (probe.l_type != F_UNLCK || Lock(f->guard_fd, F_RDLCK, kLockBase, SQLITE_SHM_NLOCK) != 0) {
    std::fprintf(stderr,
                 "registry database %s is open in a program that keeps its index on disk (an "
                 "older version, a tool); it is not opened beside it\n",
                 f->name);
    // Not SQLITE_BUSY: SQLite would take that for an index being rebuilt and retry for seconds.
    return SQLITE_IOERR_SHMOPEN;
  }
  return SQLITE_OK;
}

// Indexes nobody uses are what killed programs left (a database closed last removes its own):
// removed under an exclusive lock of their dead man byte, which an opener waits for and then
// finds the file gone, so no database ever has two.
void RemoveUnusedIndexes() {
  DIR* dir = opendir(kIndexFolder);
  if (dir == nullptr) return;
  const std::string prefix = IndexPrefix();
  while (const dirent* e = readdir(dir)) {
    if (std::string_view(e->d_name).substr(0, prefix.size()) != prefix) continue;
    std::string path = std::string(kIndexFolder) + "/" + e->d_name;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && S_ISREG(st.st_mode) &&
        Lock(fd, F_WRLCK, kDeadManByte, 1) == 0) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

int OpenIndex(IndexedFile* f) {
  struct stat database {};
  if (f->name == nullptr || stat(f->name, &database) != 0) return SQLITE_IOERR_SHMOPEN;
  if (int rc = GuardOnDiskIndex(f); rc != SQLITE_OK) return rc;
  f->index_path = IndexPathOf(database);
  for (int attempt = 0; attempt < 10; ++attempt) {
    f->index_fd = open(f->index_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f->index_fd < 0) {
      std::fprintf(stderr, "registry database %s: its WAL index %s cannot be made: %s\n", f->name,
                   f->index_path.c_str(), std::strerror(errno));
      return SQLITE_IOERR_SHMOPEN;
    }
    struct stat index {};
    // Made by another user (the folder is everyone's): not ours to trust.
    if (fstat(f->index_fd, &index) != 0 || index.st_uid != geteuid()) return SQLITE_IOERR_SHMOPEN;
    // The first user empties what a crashed one may have left; the others wait until it has.
    const bool first = Lock(f->index_fd, F_WRLCK, kDeadManByte, 1) == 0;
    if (!first && Lock(f->index_fd, F_RDLCK, kDeadManByte, 1, true) != 0) {
      return SQLITE_IOERR_SHMOPEN;
    }
    // Removed while this opened it (by the last connection, or as unused): made anew.
    if (fstat(f->index_fd, &index) != 0 || index.st_nlink == 0) {
      close(f->index_fd);
      f->index_fd = -1;
      continue;
    }
    if (first) {
      RemoveUnusedIndexes();
      if (ftruncate(f->index_fd, 0) != 0 || Lock(f->index_fd, F_RDLCK, kDeadManByte, 1) != 0) {
        return SQLITE_IOERR_SHMOPEN;
      }
    }
    return SQLITE_OK;
  }
  return SQLITE_IOERR_SHMOPEN;
}

int ShmUnmap(sqlite3_file* file, int delete_flag) {
  IndexedFile* f = Of(file);
  for (void* region : f->regions) {
    if (region != nullptr) munmap(region, static_cast<size_t>(f->region_size));
  }
  f->regions.clear();
  if (f->index_fd >= 0) {
    // SQLite asks for this only under the database's exclusive lock: no other connection is
    // open, and none can map the index before this one has let go of the lock.
    if (delete_flag) unlink(f->index_path.c_str());
    close(f->index_fd);
    f->index_fd = -1;
  }
  if (f->guard_fd >= 0) {
    close(f->guard_fd);
    f->guard_fd = -1;
  }
  return SQLITE_OK;
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  IndexedFile* f = Of(file);
  *out = nullptr;
  if (f->index_fd < 0) {
    if (int rc = OpenIndex(f); rc != SQLITE_OK) {
      ShmUnmap(file, 0);
      return rc;
    }
  }
  if (f->region_size != 0 && f->region_size != size) return SQLITE_IOERR_SHMMAP;
  f->region_size = size;
  const auto index = static_cast<size_t>(region);
  if (index < f->regions.size() && f->regions[index] != nullptr) {
    *out = f->regions[index];
    return SQLITE_OK;
  }
  const off_t end = static_cast<off_t>(region + 1) * size;
  struct stat st {};
  if (fstat(f->index_fd, &st) != 0) return SQLITE_IOERR_SHMSIZE;
  if (st.st_size < end) {
    if (!extend) return SQLITE_OK;  // not there yet: SQLite makes it when it writes
    // Allocated now, so that a full /dev/shm is an error here rather than a SIGBUS later.
    if (posix_fallocate(f->index_fd, 0, end) != 0) return SQLITE_IOERR_SHMSIZE;
  }
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                 f->index_fd, end - size);
  if (p == MAP_FAILED) return SQLITE_IOERR_SHMMAP;
  if (f->regions.size() <= index) f->regions.resize(index + 1, nullptr);
  f->regions[index] = p;
  *out = p;
  return SQLITE_OK;
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  IndexedFile* f = Of(file);
  if (f->index_fd < 0) return SQLITE_IOERR_SHMLOCK;
  short type = (flags & SQLITE_SHM_UNLOCK) ? F_UNLCK
               : (flags & SQLITE_SHM_SHARED) ? F_RDLCK
                                             : F_WRLCK;
  int e = Lock(f->index_fd, type, kLockBase + offset, n);
  if (e == 0) return SQLITE_OK;
  return e == EAGAIN || e == EACCES ? SQLITE_BUSY : SQLITE_IOERR_SHMLOCK;
}

void ShmBarrier(sqlite3_file*) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// ---- everything else is the system VFS's ----

int Close(sqlite3_file* file) {
  IndexedFile* f = Of(file);
  ShmUnmap(file, 0);
  int rc = f->system->pMethods->xClose(f->system);
  f->~IndexedFile();
  return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return System(f)->pMethods->xRead(System(f), buf, n, at);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return System(f)->pMethods->xWrite(System(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return System(f)->pMethods->xTruncate(System(f), size);
}
int Sync(sqlite3_file* f, int flags) { return System(f)->pMethods->xSync(System(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return System(f)->pMethods->xFileSize(System(f), size);
}
int LockFile(sqlite3_file* f, int level) { return System(f)->pMethods->xLock(System(f), level); }
int UnlockFile(sqlite3_file* f, int level) {
  return System(f)->pMethods->xUnlock(System(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return System(f)->pMethods->xCheckReservedLock(System(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return System(f)->pMethods->xFileControl(System(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return System(f)->pMethods->xSectorSize(System(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return System(f)->pMethods->xDeviceCharacteristics(System(f));
}
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  const sqlite3_io_methods* m = System(f)->pMethods;
  if (m->iVersion < 3 || m->xFetch == nullptr) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return m->xFetch(System(f), at, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  const sqlite3_io_methods* m = System(f)->pMethods;
  if (m->iVersion < 3 || m->xUnfetch == nullptr) return SQLITE_OK;
  return m->xUnfetch(System(f), at, p);
}

const sqlite3_io_methods kMethods = {
    3,        Close,    Read,        Write,     Truncate,  Sync,       FileSize,
    LockFile, UnlockFile, CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics,
    ShmMap,   ShmLock,  ShmBarrier,  ShmUnmap,  Fetch,     Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = new (file) IndexedFile{};
  f->base.pMethods = nullptr;
  f->system = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kSystemFileOffset);
  int rc = g_system->xOpen(g_system, name, f->system, flags, out_flags);
  if (rc != SQLITE_OK || f->system->pMethods == nullptr) {
    f->~IndexedFile();
    file->pMethods = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) f->name = name;
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_system->xDelete(g_system, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_system->xAccess(g_system, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_system->xFullPathname(g_system, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_system->xDlOpen(g_system, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_system->xDlError(g_system, n, out); }
void (*DlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) {
  return g_system->xDlSym(g_system, lib, symbol);
}
void DlClose(sqlite3_vfs*, void* lib) { g_system->xDlClose(g_system, lib); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_system->xRandomness(g_system, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_system->xSleep(g_system, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_system->xCurrentTime(g_system, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return g_system->xGetLastError(g_system, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_system->xCurrentTimeInt64(g_system, out);
}

}  // namespace

Result<const char*> MemoryIndexVfs() {
  static std::once_flag once;
  static int rc = SQLITE_ERROR;
  std::call_once(once, [] {
    g_system = sqlite3_vfs_find(nullptr);
    if (g_system == nullptr || g_system->iVersion < 2) return;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = kSystemFileOffset + g_system->szOsFile;
    g_vfs.mxPathname = g_system->mxPathname;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    rc = sqlite3_vfs_register(&g_vfs, 0);
  });
  if (rc != SQLITE_OK) return Status::Unavailable("SQLite's file system layer cannot be set up");
  return kVfsName;
}

std::string MemoryIndexPath(const std::string& database_file) {
  struct stat st {};
  if (stat(database_file.c_str(), &st) != 0) return std::string();
  return IndexPathOf(st);
}

}  // namespace platform::linux_backend
