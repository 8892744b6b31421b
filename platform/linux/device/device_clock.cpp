#include "platform/linux/device/device_clock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>

namespace platform::linux_backend {

namespace {

// run/clock holds two numbers: the clock's offset in seconds, and the milliseconds added to the
// tick count by `clock pass`.
constexpr size_t kClockFileSize = 2 * sizeof(int64_t);

// Opens and maps run/clock read-write. The caller owns fd and mapping.
Status MapClockFile(const DeviceRoot& root, int* fd_out, int64_t** shared_out) {
  std::string path = root.RunDir() + "/clock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, "cannot open " + path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(kClockFileSize) &&
                              ftruncate(fd, kClockFileSize) != 0)) {
    Status s = Status::FromErrno(errno, "cannot size " + path);
    close(fd);
    return s;
  }
  void* p = mmap(nullptr, kClockFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    Status s = Status::FromErrno(errno, "cannot map " + path);
    close(fd);
    return s;
  }
  *fd_out = fd;
  *shared_out = static_cast<int64_t*>(p);
  return Status::Ok();
}

// Holds the file lock that orders the writers of run/clock and device.json's offset.
class ClockLock {
 public:
  explicit ClockLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ClockLock() { flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

}  // namespace

int64_t HostUtcSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

Result<std::unique_ptr<DeviceClock>> DeviceClock::Open(const DeviceRoot& root) {
  int fd = -1;
  int64_t* shared = nullptr;
  if (Status s = MapClockFile(root, &fd, &shared); !s.ok()) {
    if (s.code() != ErrorCode::kPermissionDenied) return s;
    Result<DeviceProfile> profile = root.LoadProfile();
    if (!profile.ok()) return profile.status();
    return std::unique_ptr<DeviceClock>(new DeviceClock(profile->clock_offset_seconds));
  }
  std::unique_ptr<DeviceClock> clock(new DeviceClock(fd, shared));
  ClockLock lock(fd);
  // device.json is the record; run/clock follows it. Reading it under the lock means a
  // concurrent `clock set` is either fully before or fully after this.
  Result<DeviceProfile> profile = root.LoadProfile();
  if (!profile.ok()) return profile.status();
  __atomic_store_n(shared, profile->clock_offset_seconds, __ATOMIC_RELEASE);
  return clock;
}

DeviceClock::~DeviceClock() {
  if (fd_ < 0) return;
  munmap(shared_, kClockFileSize);
  close(fd_);
}

int64_t DeviceClock::OffsetSeconds() const { return __atomic_load_n(shared_, __ATOMIC_ACQUIRE); }

UtcSeconds DeviceClock::UtcNow() {
  int64_t t = HostUtcSeconds() + OffsetSeconds();
  if (t < 0) return 0;
  if (t > std::numeric_limits<UtcSeconds>::max()) return std::numeric_limits<UtcSeconds>::max();
  return static_cast<UtcSeconds>(t);
}

uint32_t DeviceClock::UtcMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec / 1'000'000);
}

uint32_t DeviceClock::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t passed = fd_ < 0 ? 0 : static_cast<uint64_t>(__atomic_load_n(shared_ + 1, __ATOMIC_ACQUIRE));
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1'000'000 +
                               passed);
}

namespace {

// Moves the device's clock: `offset_of` gives the new offset from the one kept in device.json,
// and `passed_ms` is added to the tick count, all under the lock that orders the writers.
Status MoveDeviceClock(DeviceRoot& root, const std::function<int64_t(int64_t)>& offset_of,
                       int64_t passed_ms) {
  int fd = -1;
  int64_t* shared = nullptr;
  if (Status s = MapClockFile(root, &fd, &shared); !s.ok()) return s;
  Status result;
  {
    ClockLock lock(fd);
    Result<DeviceProfile> profile = root.LoadProfile();
    if (!profile.ok()) {
      result = profile.status();
    } else {
      profile->clock_offset_seconds = offset_of(profile->clock_offset_seconds);
      result = root.SaveProfile(*profile);
      if (result.ok()) {
        // The tick count first: a reader that sees the new time sees the ticks that passed.
        if (passed_ms != 0) __atomic_add_fetch(shared + 1, passed_ms, __ATOMIC_RELEASE);
        __atomic_store_n(shared, profile->clock_offset_seconds, __ATOMIC_RELEASE);
      }
    }
  }
  munmap(shared, kClockFileSize);
  close(fd);
  return result;
}

}  // namespace

Status SetDeviceClockOffset(DeviceRoot& root, int64_t offset_seconds) {
  return MoveDeviceClock(root, [offset_seconds](int64_t) { return offset_seconds; }, 0);
}

Status PassDeviceTime(DeviceRoot& root, uint32_t seconds) {
  return MoveDeviceClock(root, [seconds](int64_t offset) { return offset + seconds; },
                         static_cast<int64_t>(seconds) * 1000);
}

}  // namespace platform::linux_backend
