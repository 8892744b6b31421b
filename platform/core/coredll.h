// The entry points of the platform library "coredll.dll" that the system looks up by name, and
// the shape it calls them with. Load the library through Libraries::Load("coredll.dll").
#pragma once

#include <cstdint>

namespace platform::coredll {

using Handle = void*;
using Bool = int32_t;  // 0 = failure

// "RasIOControl": a control code to the dial-up layer. Returns 0 on success.
using RasIOControlFn = uint32_t(Handle connection, uint32_t code, uint8_t* in, uint32_t in_size,
                                uint8_t* out, uint32_t* out_size);
// "SetSystemPowerState": switch the phone's power state (state name may be null). 0 on success.
using SetSystemPowerStateFn = uint32_t(const char16_t* state_name, uint32_t state,
                                       uint32_t options);
inline constexpr uint32_t kPowerStateReset = 0x00800000;

// Options of a message queue: size 20 bytes.
struct MsgQueueOptions {
  uint32_t size = sizeof(MsgQueueOptions);
  uint32_t flags = 0;
  uint32_t max_messages = 0;
  uint32_t max_message_size = 0;
  Bool read_access = 0;
};
static_assert(sizeof(MsgQueueOptions) == 20);

// "CreateMsgQueue": null on failure.
using CreateMsgQueueFn = Handle(const char16_t* name, MsgQueueOptions* options);
// "ReadMsgQueue": reads one message; timeout in milliseconds (0xFFFFFFFF = none).
using ReadMsgQueueFn = Bool(Handle queue, void* buffer, uint32_t buffer_size,
                            uint32_t* bytes_read, uint32_t timeout_ms, uint32_t* flags);
// "CloseMsgQueue".
using CloseMsgQueueFn = Bool(Handle queue);
// "RequestPowerNotifications": power notifications of the kinds in `flags` into `queue`; null
// on failure.
using RequestPowerNotificationsFn = Handle(Handle queue, uint32_t flags);
// "StopPowerNotifications".
using StopPowerNotificationsFn = Bool(Handle notifications);

}  // namespace platform::coredll
