// The event loop of one thread on Linux: epoll over the thread's sockets, an eventfd for tasks
// posted from other threads, and timers kept in order of their deadlines (epoll's timeout).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/event_loop.h"

namespace platform::linux_backend {

class LinuxEventLoop : public EventLoop {
 public:
  LinuxEventLoop();
  ~LinuxEventLoop() override;

  int Run() override;
  void RunPending() override;
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
  void Quit(int exit_code) override;
  void PostTask(std::function<void()> task) override;
  uint32_t StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) override;
  void CancelTimer(uint32_t id) override;

  // Calls on_readable on this thread whenever fd has input (or hung up). The callback may
  // unwatch its own descriptor. Owner thread.
  void WatchFd(int fd, std::function<void()> on_readable);
  // Stops both watches of fd.
  void UnwatchFd(int fd);
  // Calls on_writable on this thread whenever fd can take more output (or hung up), until
  // UnwatchWritable; for output that waits in a queue of our own instead of blocking the thread.
  // fd may be watched for input too. Owner thread.
  void WatchWritable(int fd, std::function<void()> on_writable);
  void UnwatchWritable(int fd);
  // Work that the owner queues itself (posted window messages): called once per iteration
  // before waiting; returns whether it did anything (then the loop does not sleep, so that
  // RunUntil sees the effect at once).
  void SetQueueHandler(std::function<bool()> handler) { queue_handler_ = std::move(handler); }
  // Work for when nothing else is ready (painting); returns whether it did anything.
  void SetIdleHandler(std::function<bool()> handler) { idle_handler_ = std::move(handler); }
  bool quitting() const override { return quit_; }

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Timer {
    uint32_t period_ms;
    bool repeat;
    std::function<void()> fn;
    TimePoint due;
  };
  // One iteration: tasks, queued work, input (waiting at most max_wait), due timers, idle work.
  // Returns whether anything was done.
  bool Step(std::chrono::milliseconds max_wait);
  bool RunTasks();
  bool FireTimers();

  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  bool quit_ = false;
  int exit_code_ = 0;
  struct Watch {
    std::shared_ptr<std::function<void()>> readable;
    std::shared_ptr<std::function<void()>> writable;
  };
  // Registers fd's current watches with epoll (or removes it when it has none).
  void UpdateEpoll(int fd, const Watch& watch, bool known);
  std::unordered_map<int, Watch> watched_;
  std::function<bool()> queue_handler_;
  std::function<bool()> idle_handler_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<bool> has_tasks_{false};
  uint32_t next_timer_ = 1;
  std::unordered_map<uint32_t, Timer> timers_;
  std::multimap<TimePoint, uint32_t> deadlines_;
  std::vector<uint32_t> due_;  // FireTimers' list, kept so that a tick allocates nothing
};

}  // namespace platform::linux_backend
