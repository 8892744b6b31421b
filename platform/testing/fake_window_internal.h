// The fake window system's window record; shared by its source files only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/update_region.h"
#include "platform/testing/fake_window_system.h"

namespace platform::testing {

struct FakeWindowSystem::Window {
  Hwnd hwnd = 0;
  Hwnd parent = 0;  // child windows only
  uint32_t pid = 0;
  bool foreign = false;
  std::string class_name;
  std::string title;
  WindowProc proc;
  int64_t background = -1;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  Rect rect;                   // relative to the parent
  std::vector<Rect> shape;     // window coordinates; empty: the whole rectangle
  std::vector<Hwnd> children;  // Z order, top first
  void* user_data = nullptr;
  UpdateRegion update;
  std::vector<uint8_t> pixels;  // 24-bit RGB, width * 3 per row
  bool visible() const { return (style & WS_VISIBLE) != 0; }
  bool topmost() const { return (ex_style & WS_EX_TOPMOST) != 0; }
};

}  // namespace platform::testing
