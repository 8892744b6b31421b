// Registry value change notifications: a window is posted a message of its choice whenever one
// registry value really changes (created, deleted, or given another type or content), whichever
// process of the device changed it. The service learns of connection state and screen rotation
// changes this way.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/registry.h"
#include "platform/core/result.h"
#include "platform/core/window_system.h"

namespace platform {

// A registration; 0 is none.
using NotifyHandle = uint32_t;

// The message is posted with wParam 0 and lParam the value's new DWORD (0 for a text value or
// a value that is gone). Changes made between two looks that end where they began post nothing.
// Calls on the thread whose event loop delivers the notifications.
class RegistryNotifications {
 public:
  RegistryNotifications() = default;
  RegistryNotifications(const RegistryNotifications&) = delete;
  RegistryNotifications& operator=(const RegistryNotifications&) = delete;
  virtual ~RegistryNotifications() = default;

  // Watches value `value_name` of `key` (which need not exist yet) for window `hwnd`; changes
  // from now on are posted as `message`. InvalidArgument for a malformed key path or value name,
  // or for no window.
  virtual Result<NotifyHandle> Register(RegRoot root, std::string_view key,
                                        std::string_view value_name, Hwnd hwnd,
                                        uint32_t message) = 0;
  // Ends a registration; NotFound for a handle that is not (or no longer) registered.
  virtual Status Unregister(NotifyHandle handle) = 0;
};

}  // namespace platform
