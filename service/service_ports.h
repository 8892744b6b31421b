// What the service's accounting asks of the program around it: bubbles, the name of a program
// that moved data, and a few calls into the window and driver layers. The window layer
// implements these; tests record them.
#pragma once

#include <cstdint>
#include <string>

namespace service {

// The shell's bubble notifications. Service thread.
class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  virtual ~Notifier() = default;

  // Shows (or replaces) bubble `id` with a title and an HTML body.
  virtual void AddNotification(uint32_t id, const std::string& title, const std::string& html) = 0;
  virtual void RemoveNotification(uint32_t id) = 0;
};

// The rest of the program, as the accounting sees it. Every call is made on the service thread;
// the defaults do nothing.
class ServiceHost {
 public:
  ServiceHost() = default;
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;
  virtual ~ServiceHost() = default;

  // The executable path of the program (module) handle a report names; empty when unknown.
  virtual std::string ProgramPath(uint32_t /*program*/) { return {}; }
  // Five seconds without traffic: tell the traffic-reporting driver (its quiet-period code).
  virtual void QuietPeriodNotice() {}
  // The figures or the connected flag changed: repaint the icon.
  virtual void LevelsChanged() {}
  // A history file could not be written: post the quit request.
  virtual void RequestQuit() {}
};

}  // namespace service
