// Asks an X window to close as a window manager's close button does (WM_DELETE_WINDOW). Kept
// apart: Xlib's macros (None, Bool, Status) clash with the test's other headers.
#include <X11/Xlib.h>

#include <string>

bool AskToClose(const std::string& display, const std::string& window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(window);
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(x, e.xclient.window, False, NoEventMask, &e) != 0;
  XCloseDisplay(x);
  return sent;
}
