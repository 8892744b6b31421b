// Named mutexes shared by the processes of the device: one name is one mutex in every process.
// A mutex exists while some handle to it is open, and an owner that ends or crashes leaves it
// free for the next waiter (who is told it was abandoned).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/wait.h"

namespace platform {

enum class MutexWait {
  kAcquired,   // the caller owns the mutex now
  kAbandoned,  // the caller owns it; its previous owner ended without releasing it
  kTimeout,    // the time ran out; the caller does not own it
};

// One handle to a named mutex. Ownership is per thread and recursive, as on the platform.
// Destroying the handle releases any ownership it still holds. Any thread.
class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  virtual ~NamedMutex() = default;

  virtual const std::string& name() const = 0;
  // True when the mutex already existed when this handle was made (the platform's
  // "already exists" after a create).
  virtual bool existed() const = 0;
  // Waits up to `timeout` (kWaitForever, or 0 to try once) to own the mutex.
  virtual Result<MutexWait> Lock(std::chrono::milliseconds timeout) = 0;
  // Gives up one level of ownership. PermissionDenied when the calling thread does not own it.
  virtual Status Unlock() = 0;
};

// Creates and opens named mutexes. Thread-safe.
class NamedMutexes {
 public:
  NamedMutexes() = default;
  NamedMutexes(const NamedMutexes&) = delete;
  NamedMutexes& operator=(const NamedMutexes&) = delete;
  virtual ~NamedMutexes() = default;

  // Creates the mutex, or opens it when it exists (then existed() is true and
  // `initially_owned` is ignored). InvalidArgument for an empty name or one of more than
  // 260 characters.
  virtual Result<std::unique_ptr<NamedMutex>> Create(std::string_view name,
                                                     bool initially_owned) = 0;
  // Opens an existing mutex. NotFound when no handle to that name is open anywhere.
  virtual Result<std::unique_ptr<NamedMutex>> Open(std::string_view name) = 0;
};

// The framework's single-instance rule names its mutex after the program's full path with
// every "\" replaced by "/".
std::string SingleInstanceMutexName(std::string_view program_phone_path);

}  // namespace platform
