// Records of the Linux window-system client; shared by its source files only.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "platform/core/update_region.h"
#include "platform/linux/windows/linux_window_system.h"

namespace platform::linux_backend {

struct LinuxWindowSystem::LocalWindow {
  Hwnd hwnd = 0;
  Hwnd parent = 0;
  std::string class_name;
  std::string title;
  WindowProc proc;
  int64_t background = -1;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  Rect rect;  // relative to the parent
  void* user_data = nullptr;
  UpdateRegion update;
  // The pixels, shared with the server through a sealed memfd.
  int surface_fd = -1;
  uint8_t* pixels = nullptr;
  size_t surface_size = 0;
  int surface_width = 0;
  int surface_height = 0;
  std::map<uint32_t, uint32_t> timers;  // window timer id -> loop timer id
};

// A connection to another thread's endpoint; it carries our requests and their answers.
struct LinuxWindowSystem::Peer {
  std::string endpoint;
  int fd = -1;
  bool dead = false;
  wire::StreamReader reader;
  std::map<uint32_t, LResult> replies;  // seq -> result, until the waiting send takes it
  // Bytes of frames the socket did not take yet, in order (a frame may be partly out); sends
  // nested in a wait for room queue behind them.
  std::string pending;
  uint64_t queued = 0;   // bytes of frames ever given to this connection
  uint64_t written = 0;  // of those, the bytes the socket took
  // Whether the receiver still takes our bytes: the last look (bytes written, bytes it had not
  // read) and when it last moved.
  uint64_t seen_written = 0;
  size_t seen_unread = 0;
  std::chrono::steady_clock::time_point moved;
  std::chrono::steady_clock::time_point next_look;
};

// A connection from another thread: its requests to our windows, our answers.
struct LinuxWindowSystem::Incoming {
  int fd = -1;
  bool closed = false;
  wire::StreamReader reader;
  std::string answers;   // answers the socket did not take yet (its reader is behind)
  std::string endpoint;  // the sender thread's own endpoint, from its greeting
  // Messages for the sender's windows, sent without waiting while its request is handled:
  // they go out with the answer, in one write, so that the sender wakes once for both.
  std::string riders;
};

}  // namespace platform::linux_backend
