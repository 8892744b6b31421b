// The real window's watch on its X window: an X error about it (another program destroyed the
// window) is noted instead of ending the process, as Xlib's default handler would.
#pragma once

struct SDL_Window;

namespace devicehost {

// Watches `window` when it is an X window (nothing otherwise). One window per process.
void WatchXWindow(SDL_Window* window);
// True once the X server said the watched window no longer exists.
bool XWindowGone();

}  // namespace devicehost
