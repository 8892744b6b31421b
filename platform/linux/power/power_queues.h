// The platform's message queues and the power notifications delivered through them, as
// "coredll.dll" exports them: a program creates a queue, asks for power notifications into it
// and reads them as they come. A notification is a message of at least 16 bytes:
//   u32 type (1 power transition, 8 power information changed), u32 flags, u32 length of what
//   follows, u32 reserved, then for type 8 the 56-byte power status record.
// The device's power status is its profile's simulated battery (or the host's): one watcher
// thread per process follows device.json and posts type 8 to every queue that asked, each time
// the status read from it changes.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/core/coredll.h"

namespace platform::linux_backend::power_queues {

inline constexpr uint32_t kPowerTransition = 1;
inline constexpr uint32_t kPowerInfoChange = 8;
inline constexpr uint32_t kMessageHeaderSize = 16;

// The device whose power status notifications follow (its device.json).
void SetDeviceProfile(const std::filesystem::path& profile_path);

// The entry points; handles are numbers never given twice in a process, so a closed handle
// used again fails rather than reaching another queue.
coredll::Handle CreateMsgQueue(const char16_t* name, coredll::MsgQueueOptions* options);
coredll::Bool ReadMsgQueue(coredll::Handle queue, void* buffer, uint32_t buffer_size,
                           uint32_t* bytes_read, uint32_t timeout_ms, uint32_t* flags);
// Also wakes a reader waiting on the queue; its read fails.
coredll::Bool CloseMsgQueue(coredll::Handle queue);
coredll::Handle RequestPowerNotifications(coredll::Handle queue, uint32_t flags);
coredll::Bool StopPowerNotifications(coredll::Handle notifications);

}  // namespace platform::linux_backend::power_queues
