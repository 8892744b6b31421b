#include "platform/linux/windows/linux_event_loop.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::linux_backend {

LinuxEventLoop::LinuxEventLoop() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_fd_ < 0 || wake_fd_ < 0) std::abort();  // out of descriptors: nothing can run
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);
}

LinuxEventLoop::~LinuxEventLoop() {
  close(wake_fd_);
  close(epoll_fd_);
}

int LinuxEventLoop::Run() {
  // A Quit() that came before Run() (from a modal loop at start-up, say) ends it at once.
  while (!quit_) Step(std::chrono::milliseconds(-1));
  quit_ = false;  // the loop may be run again
  return exit_code_;
}

void LinuxEventLoop::RunPending() {
  // Until nothing is ready (bounded, so a window that keeps invalidating itself cannot hang us).
  for (int i = 0; i < 10000 && Step(std::chrono::milliseconds(0)) && !quit_; ++i) {
  }
}

bool LinuxEventLoop::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (quit_) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    Step(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
         std::chrono::milliseconds(1));
  }
  return true;
}

void LinuxEventLoop::Quit(int exit_code) {
  quit_ = true;
  exit_code_ = exit_code;
}

void LinuxEventLoop::PostTask(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
    has_tasks_ = true;
  }
  uint64_t one = 1;
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;
}

uint32_t LinuxEventLoop::StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) {
  uint32_t id = next_timer_++;
  if (next_timer_ == 0) next_timer_ = 1;
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(period_ms);
  timers_[id] = Timer{period_ms, repeat, std::move(fn), due};
  deadlines_.emplace(due, id);
  return id;
}

void LinuxEventLoop::CancelTimer(uint32_t id) { timers_.erase(id); }

void LinuxEventLoop::UpdateEpoll(int fd, const Watch& watch, bool known) {
  epoll_event ev{};
  ev.events = (watch.readable ? EPOLLIN : 0u) | (watch.writable ? EPOLLOUT : 0u);
  ev.data.fd = fd;
  if (ev.events == 0) {
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    return;
  }
  // A descriptor closed and reused behind our back is still registered under its number.
  if (epoll_ctl(epoll_fd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
    epoll_ctl(epoll_fd_, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
  }
}

void LinuxEventLoop::WatchFd(int fd, std::function<void()> on_readable) {
  auto it = watched_.find(fd);
  bool known = it != watched_.end();
  Watch& watch = watched_[fd];
  watch.readable = std::make_shared<std::function<void()>>(std::move(on_readable));
  UpdateEpoll(fd, watch, known);
}

void LinuxEventLoop::UnwatchFd(int fd) {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  watched_.erase(fd);
}

void LinuxEventLoop::WatchWritable(int fd, std::function<void()> on_writable) {
  auto it = watched_.find(fd);
  bool known = it != watched_.end();
  Watch& watch = watched_[fd];
  watch.writable = std::make_shared<std::function<void()>>(std::move(on_writable));
  UpdateEpoll(fd, watch, known);
}

void LinuxEventLoop::UnwatchWritable(int fd) {
  auto it = watched_.find(fd);
  if (it == watched_.end() || !it->second.writable) return;
  it->second.writable.reset();
  UpdateEpoll(fd, it->second, true);
  if (!it->second.readable) watched_.erase(it);
}

bool LinuxEventLoop::RunTasks() {
  if (!has_tasks_.load(std::memory_order_acquire)) return false;
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(tasks_mutex_);
    batch.swap(tasks_);
    has_tasks_ = false;
  }
  for (auto& task : batch) task();
  return !batch.empty();
}

bool LinuxEventLoop::FireTimers() {
  auto now = std::chrono::steady_clock::now();
  // Only timers due now fire, each once, so a slow handler cannot starve the loop.
  // A handler may run a nested loop that fires timers too: it gets a list of its own.
  std::vector<uint32_t> due;
  due.swap(due_);
  due.clear();
  while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
    due.push_back(deadlines_.begin()->second);
    deadlines_.erase(deadlines_.begin());
  }
  for (uint32_t id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled
    if (it->second.repeat) {
      it->second.due = now + std::chrono::milliseconds(it->second.period_ms);
      deadlines_.emplace(it->second.due, id);
      auto fn = it->second.fn;  // the handler may cancel or replace its own timer
      fn();
    } else {
      auto fn = std::move(it->second.fn);
      timers_.erase(it);
      fn();
    }
  }
  bool fired = !due.empty();
  due_.swap(due);  // back for the next round (a nested round's list is dropped)
  return fired;
}

bool LinuxEventLoop::Step(std::chrono::milliseconds max_wait) {
  bool did = RunTasks();
  if (queue_handler_ && queue_handler_()) did = true;
  if (quit_) return true;
  // Idle work (painting) runs only when no queued message was handled in this round.
  if (!did && idle_handler_) did = idle_handler_();
  // Drop deadlines of cancelled timers so they do not wake the loop.
  while (!deadlines_.empty() && timers_.count(deadlines_.begin()->second) == 0) {
    deadlines_.erase(deadlines_.begin());
  }
  int timeout = did ? 0 : static_cast<int>(max_wait.count());
  if (!deadlines_.empty() && timeout != 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadlines_.begin()->first - std::chrono::steady_clock::now()) +
                std::chrono::milliseconds(1);
    int t = left.count() < 0 ? 0 : static_cast<int>(left.count());
    if (timeout < 0 || t < timeout) timeout = t;
  }
  epoll_event events[32];
  int n = epoll_wait(epoll_fd_, events, 32, timeout);
  if (n > 0) did = true;
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == wake_fd_) {
      uint64_t count;
      ssize_t ignored = read(wake_fd_, &count, sizeof(count));
      (void)ignored;
      continue;
    }
    auto it = watched_.find(fd);
    if (it == watched_.end()) continue;
    // Kept alive: a callback may unwatch its own descriptor.
    auto readable = it->second.readable;
    auto writable = it->second.writable;
    uint32_t got = events[i].events;
    bool broken = (got & (EPOLLHUP | EPOLLERR)) != 0;
    if (readable && (broken || (got & EPOLLIN))) (*readable)();
    if (writable && (broken || (got & EPOLLOUT))) {
      // Still wanted after the input was handled (which may have flushed or dropped it)?
      auto again = watched_.find(fd);
      if (again != watched_.end() && again->second.writable == writable) (*writable)();
    }
  }
  if (RunTasks()) did = true;
  if (FireTimers()) did = true;
  return did;
}

}  // namespace platform::linux_backend
