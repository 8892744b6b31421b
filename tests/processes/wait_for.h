// Waiting on a condition with a deadline: tests look again and again, never sleep a fixed time.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace tb_test {

template <typename Condition>
bool WaitFor(Condition condition,
             std::chrono::milliseconds deadline = std::chrono::milliseconds(20000)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  std::chrono::milliseconds pause(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tb_test
