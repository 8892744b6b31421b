// Time limits of the platform's waits (for a process, for a mutex).
#pragma once

#include <chrono>

namespace platform {

// Wait without a time limit.
inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

// A limit of more than 0x7FFFFFFF ms (about 24 days) counts as none, like the platform's
// INFINITE, so that no deadline arithmetic overflows; a negative one as 0.
inline bool IsWaitForever(std::chrono::milliseconds timeout) {
  return timeout.count() > 0x7FFFFFFF;
}
inline std::chrono::milliseconds ClampWait(std::chrono::milliseconds timeout) {
  return timeout.count() < 0 ? std::chrono::milliseconds(0) : timeout;
}

}  // namespace platform
