// A window system for tests of window classes: one process, no sockets. Sent messages are calls,
// posted messages wait for RunPending(), and timers fire when the test moves the manual clock
// with Advance(). Windows "of other processes" (the taskbar, a requester) are added with
// AddForeignWindow; what they receive is logged for the test to read.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/window_system.h"
#include "platform/testing/manual_clock.h"

namespace platform::testing {

class FakeWindowSystem : public WindowSystem {
 public:
  // A message that reached a foreign window (sent or posted), with WM_COPYDATA's bytes.
  struct Delivery {
    Hwnd hwnd = 0;
    uint32_t msg = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    bool posted = false;
    uint64_t copy_data_tag = 0;
    std::vector<uint8_t> copy_data;
  };

  // The clock drives the timers and must outlive this object.
  explicit FakeWindowSystem(ManualClock& clock, ScreenInfo screen = {});
  ~FakeWindowSystem() override;

  // --- Test controls ---
  // A window owned by another process (pid != this one): its procedure, if any, answers sent
  // messages; every message to it is also logged. Returns its handle.
  Hwnd AddForeignWindow(const CreateWindowParams& params, uint32_t pid = 4242,
                        WindowProc proc = {});
  // The taskbar as devicehost makes it: a topmost "HHTaskBar" across the top, ScaleY(26) high.
  Hwnd AddTaskbar();
  const std::vector<Delivery>& deliveries() const { return deliveries_; }
  void ClearDeliveries() { deliveries_.clear(); }
  // Moves the clock by ms, firing every timer at its due time in order (and handling what each
  // firing posts) as the real loop would. A clock moved directly instead fires each overdue
  // timer once, at the next RunPending(), as a late real timer does.
  void Advance(uint32_t ms);
  // Pen input at screen coordinates, as devicehost would deliver it (posted, then handled).
  void Pointer(uint32_t msg, int x, int y);
  void Tap(int x, int y);
  // Removes a foreign window as if its process died.
  void KillForeignWindow(Hwnd hwnd);
  void set_connected(bool connected) { connected_ = connected; }
  bool quit_requested() const { return quit_; }
  int exit_code() const { return exit_code_; }

  // --- EventLoop ---
  int Run() override;
  void RunPending() override;
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
  void Quit(int exit_code) override;
  bool quitting() const override { return quit_; }
  void PostTask(std::function<void()> task) override;
  uint32_t StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) override;
  void CancelTimer(uint32_t id) override;

  // --- WindowSystem ---
  bool connected() const override { return connected_; }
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
  ScreenInfo GetScreenInfo() override { return screen_; }
  Hwnd SetCapture(Hwnd hwnd) override;
  bool ReleaseCapture() override;
  Hwnd GetCapture() override { return capture_; }
  Hwnd SetActiveWindow(Hwnd hwnd) override;
  Hwnd GetActiveWindow() override { return active_; }
  bool SetForegroundWindow(Hwnd hwnd) override;
  Hwnd SetFocus(Hwnd hwnd) override;
  Hwnd GetFocus() override { return focus_; }

 private:
  struct Window;
  struct Timer {
    Hwnd hwnd = 0;      // 0: a loop timer
    uint32_t id = 0;    // the window's timer id, or the loop timer's id
    uint32_t period = 0;
    bool repeat = true;
    uint64_t due = 0;   // in ticks since the fake started
    std::function<void()> fn;
  };
  struct Posted {
    Hwnd hwnd;
    uint32_t msg;
    WParam wparam;
    LParam lparam;
  };

  Window* Find(Hwnd hwnd);
  std::vector<Hwnd>& SiblingsOf(const Window& w);
  void Restack(Window& w, Hwnd insert_after);
  Point Origin(const Window& w);
  bool Showing(const Window& w);
  Hwnd HitTest(const std::vector<Hwnd>& order, Point p);
  LResult Deliver(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam, bool posted);
  void Destroy(Hwnd hwnd);
  void NewSurface(Window& w);
  bool DispatchPosted();
  bool FireDueTimers();
  bool PaintOne();
  void ComposeInto(const Window& w, Rect clip);
  uint64_t Now() const;

  ManualClock& clock_;
  uint32_t start_tick_;
  ScreenInfo screen_;
  bool connected_ = true;
  std::map<std::string, WindowClass> classes_;
  std::unordered_map<Hwnd, std::unique_ptr<Window>> windows_;
  std::vector<Hwnd> top_level_;
  Hwnd next_hwnd_ = 0x00010000;
  std::map<std::string, uint32_t> messages_;
  std::deque<Posted> posted_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  std::map<uint32_t, Timer> timers_;  // by an internal key
  uint32_t next_timer_key_ = 1;
  std::vector<Delivery> deliveries_;
  Hwnd capture_ = 0, active_ = 0, focus_ = 0;
  std::vector<uint8_t> screen_pixels_;
  bool quit_ = false;
  int exit_code_ = 0;
};

}  // namespace platform::testing
