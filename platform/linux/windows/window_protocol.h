// The wire format between the window server (devicehost), its clients, and clients among
// themselves. Every frame is a fixed 48-byte header and an optional payload. The server
// connection is a SOCK_SEQPACKET socket (one frame per packet, window surfaces travel as file
// descriptors beside it); peer connections between two processes are SOCK_STREAM sockets read
// in bulk, because a driver's reports stream over them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::linux_backend::wire {

enum class Kind : uint16_t {
  // Client -> server requests; the server answers each with kReply.
  kHello = 1,        // wparam pid, payload endpoint name; also the first frame on a peer
                     // connection, payload the sender thread's endpoint
  kRegisterMessage,  // payload name; reply msg
  kCreateWindow,     // hwnd parent, msg style, extra ex_style, wparam/lparam rect; payload
                     // class, title; surface fd attached; reply hwnd
  kDestroyWindow,    // hwnd
  kSetWindowPos,     // hwnd, msg insert-after, extra flags, rect; new surface fd if resized
  kShowWindow,       // hwnd, wparam visible
  kSetText,          // hwnd, payload text
  kQuery,            // hwnd; reply payload: WindowRecord
  kGetWindow,        // hwnd, msg relation; reply hwnd
  kTopLevel,         // reply payload: u32 list
  kFindWindow,       // payload class, title; reply hwnd
  kSurfaceChanged,   // hwnd, rect; answered after the screen is composed
  kGetScreen,        // reply: screen fd, wparam width|height, lparam stride, extra generation
  kSetCapture,       // hwnd (0 releases); reply hwnd previous
  kGetCapture,
  kSetActive,  // hwnd; reply previous
  kGetActive,
  kSetFocus,  // hwnd; reply previous
  kGetFocus,
  kPointer,     // msg WM_LBUTTONDOWN/UP/MOUSEMOVE, wparam x|y (screen): pen input
  kKey,         // wparam virtual key, msg WM_KEYDOWN/UP
  kRotate,      // rotates the screen by 90 degrees; reply new size
  kScreenInfo,  // reply wparam width|height, lparam dpi_x|dpi_y
  kSetShape,    // hwnd, payload: 16 bytes per rectangle (i32 left, top, right, bottom); none: whole
  // Server -> client, unsolicited: a posted message for one of the client's windows.
  kEvent = 64,
  // Between peers (and the answer to every request).
  kReply = 100,  // seq of the request; lparam result; for server requests msg/hwnd too
  kSend,         // seq, hwnd, msg, wparam, lparam; with kHasCopyData: extra dwData, payload
  kSendNoReply,  // as kSend, no answer; on a connection we opened, before the answer to
                 // the request it was sent while handling
  kPost,         // hwnd, msg, wparam, lparam
  kInvalidate,   // hwnd, rect, msg erase (whole window when the rect is empty)
  kUpdate,       // hwnd; answered with kReply once painted
};

enum Flags : uint16_t {
  kHasCopyData = 1,  // WM_COPYDATA: extra is dwData, the payload its bytes
  kFailed = 2,       // in a kReply: the request failed (no such window, refused)
};

struct Header {
  uint32_t size = 0;  // header + payload bytes
  Kind kind = Kind::kReply;
  uint16_t flags = 0;
  uint32_t seq = 0;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint32_t reserved = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  uint64_t extra = 0;
};
static_assert(sizeof(Header) == 48);

// Largest frame accepted; a bigger size is corruption (the sender is dropped).
inline constexpr uint32_t kMaxFrame = 16u << 20;

// Two signed 32-bit values in one 64-bit field (rectangles, points, sizes).
inline uint64_t Pack(int lo, int hi) {
  return uint64_t{static_cast<uint32_t>(lo)} | (uint64_t{static_cast<uint32_t>(hi)} << 32);
}
inline int Lo(uint64_t v) { return static_cast<int32_t>(v & 0xFFFFFFFFu); }
inline int Hi(uint64_t v) { return static_cast<int32_t>(v >> 32); }

// Little-endian payload building and reading for the few structured answers.
class Writer {
 public:
  void U32(uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  std::string& data() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool U32(uint32_t* v);
  bool I32(int32_t* v);
  bool Str(std::string* s);

 private:
  std::string_view in_;
};

// What the server knows of a window; the answer to kQuery.
struct WindowRecord {
  uint32_t hwnd = 0;
  uint32_t parent = 0;
  uint32_t pid = 0;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;  // relative to the parent
  int32_t screen_x = 0, screen_y = 0;           // the window's origin on the screen
  std::string class_name;
  std::string title;
  std::string endpoint;  // where the owner thread takes messages
  std::string Encode() const;
  static bool Decode(std::string_view in, WindowRecord* out);
};

// Sends one frame (header.size is filled in), with an optional file descriptor, on a packet
// socket, where a frame goes out whole or not at all. Blocking sockets wait; a non-blocking one
// returns Unavailable when it is full. A peer that is gone gives IoError; never raises SIGPIPE.
Status SendFrame(int fd, Header header, std::string_view payload, int pass_fd = -1);
// The bytes a frame takes on a stream.
inline size_t FrameSize(std::string_view payload) { return sizeof(Header) + payload.size(); }
// Stream sockets: sends what the socket takes now of the frame's bytes from *sent on, never
// waiting, and adds it to *sent (the frame is out when *sent == FrameSize(payload)). IoError
// when the peer is gone. The caller must finish a frame it began before it sends another.
Status SendFramePart(int fd, Header header, std::string_view payload, size_t* sent);
// Bytes written to a connected stream socket that its receiver has not read yet.
size_t UnreadBytes(int fd);
// Receives one frame of a SEQPACKET socket with the descriptor it carries (-1 if none).
// Unavailable when a non-blocking socket has nothing.
// NotFound on an orderly close.
Status ReceivePacket(int fd, Header* header, std::string* payload, int* passed_fd);

// Collects frames of a stream socket that arrive in pieces.
class StreamReader {
 public:
  // Reads what is available (non-blocking socket). IoError/NotFound when the peer is gone.
  Status Fill(int fd);
  // Takes the next complete frame; false when none is complete yet.
  bool Next(Header* header, std::string* payload);
  // A frame announced a size that cannot be right.
  bool corrupt() const { return corrupt_; }
  // The bytes the reader holds room for: what arrived, at most doubled (never what a frame's
  // header announces before its bytes came).
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t start_ = 0;
  size_t end_ = 0;
  bool corrupt_ = false;
};

// The path of the window server's socket in a device root, and abstract-socket endpoint names.
std::string ServerSocketPath(const std::string& device_root);
// Fills a sockaddr_un for a filesystem path or, for a name starting with '@', an abstract name.
// False when it does not fit.
bool MakeAddress(const std::string& name, void* sockaddr_un_out, unsigned* length);

}  // namespace platform::linux_backend::wire
