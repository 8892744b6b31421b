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

namespace platform::linux_backend {

class RegistryNotifier : public RegistryNotifications {
 public:
  // How a notification reaches its window (WindowSystem::PostMessage, or a test's recorder).
  using Poster = std::function<bool(Hwnd, uint32_t msg, WParam, LParam)>;
  static constexpr uint32_t kDefaultPeriodMs = 150;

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

}  // namespace platform::linux_backend
