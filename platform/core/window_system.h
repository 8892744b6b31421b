// The window system as a program sees it: window classes and windows, messages sent and posted
// between the device's processes, registered message numbers, timers, painting onto the window's
// surface, input with capture, and enumeration of every window of the device.
// One WindowSystem serves one window thread; it is also that thread's event loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/core/window_messages.h"

namespace platform {

// Window handles are given out by the window server and valid in every process of the device.
using Hwnd = uint32_t;
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;

inline constexpr Hwnd kNoWindow = 0;
// SendMessage/PostMessage to every top-level window.
inline constexpr Hwnd HWND_BROADCAST = 0xFFFF;
// SetWindowPos's insert-after values.
inline constexpr Hwnd HWND_TOP = 0;
inline constexpr Hwnd HWND_BOTTOM = 1;
inline constexpr Hwnd HWND_TOPMOST = 0xFFFFFFFF;
inline constexpr Hwnd HWND_NOTOPMOST = 0xFFFFFFFE;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

// The common part of two rectangles; the empty rectangle {} when they do not meet.
inline Rect IntersectRect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.empty() ? Rect{} : r;
}

// The smallest rectangle that holds both; an empty one adds nothing.
inline Rect UnionRect(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The lParam of WM_COPYDATA points to this; the bytes are valid during the call only, so the
// receiver copies what it keeps. Across processes the bytes travel with the message.
struct CopyDataStruct {
  uint64_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};

// The lParam of WM_CREATE points to this.
struct CreateStruct {
  void* create_param = nullptr;
  Hwnd parent = kNoWindow;
  int x = 0, y = 0, width = 0, height = 0;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  std::string title;
  std::string class_name;
};

// A window procedure: handles one message of one window and returns its result.
using WindowProc = std::function<LResult(Hwnd, uint32_t msg, WParam, LParam)>;

struct WindowClass {
  std::string name;
  WindowProc proc;
  // Colour (0x00BBGGRR) that the default WM_ERASEBKGND fills with; negative: no background.
  int64_t background = -1;
};

struct CreateWindowParams {
  std::string class_name;
  std::string title;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  // Relative to the parent's client area for child windows, to the screen otherwise.
  int x = 0, y = 0, width = 0, height = 0;
  Hwnd parent = kNoWindow;
  void* create_param = nullptr;
};

// A window's pixels: 24-bit RGB, 3 bytes per pixel in the order R, G, B, rows `stride` bytes
// apart. Valid until the window is resized or destroyed.
struct Surface {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The composed screen, read-only, in the same pixel format.
struct ScreenView {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

struct PaintStruct {
  Surface surface;
  Rect paint;          // the part to repaint, in client coordinates
  bool erase = false;  // the background was not erased (WM_ERASEBKGND returned 0)
};

struct ScreenInfo {
  int width = 240;
  int height = 320;
  int dpi_x = 96;
  int dpi_y = 96;
};

class WindowSystem : public EventLoop {
 public:
  // False when no window server runs on the device: lookups then find nothing and messages to
  // other processes are lost without error.
  virtual bool connected() const = 0;

  // --- Classes and windows (owner thread) ---
  // Registers a class for this process; registering a name twice fails (InvalidArgument).
  virtual Status RegisterClass(const WindowClass& window_class) = 0;
  // Creates a window of a class registered here, sends WM_CREATE (a result of -1 refuses the
  // window) and returns its handle; kNoWindow when refused (unknown class, a child without a
  // valid parent, WM_CREATE said no).
  virtual Hwnd CreateWindow(const CreateWindowParams& params) = 0;
  // Destroys a window of this thread and its children (WM_DESTROY to each). False for others.
  virtual bool DestroyWindow(Hwnd hwnd) = 0;
  // Returns whether the window was visible before.
  virtual bool ShowWindow(Hwnd hwnd, int show_command) = 0;
  virtual bool SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int width, int height,
                            uint32_t flags) = 0;
  virtual bool MoveWindow(Hwnd hwnd, int x, int y, int width, int height, bool repaint) = 0;
  virtual bool SetWindowText(Hwnd hwnd, std::string_view text) = 0;
  // Gives a window of this thread a shape: only the rectangles (window coordinates; they may
  // overlap) show on the screen and take taps; what lies below shows through the rest. An empty
  // list gives the window back its whole rectangle. False for other threads' windows.
  virtual bool SetWindowRgn(Hwnd hwnd, const std::vector<Rect>& shape) = 0;
  // Replaces the procedure of a window of this thread; returns the old one (empty on failure).
  virtual WindowProc SetWindowProc(Hwnd hwnd, WindowProc proc) = 0;
  // One pointer per window for the program's own use (the window object behind a handle).
  virtual void SetWindowUserData(Hwnd hwnd, void* data) = 0;
  virtual void* GetWindowUserData(Hwnd hwnd) = 0;
  // The default handling of a message: WM_CLOSE destroys, WM_ERASEBKGND fills the class
  // background, WM_PAINT validates, everything else returns 0.
  virtual LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) = 0;

  // --- Enumeration; works for windows of any process of the device (owner thread) ---
  // Top-level windows, topmost first (the platform's Z order).
  virtual std::vector<Hwnd> TopLevelWindows() = 0;
  // GW_CHILD (the top child), GW_HWNDNEXT/PREV (siblings in Z order), GW_HWNDFIRST/LAST.
  virtual Hwnd GetWindow(Hwnd hwnd, uint32_t relation) = 0;
  virtual Hwnd GetParent(Hwnd hwnd) = 0;
  virtual Hwnd GetDesktopWindow() = 0;
  // First top-level window whose class and title match; an empty string matches any.
  virtual Hwnd FindWindow(std::string_view class_name, std::string_view title) = 0;
  virtual bool IsWindow(Hwnd hwnd) = 0;
  virtual bool IsWindowVisible(Hwnd hwnd) = 0;
  virtual std::string GetClassName(Hwnd hwnd) = 0;
  virtual std::string GetWindowText(Hwnd hwnd) = 0;
  virtual uint32_t GetWindowStyle(Hwnd hwnd) = 0;
  // The process id of the window's owner; 0 when there is no such window.
  virtual uint32_t GetWindowProcessId(Hwnd hwnd) = 0;
  // The window's rectangle in screen coordinates; empty when there is no such window.
  virtual Rect GetWindowRect(Hwnd hwnd) = 0;
  // (0, 0, width, height).
  virtual Rect GetClientRect(Hwnd hwnd) = 0;
  virtual Point ClientToScreen(Hwnd hwnd, Point p) = 0;
  virtual Point ScreenToClient(Hwnd hwnd, Point p) = 0;

  // --- Messages ---
  // Calls the window's procedure and returns its result, also for a window of another process
  // (waiting for it; messages sent to this thread's windows meanwhile are handled). To a window
  // that does not exist, or whose process died, returns 0. HWND_BROADCAST sends to every
  // top-level window and returns 0. WM_COPYDATA carries the bytes lParam points to. Owner thread.
  virtual LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) = 0;
  // Like SendMessage but does not wait for the answer; messages to one window arrive in the
  // order they were sent (the connection applies back-pressure, none is dropped). For senders
  // that ignore the result, such as a driver's reports. Owner thread.
  virtual bool SendNotifyMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) = 0;
  // Queues the message for the window's thread. False when the window does not exist. For a
  // window of this thread it may be called from any thread. WM_COPYDATA cannot be posted.
  virtual bool PostMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) = 0;
  // The number of a named message, the same in every process of the device (case-insensitive
  // names), from 0xC000 up; 0 on failure (empty name, no window server).
  virtual uint32_t RegisterWindowMessage(std::string_view name) = 0;

  // --- Timers: WM_TIMER with the id as wParam every period, per window (owner thread) ---
  // Replaces a timer of the same window and id; returns id, 0 on failure.
  virtual uint32_t SetTimer(Hwnd hwnd, uint32_t id, uint32_t period_ms) = 0;
  virtual bool KillTimer(Hwnd hwnd, uint32_t id) = 0;

  // --- Painting (owner thread; UpdateWindow and InvalidateRect work across processes) ---
  // Adds the rectangle (client coordinates; nullptr: the whole window) to the update region.
  virtual bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) = 0;
  virtual bool ValidateRect(Hwnd hwnd, const Rect* rect) = 0;
  // Sends WM_PAINT at once when the update region is not empty; returns when painted.
  virtual bool UpdateWindow(Hwnd hwnd) = 0;
  // Within WM_PAINT: sends WM_ERASEBKGND when asked for, and gives the surface to paint on.
  virtual PaintStruct BeginPaint(Hwnd hwnd) = 0;
  // Validates the update region and tells the screen that the painted part changed.
  virtual void EndPaint(Hwnd hwnd, const PaintStruct& paint) = 0;
  // The window's surface for drawing outside WM_PAINT; call SurfaceChanged afterwards.
  virtual Surface GetWindowSurface(Hwnd hwnd) = 0;
  virtual void SurfaceChanged(Hwnd hwnd, const Rect& rect) = 0;
  // The composed screen (all visible windows), current as of the last painted change.
  virtual ScreenView GetScreen() = 0;
  virtual ScreenInfo GetScreenInfo() = 0;

  // --- Input, activation (owner thread) ---
  // Mouse messages go to the capture window until it is released; returns the previous one.
  virtual Hwnd SetCapture(Hwnd hwnd) = 0;
  virtual bool ReleaseCapture() = 0;
  virtual Hwnd GetCapture() = 0;
  // Makes a top-level window the active one (WM_ACTIVATE to the old and the new); returns the
  // previously active window.
  virtual Hwnd SetActiveWindow(Hwnd hwnd) = 0;
  virtual Hwnd GetActiveWindow() = 0;
  virtual bool SetForegroundWindow(Hwnd hwnd) = 0;
  // Key messages go to the focus window; returns the previous one.
  virtual Hwnd SetFocus(Hwnd hwnd) = 0;
  virtual Hwnd GetFocus() = 0;
};

}  // namespace platform
