/*
 * Packs and unpacks the 40-byte DataReply in little-endian order, maps request parameters and
 * battery estimates to reply fields, and finds the service's window. Encoding and decoding use the
 * same offsets: period 0, traffic 4, cost 8 (eight bytes), speed 16, battery percent 20, minutes
 * 24, flag 28, connected 32, reserved 36. The cost travels as the raw bits of its double. The
 * window search takes two passes: first the taskbar among top-level windows, then the titled child
 * under it.
 */
#include "common/messages.h"

#include <cstring>

#include "platform/core/text.h"

namespace common {

namespace {

void Put32(unsigned char* at, uint32_t v) {
  // Byte b takes bits 8b to 8b+7, lowest first, so the layout does not depend on the host's byte
  // order.
  for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(v >> (8 * b));
}

uint32_t Get32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void Put64(unsigned char* at, uint64_t v) {
  Put32(at, static_cast<uint32_t>(v));
  Put32(at + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t Get64(const unsigned char* at) {
  return static_cast<uint64_t>(Get32(at)) | static_cast<uint64_t>(Get32(at + 4)) << 32;
}

}  // namespace

Period PeriodOfRequest(uint32_t lparam) {
  // 0 to 2 map to day, week and month; 3, 7 or any larger value means the session.
  return lparam <= 2 ? static_cast<Period>(lparam) : Period::kSession;
}

std::array<unsigned char, kDataReplySize> EncodeDataReply(const DataReply& reply) {
  std::array<unsigned char, kDataReplySize> out{};
  uint64_t cost_bits;
  static_assert(sizeof cost_bits == sizeof reply.cost);
  // memcpy moves the double's bit pattern into an integer without changing it, so decoding
  // restores the exact value.
  std::memcpy(&cost_bits, &reply.cost, sizeof cost_bits);
  Put32(&out[0], reply.period);
  Put32(&out[4], reply.traffic);
  Put64(&out[8], cost_bits);
  Put32(&out[16], reply.speed);
  Put32(&out[20], static_cast<uint32_t>(reply.battery_percent));
  Put32(&out[24], static_cast<uint32_t>(reply.battery_minutes));
  Put32(&out[28], static_cast<uint32_t>(reply.flag));
  Put32(&out[32], static_cast<uint32_t>(reply.connected));
  Put32(&out[36], reply.reserved);
  return out;
}

platform::Result<DataReply> DecodeDataReply(std::span<const unsigned char> bytes) {
  // A short block is rejected before any byte is read.
  if (bytes.size() < kDataReplySize) {
    return platform::Status::InvalidArgument("data reply of " + std::to_string(bytes.size()) +
                                             " bytes, expected 40");
  }
  const unsigned char* p = bytes.data();
  DataReply reply;
  reply.period = Get32(p);
  reply.traffic = Get32(p + 4);
  uint64_t cost_bits = Get64(p + 8);
  std::memcpy(&reply.cost, &cost_bits, sizeof reply.cost);
  reply.speed = Get32(p + 16);
  // The signed fields come back through unsigned conversion, so -1 written as 0xFFFFFFFF decodes
  // as -1 again.
  reply.battery_percent = static_cast<int32_t>(Get32(p + 20));
  reply.battery_minutes = static_cast<int32_t>(Get32(p + 24));
  reply.flag = static_cast<int32_t>(Get32(p + 28));
  reply.connected = static_cast<int32_t>(Get32(p + 32));
  reply.reserved = Get32(p + 36);
  return reply;
}

int32_t BatteryMinutesOfReply(std::optional<uint32_t> remaining_ms) {
  if (!remaining_ms) return -1;
  if (*remaining_ms == 0) return 0;
  // 90,000 ms gives 1 minute; 30,000 ms gives 0, which is raised to 1 so that only charging
  // reports 0.
  uint32_t minutes = *remaining_ms / 60000;
  return minutes == 0 ? 1 : static_cast<int32_t>(minutes);
}

std::optional<uint32_t> FindServiceWindow(const platform::WindowTreeView& windows) {
  std::optional<uint32_t> taskbar;
  windows.ForEachTopLevel([&](const platform::WindowInfo& w) {
    if (!platform::EqualsIgnoreCase(w.class_name, kTaskbarClass)) return true;
    taskbar = w.handle;
    return false;
  });
  // Without a taskbar there is no parent to search, so the service counts as not running.
  if (!taskbar) return std::nullopt;
  std::optional<uint32_t> service;
  windows.ForEachChild(*taskbar, [&](const platform::WindowInfo& w) {
    if (w.title != kServiceWindowTitle) return true;
    service = w.handle;
    return false;
  });
  return service;
}

}  // namespace common
