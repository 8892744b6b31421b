// The window system's client on Linux: a connection to the device's window server (devicehost)
// for the window table and input, a listening endpoint where other processes deliver messages to
// this thread's windows, and direct connections to the endpoints this thread sends to (opened on
// first use and kept), so that a message between two processes costs one hop.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/core/window_system.h"
#include "platform/linux/device/peer_credentials.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/window_protocol.h"

namespace platform::linux_backend {

class LinuxWindowSystem : public WindowSystem {
 public:
  // Connects to the window server of the device in device_root. When none runs, the object
  // still works for this thread's own windows; everything else finds nothing. Create it on the
  // thread that will own its windows.
  explicit LinuxWindowSystem(const std::string& device_root);
  ~LinuxWindowSystem() override;

  bool connected() const override { return server_fd_ >= 0; }
  // After the server connection was lost (devicehost ended): connects to the window server that
  // serves the device now, if one does, and returns connected(). This thread's windows made
  // under the lost server stay local and unknown to the new one; their owner makes them anew.
  bool Reconnect();

  // EventLoop.
  int Run() override { return loop_.Run(); }
  void RunPending() override { loop_.RunPending(); }
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
    return loop_.RunUntil(done, timeout);
  }
  void Quit(int exit_code) override { loop_.Quit(exit_code); }
  bool quitting() const override { return loop_.quitting(); }
  void PostTask(std::function<void()> task) override { loop_.PostTask(std::move(task)); }
  uint32_t StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) override {
    return loop_.StartTimer(period_ms, repeat, std::move(fn));
  }
  void CancelTimer(uint32_t id) override { loop_.CancelTimer(id); }
  LinuxEventLoop& loop() { return loop_; }

  Status RegisterClass(const WindowClass& window_class) override;
  Hwnd CreateWindow(const CreateWindowParams& params) override;
  bool DestroyWindow(Hwnd hwnd) override;
  bool ShowWindow(Hwnd hwnd, int show_command) override;
  bool SetWindowPos(Hwnd hwnd, Hwnd insert_after, int x, int y, int width, int height,
                    uint32_t flags) override;
  bool MoveWindow(Hwnd hwnd, int x, int y, int width, int height, bool repaint) override;
  bool SetWindowText(Hwnd hwnd, std::string_view text) override;
  bool SetWindowRgn(Hwnd hwnd, const std::vector<Rect>& shape) override;
  WindowProc SetWindowProc(Hwnd hwnd, WindowProc proc) override;
  void SetWindowUserData(Hwnd hwnd, void* data) override;
  void* GetWindowUserData(Hwnd hwnd) override;
  LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) override;

  std::vector<Hwnd> TopLevelWindows() override;
  Hwnd GetWindow(Hwnd hwnd, uint32_t relation) override;
  Hwnd GetParent(Hwnd hwnd) override;
  Hwnd GetDesktopWindow() override;
  Hwnd FindWindow(std::string_view class_name, std::string_view title) override;
  bool IsWindow(Hwnd hwnd) override;
  bool IsWindowVisible(Hwnd hwnd) override;
  std::string GetClassName(Hwnd hwnd) override;
  std::string GetWindowText(Hwnd hwnd) override;
  uint32_t GetWindowStyle(Hwnd hwnd) override;
  uint32_t GetWindowProcessId(Hwnd hwnd) override;
  Rect GetWindowRect(Hwnd hwnd) override;
  Rect GetClientRect(Hwnd hwnd) override;
  Point ClientToScreen(Hwnd hwnd, Point p) override;
  Point ScreenToClient(Hwnd hwnd, Point p) override;

  LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) override;
  bool SendNotifyMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) override;
  bool PostMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) override;
  uint32_t RegisterWindowMessage(std::string_view name) override;

  uint32_t SetTimer(Hwnd hwnd, uint32_t id, uint32_t period_ms) override;
  bool KillTimer(Hwnd hwnd, uint32_t id) override;

  bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) override;
  bool ValidateRect(Hwnd hwnd, const Rect* rect) override;
  bool UpdateWindow(Hwnd hwnd) override;
  PaintStruct BeginPaint(Hwnd hwnd) override;
  void EndPaint(Hwnd hwnd, const PaintStruct& paint) override;
  Surface GetWindowSurface(Hwnd hwnd) override;
  void SurfaceChanged(Hwnd hwnd, const Rect& rect) override;
  ScreenView GetScreen() override;
  ScreenInfo GetScreenInfo() override;

  Hwnd SetCapture(Hwnd hwnd) override;
  bool ReleaseCapture() override;
  Hwnd GetCapture() override;
  Hwnd SetActiveWindow(Hwnd hwnd) override;
  Hwnd GetActiveWindow() override;
  bool SetForegroundWindow(Hwnd hwnd) override;
  Hwnd SetFocus(Hwnd hwnd) override;
  Hwnd GetFocus() override;

  // Device controls for devicectl and the shell: pen and key input, rotation.
  bool InjectPointer(uint32_t msg, int x, int y);
  bool InjectKey(uint32_t vk, bool down);
  bool Rotate();
  // Everything the server knows of a window (for `devicectl windows`).
  std::optional<wire::WindowRecord> Query(Hwnd hwnd);

 private:
  struct LocalWindow;
  struct Peer;
  struct Incoming;
  struct Posted {
    Hwnd hwnd;
    uint32_t msg;
    WParam wparam;
    LParam lparam;
  };
  struct Reply {
    wire::Header header;
    std::string payload;
    int fd = -1;
  };

  // Connects to the device's window server and says hello (endpoint, screen); stays
  // unconnected when none answers.
  void Connect();
  // Server requests; nullopt when there is no server (or it went away).
  std::optional<Reply> Request(wire::Header h, std::string_view payload = {}, int pass_fd = -1);
  void Disconnect();
  Hwnd HwndCall(wire::Kind kind, Hwnd hwnd);
  void ReadServerEvents();
  // Messages.
  LResult Dispatch(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam);
  LResult DispatchFrame(const wire::Header& h, const std::string& payload);
  bool DispatchQueued();
  bool PaintOne();
  // Listens on this thread's endpoint, where other processes deliver messages to its windows.
  void OpenEndpoint();
  Peer* PeerFor(Hwnd hwnd);
  // Sends one frame; returns once the socket took all of it (false when the peer is gone or
  // was given up meanwhile). A full socket is waited on while serving this thread's windows.
  bool SendToPeer(Peer& peer, wire::Header h, std::string_view payload);
  // Waits for the answer to request `seq`; false when the peer went away first.
  bool AwaitReply(Peer& peer, uint32_t seq, LResult* result);
  void ReadPeer(Peer& peer);
  void FlushPeer(Peer& peer);
  // Gives the peer up when it has taken none of our bytes for a while (see kPeerStall).
  void LookAtPeer(Peer& peer);
  void GiveUpPeer(Peer& peer, const std::string& why);
  void AcceptIncoming();
  void ReadIncoming(const std::shared_ptr<Incoming>& in);
  // Answers a request without ever waiting: what the socket does not take waits in the
  // connection's queue; a connection whose queue overflows (it sends and never reads) is
  // dropped.
  void Answer(const std::shared_ptr<Incoming>& in, const wire::Header& reply);
  void FlushAnswers(const std::shared_ptr<Incoming>& in);
  // Writes bytes to the connection behind what waits in its queue, never waiting.
  void WriteIncoming(const std::shared_ptr<Incoming>& in, std::string_view bytes);
  // A message sent without waiting to `hwnd` while a request of the thread that owns it is
  // handled rides with that request's answer: true when it was added to it. Not when it could
  // overtake what was sent to that thread on our own connection.
  bool RideWithAnswer(Hwnd hwnd, const wire::Header& h, std::string_view payload);
  // Sends the riders of the request being handled now, before this thread blocks or loops.
  void SendRiders();
  void DropIncoming(int fd);
  // Waits until done(), handling messages sent to this thread meanwhile; with a peer, also
  // writes what waits for it, reads its answers, and gives it up when it stalls.
  void WaitWhileServing(Peer* peer, const std::function<bool()>& done);
  bool Remote(Hwnd hwnd, wire::Kind kind, uint32_t msg, WParam wparam, LParam lparam,
              LResult* result);
  // Windows.
  LocalWindow* Local(Hwnd hwnd);
  bool NewSurface(LocalWindow& w);
  void FreeSurface(LocalWindow& w);
  void DestroyTree(Hwnd hwnd);

  LinuxEventLoop loop_;
  std::thread::id owner_;
  std::string device_root_;
  int server_fd_ = -1;
  uint32_t server_seq_ = 0;
  ScreenInfo screen_info_;
  std::string endpoint_;
  int listen_fd_ = -1;
  OwnerOnlyGate endpoint_gate_{"window endpoint"};
  std::map<std::string, WindowClass> classes_;
  std::unordered_map<Hwnd, std::shared_ptr<LocalWindow>> windows_;
  std::deque<Posted> posted_;
  std::unordered_map<Hwnd, std::string> endpoints_;  // hwnd -> owner endpoint, kept
  std::unordered_map<std::string, std::unique_ptr<Peer>> peers_;
  std::vector<std::unique_ptr<Peer>> retired_;  // dead, maybe still held by a waiting send
  int waits_ = 0;                               // WaitWhileServing calls running
  std::unordered_map<int, std::shared_ptr<Incoming>> incoming_;
  std::shared_ptr<Incoming> answering_;  // the connection whose request is handled now
  uint32_t peer_seq_ = 0;
  Hwnd next_offline_hwnd_ = 0x7F000000;
  // The screen as last mapped.
  const uint8_t* screen_ = nullptr;
  size_t screen_size_ = 0;
  uint64_t screen_generation_ = 0;
  ScreenView screen_view_;
};

}  // namespace platform::linux_backend
