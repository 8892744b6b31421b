// The event loop of one thread: posted tasks, timers and (in the window system) socket input and
// window messages are events of this loop. Nothing else blocks it but short file and registry calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

class EventLoop {
 public:
  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  virtual ~EventLoop() = default;

  // Runs until Quit() is called on this loop (at once when it was called before Run());
  // returns Quit()'s exit code. Owner thread.
  virtual int Run() = 0;
  // Handles everything that is ready now (tasks, messages, input, due timers, paints) without
  // waiting for more. Owner thread.
  virtual void RunPending() = 0;
  // Runs the loop until done() returns true (checked after each event) or the timeout passes;
  // returns done()'s last value. For tests and modal loops. Once Quit() was called it returns
  // false at once: a modal loop (a dialog, a message box) ends when its program ends. Owner
  // thread.
  virtual bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
  // Makes Run() return exit_code once the events ready now are handled. Owner thread.
  virtual void Quit(int exit_code) = 0;
  // Whether Quit() was called.
  virtual bool quitting() const = 0;
  // Runs task on the loop's thread, after the events already queued. Any thread.
  virtual void PostTask(std::function<void()> task) = 0;
  // Calls fn on the loop's thread after period_ms, again every period_ms when repeat is set,
  // until CancelTimer(id). Ids are never 0. Owner thread.
  virtual uint32_t StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) = 0;
  virtual void CancelTimer(uint32_t id) = 0;
};

}  // namespace platform
