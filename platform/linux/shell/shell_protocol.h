// How programs reach the device's shell (devicehost): WM_COPYDATA blocks to its hidden shell
// service window, the operation in dwData, a little-endian payload. Shared by the client
// (LinuxShell), the server in devicehost and devicectl.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/shell.h"

namespace platform::linux_backend {

// The class of devicehost's hidden window that takes the requests.
inline constexpr std::string_view kShellServiceClass = "TbShellService";

enum class ShellOp : uint32_t {
  kAddBubble = 1,     // BubbleNotification; returns 1
  kRemoveBubble = 2,  // id, class id; returns 1 when it was there
  kMessageBox = 3,    // MessageBoxRequest; returns 1 when it is shown
  kList = 4,          // reply window; answered by a nested kListReply to it; returns 1
  kAnswer = 5,        // answer (IDYES/IDNO/IDOK); returns 1 when a box was waiting
  kPress = 6,         // id, class id, command: as if the bubble's "cmd:N" button was pressed
  kListReply = 100,   // ShellState, to the requester
  kAnswerReply = 101  // token, answer, to the message box's reply window
};

struct MessageBoxRequest {
  uint32_t reply_window = 0;
  uint32_t token = 0;
  uint32_t type = 0;
  std::string caption;
  std::string text;
  bool operator==(const MessageBoxRequest&) const = default;
};

// What the shell shows: the bubbles in the order they were added, the waiting message boxes
// oldest first.
struct ShellState {
  std::vector<BubbleNotification> bubbles;
  std::vector<MessageBoxRequest> boxes;
  bool operator==(const ShellState&) const = default;
};

struct BubbleRef {
  uint32_t id = 0;
  std::string class_id;
  uint32_t command = 0;
};

struct BoxAnswer {
  uint32_t token = 0;
  int32_t answer = 0;
};

std::string EncodeBubble(const BubbleNotification& bubble);
std::optional<BubbleNotification> DecodeBubble(std::span<const uint8_t> bytes);
std::string EncodeBubbleRef(const BubbleRef& ref);
std::optional<BubbleRef> DecodeBubbleRef(std::span<const uint8_t> bytes);
std::string EncodeMessageBox(const MessageBoxRequest& box);
std::optional<MessageBoxRequest> DecodeMessageBox(std::span<const uint8_t> bytes);
std::string EncodeShellState(const ShellState& state);
std::optional<ShellState> DecodeShellState(std::span<const uint8_t> bytes);
std::string EncodeU32(uint32_t value);
std::optional<uint32_t> DecodeU32(std::span<const uint8_t> bytes);
std::string EncodeBoxAnswer(const BoxAnswer& answer);
std::optional<BoxAnswer> DecodeBoxAnswer(std::span<const uint8_t> bytes);

// The visible text of a bubble's HTML (tags dropped, entities &lt; &gt; &amp; &quot; &nbsp;
// decoded, blanks collapsed) and the command of its first "cmd:N" button (nullopt: none).
std::string HtmlText(std::string_view html);
std::optional<uint32_t> HtmlCommand(std::string_view html);

// The shell's request window on the device, kNoWindow when devicehost does not run.
Hwnd FindShellWindow(WindowSystem& ws);
// Sends one request and returns the window's answer (0 when there is no shell).
LResult SendShellRequest(WindowSystem& ws, ShellOp op, std::string_view payload);

}  // namespace platform::linux_backend
