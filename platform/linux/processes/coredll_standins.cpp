#include "platform/linux/processes/coredll_standins.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/core/coredll.h"
#include "platform/linux/power/power_queues.h"

namespace platform::linux_backend {

namespace {

// The call record is process-wide, as the library's functions are: the platform calls them
// without any object to hold it.
struct CallLog {
  std::mutex mu;
  std::vector<std::string> calls;
  std::string file;
};

CallLog& Log() {
  static CallLog* log = new CallLog;  // never destroyed: calls may come during exit
  return *log;
}

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CallLog& log = Log();
  std::lock_guard lock(log.mu);
  log.calls.emplace_back(text);
  if (log.file.empty()) return;
  int fd = ::open(log.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = std::to_string(::getpid()) + " " + text + "\n";
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

uint32_t RasIOControl(coredll::Handle connection, uint32_t code, uint8_t*, uint32_t in_size,
                      uint8_t*, uint32_t*) {
  Record("RasIOControl(%p, %" PRIu32 ", %" PRIu32 ")", connection, code, in_size);
  return 0;
}

// Records the request; the device does not really reset.
uint32_t SetSystemPowerState(const char16_t* state_name, uint32_t state, uint32_t options) {
  Record("SetSystemPowerState(%s, 0x%08" PRIX32 ", %" PRIu32 ")", state_name ? "name" : "null",
         state, options);
  return 0;
}

template <typename Fn>
BuiltinExport Export(const char* name, Fn* fn) {
  return BuiltinExport{name, 0, reinterpret_cast<void*>(fn)};
}

}  // namespace

BuiltinTable CoredllTable() {
  // The casts check each stand-in against the shape the system calls it with.
  return {
      Export<coredll::RasIOControlFn>("RasIOControl", &RasIOControl),
      Export<coredll::SetSystemPowerStateFn>("SetSystemPowerState", &SetSystemPowerState),
      // Message queues and power notifications are real (power_queues.h).
      Export<coredll::CreateMsgQueueFn>("CreateMsgQueue", &power_queues::CreateMsgQueue),
      Export<coredll::ReadMsgQueueFn>("ReadMsgQueue", &power_queues::ReadMsgQueue),
      Export<coredll::CloseMsgQueueFn>("CloseMsgQueue", &power_queues::CloseMsgQueue),
      Export<coredll::RequestPowerNotificationsFn>("RequestPowerNotifications",
                                                   &power_queues::RequestPowerNotifications),
      Export<coredll::StopPowerNotificationsFn>("StopPowerNotifications",
                                                &power_queues::StopPowerNotifications),
  };
}

std::vector<std::string> CoredllCalls() {
  CallLog& log = Log();
  std::lock_guard lock(log.mu);
  return log.calls;
}

void ClearCoredllCalls() {
  CallLog& log = Log();
  std::lock_guard lock(log.mu);
  log.calls.clear();
}

void SetCoredllCallLog(const std::filesystem::path& file) {
  CallLog& log = Log();
  std::lock_guard lock(log.mu);
  log.file = file.string();
}

}  // namespace platform::linux_backend
