#include "service/shell_notifier.h"

namespace service {

platform::BubbleNotification ShellNotifier::Bubble(uint32_t id, const std::string& title,
                                                   const std::string& html) const {
  platform::BubbleNotification b;
  b.id = id;
  b.class_id = kServiceBubbleClassId;
  b.priority = platform::SHNP_INFORM;
  b.duration = platform::kBubbleForever;
  b.icon = icon_;
  b.flags = 0;
  b.sink = sink_;
  b.title = title;
  b.html = html;
  return b;
}

void ShellNotifier::AddNotification(uint32_t id, const std::string& title,
                                    const std::string& html) {
  // A bubble the shell cannot show is lost, as on the phone: the warning is not repeated.
  (void)shell_.AddNotification(Bubble(id, title, html));
}

void ShellNotifier::RemoveNotification(uint32_t id) {
  (void)shell_.RemoveNotification(kServiceBubbleClassId, id);
}

}  // namespace service
