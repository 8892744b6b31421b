// The warning bubbles as the shell shows them: the accounting's notifications become bubble
// records with the service's class id, sink window and icon.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/shell.h"
#include "service/service_ports.h"

namespace service {

// Names the service's bubbles in the shell.
inline constexpr const char* kServiceBubbleClassId = "{144F4850-192F-4016-B647-34D25AED65E9}";
// Warning icon resources: 32 x 32 for VGA screens, 16 x 16 otherwise.
inline constexpr uint32_t kWarningIconVga = 105;
inline constexpr uint32_t kWarningIconQvga = 106;

class ShellNotifier : public Notifier {
 public:
  // The shell must outlive the notifier. Service thread.
  explicit ShellNotifier(platform::Shell& shell) : shell_(shell) {}

  // Set once the service window exists (the "Ok" commands go there) and its icon is loaded.
  void SetSink(platform::Hwnd sink, uint32_t icon) {
    sink_ = sink;
    icon_ = icon;
  }

  void AddNotification(uint32_t id, const std::string& title, const std::string& html) override;
  void RemoveNotification(uint32_t id) override;

  // The record that AddNotification hands the shell.
  platform::BubbleNotification Bubble(uint32_t id, const std::string& title,
                                      const std::string& html) const;

 private:
  platform::Shell& shell_;
  platform::Hwnd sink_ = platform::kNoWindow;
  uint32_t icon_ = 0;
};

}  // namespace service
