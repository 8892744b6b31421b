// Registry value change notifications by watching the registry's change stamp: a look every
// period on the event loop costs one stamp read while nothing changed anywhere on the device;
// only when the stamp moved are the watched values read and compared.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/core/event_loop.h"
#include "platform/core/notify.h"
#include "platform/core/window_system.h"
#include "platform/linux/windows/linux_event_loop.h"

namespace platform::linux_backend {

class RegistryNotifier : public RegistryNotifications {
 public:
  // How a notification reaches its window (WindowSystem::PostMessage, or a test's recorder).
  using Poster = std::function<bool(Hwnd, uint32_t msg, WParam, LParam)>;
  static constexpr uint32_t kDefaultPeriodMs = 150;
  // No timer of its own: the owner calls Poll when it likes (from a timer it has anyway).
  static constexpr uint32_t kNoTimer = 0;

  // `registry` and `loop` must outlive the object; it lives on the loop's thread.
  RegistryNotifier(Registry& registry, EventLoop& loop, Poster poster,
                   uint32_t period_ms = kDefaultPeriodMs);
  // Posts through the window system, which is also the loop.
  RegistryNotifier(Registry& registry, WindowSystem& windows,
                   uint32_t period_ms = kDefaultPeriodMs);
  ~RegistryNotifier() override;

  Result<NotifyHandle> Register(RegRoot root, std::string_view key, std::string_view value_name,
                                Hwnd hwnd, uint32_t message) override;
  Status Unregister(NotifyHandle handle) override;

  // One look (the timer's work): posts for every watched value that changed since the last.
  void Poll();
  size_t registrations() const { return watches_.size(); }

 private:
  struct Watch {
    RegRoot root;
    std::string key;
    std::string value_name;
    Hwnd hwnd;
    uint32_t message;
    std::optional<RegValue> last;  // nullopt: missing
  };
  // The value as it is now; false when it could not be read (then nothing is concluded).
  bool Read(const Watch& watch, std::optional<RegValue>* value);
  static bool Same(const std::optional<RegValue>& a, const std::optional<RegValue>& b);

  Registry& registry_;
  EventLoop& loop_;
  Poster poster_;
  uint32_t period_ms_;
  uint32_t timer_ = 0;
  uint64_t stamp_ = 0;
  NotifyHandle next_handle_ = 1;
  std::map<NotifyHandle, Watch> watches_;
};

// Tells, through the loop, of every commit any process of the device makes to a SQLite registry
// file, as it is made: an inotify watch on the file's folder for writes of its write-ahead log
// (a commit always writes it). A RegistryNotifier looks at once this way, instead of on a timer,
// and the program sleeps while nobody writes. A commit becomes visible a moment after its log
// is written (and a second commit may follow at once), so each wake is told again once the
// writes have been quiet for kSettleMs.
class RegistryWriteWatch {
 public:
  static constexpr uint32_t kSettleMs = 50;

  RegistryWriteWatch(LinuxEventLoop& loop, const std::string& registry_file,
                     std::function<void()> on_write);
  ~RegistryWriteWatch();
  RegistryWriteWatch(const RegistryWriteWatch&) = delete;
  RegistryWriteWatch& operator=(const RegistryWriteWatch&) = delete;

  // False when the watch could not be set up (no inotify, too many watches): nothing is told,
  // and the caller looks on a timer instead.
  bool ok() const { return fd_ >= 0; }

 private:
  void OnReadable();

  LinuxEventLoop& loop_;
  std::string log_name_;  // the write-ahead log's file name
  std::function<void()> on_write_;
  int fd_ = -1;
  uint32_t settle_timer_ = 0;
};

}  // namespace platform::linux_backend
