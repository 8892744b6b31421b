// The window server's records of clients and windows; shared by its source files only.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devicehost/window_server.h"

namespace devicehost {

struct WindowServer::Client {
  int fd = -1;
  uint32_t pid = 0;
  std::string endpoint;  // where the client's thread takes messages from its peers
  // Answers its socket did not take yet, in order, each with the descriptor it carries.
  struct Queued {
    platform::linux_backend::wire::Header header;
    std::string payload;
    int fd = -1;
  };
  std::deque<Queued> backlog;
  size_t backlog_bytes = 0;
  bool dropping = false;  // it does not keep up: dropped at the next turn of the loop

  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() {
    for (Queued& q : backlog) {
      if (q.fd >= 0) close(q.fd);
    }
  }
};

struct WindowServer::Window {
  Hwnd hwnd = 0;
  Hwnd parent = 0;  // for child windows only; top-level windows have none
  Client* client = nullptr;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  Rect rect;  // relative to the parent's client area (the screen for top-level windows)
  std::string class_name;
  std::string title;
  std::vector<Hwnd> children;  // Z order, top first
  // The window's shape in window coordinates (rectangles, may overlap); empty: all of `rect`.
  std::vector<Rect> shape;
  // The owner's pixels, mapped read-only; absent until the owner passes a surface.
  int surface_fd = -1;
  const uint8_t* surface = nullptr;
  size_t surface_size = 0;
  int surface_width = 0;
  int surface_height = 0;

  ~Window();
  bool visible() const { return (style & platform::WS_VISIBLE) != 0; }
  bool child() const { return (style & platform::WS_CHILD) != 0; }
  bool topmost() const { return (ex_style & platform::WS_EX_TOPMOST) != 0; }
};

}  // namespace devicehost
