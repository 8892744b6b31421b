#include "platform/linux/processes/lock_file_mutexes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/text.h"

namespace platform::linux_backend {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr size_t kMaxNameLength = 260;  // characters, as the platform allows
constexpr size_t kMaxPlainBaseName = 200;

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<Fd> OpenLockFile(const fs::path& path) {
  // Close-on-exec: a started program must not inherit (and so keep alive) our locks.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, "open " + path.string());
  return Fd(fd);
}

int FlockRetry(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Three lock files make one mutex: "<name>.handles" is held shared by every open handle (so
// the mutex exists while one is held), "<name>.owner" exclusively by the owner, and
// "<name>.guard" briefly while a handle is made, so that two creators cannot both see "new".
// The owner file's first byte is '1' while owned, so the next owner can tell that the previous
// one ended without releasing it.
class LockFileMutex : public NamedMutex {
 public:
  LockFileMutex(std::string name, bool existed, Fd handles, Fd owner)
      : name_(std::move(name)), existed_(existed), handles_(std::move(handles)),
        owner_file_(std::move(owner)) {}
  ~LockFileMutex() override = default;  // closing the files drops every lock

  const std::string& name() const override { return name_; }
  bool existed() const override { return existed_; }
  Result<MutexWait> Lock(milliseconds timeout) override;
  Status Unlock() override;

 private:
  bool TakeFileLock(milliseconds timeout);

  const std::string name_;
  const bool existed_;
  Fd handles_;
  Fd owner_file_;
  // Threads of this process that share the handle take turns here; the file lock alone would
  // let them all in, as flock locks belong to the open file, not to a thread.
  std::mutex mu_;
  std::condition_variable free_;
  bool busy_ = false;
  std::thread::id owner_;
  int depth_ = 0;
};

bool LockFileMutex::TakeFileLock(milliseconds timeout) {
  if (IsWaitForever(timeout)) return FlockRetry(owner_file_.get(), LOCK_EX) == 0;
  steady_clock::time_point deadline = steady_clock::now() + timeout;
  milliseconds backoff{1};
  while (true) {
    if (::flock(owner_file_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) return false;
    // flock has no time limit of its own; a timed wait looks again now and then.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(backoff, deadline - now));
    backoff = std::min(backoff * 2, milliseconds(20));
  }
}

Result<MutexWait> LockFileMutex::Lock(milliseconds timeout) {
  std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(mu_);
  if (busy_ && owner_ == me && depth_ > 0) {
    ++depth_;
    return MutexWait::kAcquired;
  }
  timeout = ClampWait(timeout);
  steady_clock::time_point start = steady_clock::now();
  if (IsWaitForever(timeout)) {
    free_.wait(lock, [&] { return !busy_; });
  } else if (!free_.wait_for(lock, timeout, [&] { return !busy_; })) {
    return MutexWait::kTimeout;
  }
  busy_ = true;
  owner_ = me;
  lock.unlock();

  milliseconds left = timeout;
  if (!IsWaitForever(timeout)) {
    left = std::max(milliseconds(0), timeout - std::chrono::duration_cast<milliseconds>(
                                                   steady_clock::now() - start));
  }
  bool taken = TakeFileLock(left);
  bool abandoned = false;
  if (taken) {
    char mark = '0';
    abandoned = ::pread(owner_file_.get(), &mark, 1, 0) == 1 && mark == '1';
    mark = '1';
    if (::pwrite(owner_file_.get(), &mark, 1, 0) != 1) abandoned = false;
  }
  lock.lock();
  if (!taken) {
    busy_ = false;
    free_.notify_one();
    return MutexWait::kTimeout;
  }
  depth_ = 1;
  return abandoned ? MutexWait::kAbandoned : MutexWait::kAcquired;
}

Status LockFileMutex::Unlock() {
  std::lock_guard lock(mu_);
  if (!busy_ || depth_ == 0 || owner_ != std::this_thread::get_id()) {
    return Status::PermissionDenied("mutex \"" + name_ + "\" is not owned by this thread");
  }
  if (--depth_ > 0) return Status::Ok();
  char mark = '0';
  ssize_t written = ::pwrite(owner_file_.get(), &mark, 1, 0);
  (void)written;
  FlockRetry(owner_file_.get(), LOCK_UN);
  busy_ = false;
  free_.notify_one();
  return Status::Ok();
}

}  // namespace

std::string LockFileBaseName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string base;
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (plain) {
      base += static_cast<char>(c);
    } else {
      base += '%';
      base += kHex[c >> 4];
      base += kHex[c & 15];
    }
  }
  if (base == "." || base == "..") base = "%2E" + base.substr(1);
  if (base.size() <= kMaxPlainBaseName) return base;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char tail[20];
  std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(hash));
  return base.substr(0, kMaxPlainBaseName - 17) + tail;
}

LockFileMutexes::LockFileMutexes(const fs::path& device_root)
    : locks_(device_root / "run" / "locks") {}

Result<std::unique_ptr<NamedMutex>> LockFileMutexes::Create(std::string_view name,
                                                            bool initially_owned) {
  return Make(name, /*create=*/true, initially_owned);
}

Result<std::unique_ptr<NamedMutex>> LockFileMutexes::Open(std::string_view name) {
  return Make(name, /*create=*/false, false);
}

Result<std::unique_ptr<NamedMutex>> LockFileMutexes::Make(std::string_view name, bool create,
                                                          bool initially_owned) {
  if (name.empty()) return Status::InvalidArgument("a named mutex needs a name");
  if (Utf16Length(name) > kMaxNameLength) {
    return Status::InvalidArgument("mutex name longer than 260 characters");
  }
  std::error_code ec;
  fs::create_directories(locks_, ec);
  if (ec) return Status::FromErrno(ec.value(), "create " + locks_.string());
  std::string base = (locks_ / LockFileBaseName(name)).string();

  Result<Fd> guard = OpenLockFile(base + ".guard");
  if (!guard.ok()) return guard.status();
  Result<Fd> handles = OpenLockFile(base + ".handles");
  if (!handles.ok()) return handles.status();
  Result<Fd> owner = OpenLockFile(base + ".owner");
  if (!owner.ok()) return owner.status();

  if (FlockRetry(guard->get(), LOCK_EX) != 0) return Status::FromErrno(errno, "lock " + base);
  bool existed = ::flock(handles->get(), LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) {
    return Status::NotFound("no mutex named \"" + std::string(name) + "\"");
  }
  // Our own exclusive lock (if any) turns shared under the guard: no creator slips in between.
  if (FlockRetry(handles->get(), LOCK_SH) != 0) return Status::FromErrno(errno, "lock " + base);
  FlockRetry(guard->get(), LOCK_UN);

  auto mutex = std::make_unique<LockFileMutex>(std::string(name), existed,
                                               std::move(*handles), std::move(*owner));
  if (create && !existed && initially_owned) {
    Result<MutexWait> taken = mutex->Lock(kWaitForever);
    if (!taken.ok()) return taken.status();
  }
  return std::unique_ptr<NamedMutex>(std::move(mutex));
}

}  // namespace platform::linux_backend
