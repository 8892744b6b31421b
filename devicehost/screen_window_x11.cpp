// Kept apart from the other sources: Xlib's macros (Status, Bool, None) clash with them.
#include "devicehost/screen_window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace devicehost {
namespace {

std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_gone{false};
XErrorHandler g_previous = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (g_window != 0 && error->resourceid == g_window) {
    g_gone = true;  // the window's owner learns it at its next look and ends
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_window = info.info.x11.window;
  g_gone = false;
  XErrorHandler previous = XSetErrorHandler(&OnXError);
  if (previous != &OnXError) g_previous = previous;
}

bool XWindowGone() { return g_gone; }

}  // namespace devicehost
