// One item of the Today screen as the screen keeps it (shared by its units).
#pragma once

#include <string>

#include "devicehost/today_screen.h"

namespace devicehost {

struct TodayScreen::Item {
  std::string name;
  bool builtin = false;
  std::string text;  // a built-in line's text
  bool has_options = false;
  uint32_t slot = 0;  // a plug-in's host
  // The line's window, or the plug-in's frame (none until its host says it is there).
  platform::Hwnd hwnd = platform::kNoWindow;
  int height = 0;  // a plug-in's, as its host said
  bool line_selected = false;
  bool options_asked = false;  // its options were asked for before its host was there
  // Where a plug-in's frame was last told to stand.
  struct Place {
    int top = -1, width = 0, height = 0, screen_height = 0;
    bool operator!=(const Place& o) const {
      return top != o.top || width != o.width || height != o.height ||
             screen_height != o.screen_height;
    }
  };
  Place placed;
};

}  // namespace devicehost
