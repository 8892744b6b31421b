// The protocol between the deliverables: the registered message names, the 40-byte DataReply
// that answers a data request, and how a sender finds the service's window in the window tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/window_tree.h"

namespace common {

// Registered window message names, used exactly as written.
inline constexpr std::string_view kRequestDataMessage = "GPRSRequestDataMessage";
inline constexpr std::string_view kProfileChangedBeforeMessage =
    "GPRSProfileChangedNotifyBeforeMessage";
inline constexpr std::string_view kProfileChangedAfterMessage =
    "GPRSProfileChangedNotifyAfterMessage";
inline constexpr std::string_view kOptionsChangedMessage = "TallybandOptionsChanged";
inline constexpr std::string_view kConnectMessage = "TallybandConnectMessage";
// Sent by the main application; the service does not register it and never sees it.
inline constexpr std::string_view kIconChangedMessage = "TallybandIconChanged";
// The main application's own names.
inline constexpr std::string_view kShowProfilesMessage = "TallybandShowProfiles";
inline constexpr std::string_view kCheckVersionMessage = "TallybandCheckVersion";
inline constexpr std::string_view kSetCustomTariffMessage = "TallybandSetCustomTariff";
// The Today item's name for its host.
inline constexpr std::string_view kDrawIconOverPluginMessage = "CorniceDrawIconOverPlugin";

// The lParam of a data request: 0 day, 1 week, 2 month; every other value asks for the session.
enum class Period : uint32_t { kDay = 0, kWeek = 1, kMonth = 2, kSession = 3 };
Period PeriodOfRequest(uint32_t lparam);

// WM_WININICHANGE wParam that tells the Today screen to reload its items.
inline constexpr uint32_t kTodayReloadWParam = 0xF2;

// The service's answer to "GPRSRequestDataMessage", sent as the WM_COPYDATA block.
struct DataReply {
  uint32_t period = 0;            // the request's lParam as received
  uint32_t traffic = 0;           // received + sent bytes of the period
  double cost = 0;                // money of the period
  uint32_t speed = 0;             // bytes per second
  int32_t battery_percent = 100;  // 0..100
  int32_t battery_minutes = 0;    // >= 1 on battery; 0 on charge; -1 unknown
  int32_t flag = 1;               // always 1
  int32_t connected = 0;          // 1 while the current connection is up
  uint32_t reserved = 0;
  bool operator==(const DataReply&) const = default;
};

inline constexpr size_t kDataReplySize = 40;

std::array<unsigned char, kDataReplySize> EncodeDataReply(const DataReply& reply);
// InvalidArgument for a block shorter than 40 bytes; bytes past the 40th are ignored.
platform::Result<DataReply> DecodeDataReply(std::span<const unsigned char> bytes);

// The reply's battery minutes from the estimator's remaining milliseconds: nothing (no estimate)
// is -1, 0 stays 0 (on charge), otherwise whole minutes but at least 1.
int32_t BatteryMinutesOfReply(std::optional<uint32_t> remaining_ms);

// The service window is the child titled "STNotifyIcon" of the first top-level window of class
// "HHTaskBar" (the platform taskbar).
inline constexpr std::string_view kTaskbarClass = "HHTaskBar";
inline constexpr std::string_view kServiceWindowTitle = "STNotifyIcon";

// The service window's handle, or nothing when the service is not running. Class names compare
// case-insensitively (as window classes do); the title must match exactly. Only the first
// taskbar is searched.
std::optional<uint32_t> FindServiceWindow(const platform::WindowTreeView& windows);

}  // namespace common
