// The device's window server: the table of every window of the device (handle, owner process,
// class, title, parent, rectangle, styles, Z order), registered message names, the composed
// screen, pen and key input, capture, activation and focus. It answers its clients on one
// SOCK_SEQPACKET socket; messages between clients do not pass through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/window_system.h"
#include "platform/linux/device/peer_credentials.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/window_protocol.h"

namespace devicehost {

using platform::Hwnd;
using platform::Rect;

struct ScreenConfig {
  int width = 240;
  int height = 320;
  int dpi_x = 96;
  int dpi_y = 96;
};

class WindowServer {
 public:
  // Serves on the device root's run/windows.sock; the loop must outlive the server, and every
  // call below is made on the loop's thread.
  WindowServer(platform::linux_backend::LinuxEventLoop& loop, ScreenConfig screen);
  ~WindowServer();
  WindowServer(const WindowServer&) = delete;
  WindowServer& operator=(const WindowServer&) = delete;

  // Creates the socket (replacing a stale one; Unavailable when another server answers there).
  platform::Status Listen(const std::string& device_root);

  // Called after the composed screen changed (for a real window showing it).
  void SetScreenChanged(std::function<void()> fn) { screen_changed_ = std::move(fn); }
  // Called (on the server's thread) after a window was made, destroyed, shown, hidden, moved,
  // renamed or activated, or input arrived: the taskbar looks at the active window's title
  // only then.
  void SetWindowsChanged(std::function<void()> fn) { windows_changed_ = std::move(fn); }
  // Called after a rotation with the new angle in degrees (0, 90, 180, 270).
  void SetRotated(std::function<void(int angle)> fn) { rotated_ = std::move(fn); }
  // Pen input in screen coordinates (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP).
  void Pointer(uint32_t msg, int x, int y);
  void Key(uint32_t vk, bool down);
  void Rotate();

  platform::ScreenView screen() const;
  size_t window_count() const { return windows_.size(); }

 private:
  struct Window;
  struct Client;

  void Accept();
  void ReadClient(int fd);
  void DropClient(int fd);
  void Handle(Client& client, const platform::linux_backend::wire::Header& h,
              const std::string& payload, int passed_fd);
  void Reply(Client& client, platform::linux_backend::wire::Header reply,
             const std::string& payload = {}, int pass_fd = -1);
  void FlushBacklog(int fd);
  // Marks a client that does not keep up; it is dropped (with its windows) by a task of the loop.
  void DropLater(Client& client);
  Hwnd CreateWindow(Client& client, const platform::linux_backend::wire::Header& h,
                    const std::string& payload, int surface_fd);
  void DestroyWindow(Hwnd hwnd);
  // Takes the next block of handles from the device's record of handles given out.
  void ReserveHandles();
  bool SetSurface(Window& w, int fd);
  void SetWindowPos(Window& w, Hwnd insert_after, Rect r, uint32_t flags);
  void Activate(Hwnd hwnd, uint32_t how);
  void PostEvent(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);
  Window* Find(Hwnd hwnd);
  std::vector<Hwnd>& SiblingsOf(const Window& w);
  void Restack(Window& w, Hwnd insert_after);
  Hwnd Relation(Hwnd hwnd, uint32_t relation);
  platform::Point ScreenOrigin(const Window& w);
  Rect ScreenRect(const Window& w);
  bool Showing(const Window& w);
  Hwnd HitTest(const std::vector<Hwnd>& z_order, int x, int y);
  Hwnd TopLevelOf(Hwnd hwnd);
  bool CreateScreen();
  void Compose(Rect area);
  void ComposeWindow(const Window& w, Rect clip);
  void ComposeWindowPart(const Window& w, Rect clip);
  // Whether the screen point lies in the window's rectangle and shape.
  bool InShape(const Window& w, int x, int y);
  std::string RecordOf(const Window& w);

  platform::linux_backend::LinuxEventLoop& loop_;
  ScreenConfig config_;
  int listen_fd_ = -1;
  std::string socket_path_;
  platform::linux_backend::OwnerOnlyGate gate_{"devicehost: run/windows.sock"};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // tasks of the loop check it
  std::unordered_map<int, std::unique_ptr<Client>> clients_;
  std::unordered_map<Hwnd, std::unique_ptr<Window>> windows_;
  std::vector<Hwnd> top_level_;  // Z order, top first
  Hwnd next_hwnd_ = 0;
  Hwnd reserved_end_ = 0;  // handles below it are reserved for this server
  std::string handles_path_;
  std::map<std::string, uint32_t> message_numbers_;  // by folded name
  uint32_t next_message_ = platform::kFirstRegisteredMessage;
  Hwnd capture_ = 0, active_ = 0, focus_ = 0, pen_target_ = 0;
  int screen_fd_ = -1;
  uint8_t* screen_ = nullptr;
  size_t screen_size_ = 0;
  uint64_t screen_generation_ = 0;
  int angle_ = 0;
  std::function<void()> screen_changed_;
  std::function<void(int)> rotated_;
  std::function<void()> windows_changed_;
};

}  // namespace devicehost
