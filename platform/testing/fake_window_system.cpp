// The fake window system's messages, timers and painting.
#include "platform/testing/fake_window_system.h"

#include <algorithm>
#include <cstring>

#include "platform/testing/fake_window_internal.h"

namespace platform::testing {

// start_tick_ fixes the clock reading at construction, so timer due times are measured from zero.
FakeWindowSystem::FakeWindowSystem(ManualClock& clock, ScreenInfo screen)
    : clock_(clock), start_tick_(clock.TickCount()), screen_(screen) {}

FakeWindowSystem::~FakeWindowSystem() = default;

uint64_t FakeWindowSystem::Now() const {
  // Ticks since construction, cast to 32 bits so the distance is taken modulo 2^32 like a wrapping
  // tick counter.
  return static_cast<uint32_t>(clock_.TickCount() - start_tick_);
}

// --- Event loop ---

int FakeWindowSystem::Run() {
  // Clears an earlier Quit and drains pending work once rather than blocking; returns the code of
  // the last Quit, or 0 if none was made.
  quit_ = false;
  RunPending();
  return exit_code_;
}

void FakeWindowSystem::RunPending() {
  // Until nothing is left: tasks, posted messages, due timers, then paints, as the real loop.
  for (int round = 0; round < 10000; ++round) {
    // Tasks are swapped out under the lock and run outside it, so a task may post more tasks;
    // those wait for the next round.
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(tasks_mutex_);
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t();
    bool did = !tasks.empty();
    did = DispatchPosted() || did;
    // A Quit stops the round before timers and painting; DispatchPosted also stops between
    // messages once quit_ is set.
    if (quit_) return;
    did = FireDueTimers() || did;
    // One window is painted per round, and only when no task, message or timer ran, so input and
    // timers always come first.
    if (!did) did = PaintOne();
    if (!did) return;
  }
}

// The timeout is ignored: pending work runs to completion once and done is checked only
// afterwards.
bool FakeWindowSystem::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds) {
  RunPending();
  return done();
}

void FakeWindowSystem::Quit(int exit_code) {
  quit_ = true;
  exit_code_ = exit_code;
}

void FakeWindowSystem::PostTask(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
}

uint32_t FakeWindowSystem::StartTimer(uint32_t period_ms, bool repeat, std::function<void()> fn) {
  // Loop timers use their internal key as their id and keep hwnd 0, which is how CancelTimer tells
  // them apart.
  uint32_t key = next_timer_key_++;
  timers_[key] = Timer{0, key, period_ms, repeat, Now() + period_ms, std::move(fn)};
  return key;
}

void FakeWindowSystem::CancelTimer(uint32_t id) {
  auto it = timers_.find(id);
  // Only loop timers are cancelled here; a key that belongs to a window timer is left alone.
  if (it != timers_.end() && it->second.hwnd == 0) timers_.erase(it);
}

uint32_t FakeWindowSystem::SetTimer(Hwnd hwnd, uint32_t id, uint32_t period_ms) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->foreign) return 0;
  // Setting an id that already exists replaces that timer, restarting its period.
  KillTimer(hwnd, id);
  uint32_t key = next_timer_key_++;
  uint32_t period = std::max<uint32_t>(period_ms, 1);
  timers_[key] = Timer{hwnd, id, period, true, Now() + period, nullptr};
  // Returns the caller's id, not the internal key; 0 means the window was missing or foreign.
  return id;
}

bool FakeWindowSystem::KillTimer(Hwnd hwnd, uint32_t id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // hwnd 0 matches nothing, so loop timers cannot be removed through KillTimer.
    if (it->second.hwnd == hwnd && it->second.id == id && hwnd != 0) {
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

bool FakeWindowSystem::FireDueTimers() {
  bool fired = false;
  for (;;) {
    uint64_t now = Now();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // Picks the earliest due timer; on a tie the lowest key wins, since only a strictly earlier
      // due replaces the choice. Rescanning after each firing lets callbacks add or remove timers
      // without a held iterator.
      if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) {
        due = it;
      }
    }
    if (due == timers_.end()) return fired;
    fired = true;
    // Copied before rescheduling or erasing because the callback may change timers_.
    Timer t = due->second;
    if (t.repeat) {
      // With period 100, due 100 and now 350, due becomes 200, still not past now, so it is reset
      // to 450 and the timer fires once.
      due->second.due = t.due + t.period;
      // A timer overdue by several periods fires once, as a real one does.
      if (due->second.due <= now) due->second.due = now + t.period;
    } else {
      timers_.erase(due);
    }
    // Window timers arrive as a synchronously sent WM_TIMER carrying the window's timer id in
    // wParam.
    if (t.hwnd) {
      SendMessage(t.hwnd, WM_TIMER, t.id, 0);
    } else if (t.fn) {
      t.fn();
    }
  }
}

void FakeWindowSystem::Advance(uint32_t ms) {
  // Moves the clock to each due time up to the target and runs pending work at each stop, so
  // timers set by callbacks are honoured. With a 30 ms timer due at 30, Advance(100) stops at 30,
  // 60, 90 and then 100.
  uint64_t target = Now() + ms;
  for (;;) {
    uint64_t next = target;
    for (auto& [key, t] : timers_) next = std::min(next, t.due);
    uint64_t now = Now();
    if (next > now) clock_.Advance(0, static_cast<uint32_t>(next - now));
    RunPending();
    if (next >= target) return;
  }
}

// --- Messages ---

LResult FakeWindowSystem::Deliver(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam,
                                  bool posted) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (w->foreign) {
    Delivery d{hwnd, msg, wparam, lparam, posted, 0, {}};
    // The WM_COPYDATA payload is copied while the call lasts, since lParam points at the sender's
    // data.
    if (msg == WM_COPYDATA && lparam != 0) {
      const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
      d.copy_data_tag = data->dwData;
      const auto* bytes = static_cast<const uint8_t*>(data->lpData);
      if (bytes) d.copy_data.assign(bytes, bytes + data->cbData);
    }
    deliveries_.push_back(std::move(d));
    // A foreign window without a procedure answers 0 with no default handling.
    if (!w->proc) return 0;
  }
  WindowProc proc = w->proc;  // the window may go away inside its procedure
  // Own windows without a procedure get default handling.
  if (!proc) return DefWindowProc(hwnd, msg, wparam, lparam);
  return proc(hwnd, msg, wparam, lparam);
}

LResult FakeWindowSystem::SendMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (hwnd == HWND_BROADCAST) {
    // A broadcast reaches only top-level windows and returns 0; while disconnected the list is
    // empty.
    for (Hwnd top : TopLevelWindows()) SendMessage(top, msg, wparam, lparam);
    return 0;
  }
  Window* w = Find(hwnd);
  // While disconnected, foreign windows receive nothing; own windows still do.
  if (w == nullptr || (!connected_ && w->foreign)) return 0;
  return Deliver(hwnd, msg, wparam, lparam, false);
}

bool FakeWindowSystem::SendNotifyMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  // Delivers synchronously through SendMessage; false only for an unknown handle, true even when
  // disconnection dropped the message.
  if (hwnd != HWND_BROADCAST && Find(hwnd) == nullptr) return false;
  SendMessage(hwnd, msg, wparam, lparam);
  return true;
}

bool FakeWindowSystem::PostMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  // WM_COPYDATA is refused because a queued message could outlive the data its lParam points to.
  if (msg == WM_COPYDATA) return false;
  if (hwnd == HWND_BROADCAST) {
    for (Hwnd top : TopLevelWindows()) posted_.push_back({top, msg, wparam, lparam});
    return true;
  }
  Window* w = Find(hwnd);
  if (w == nullptr || (!connected_ && w->foreign)) return false;
  posted_.push_back({hwnd, msg, wparam, lparam});
  return true;
}

bool FakeWindowSystem::DispatchPosted() {
  // Only messages queued at entry are dispatched; ones posted by handlers wait for the next round.
  // Returns true if anything was queued at entry.
  size_t count = posted_.size();
  for (size_t i = 0; i < count && !posted_.empty() && !quit_; ++i) {
    Posted p = posted_.front();
    posted_.pop_front();
    Deliver(p.hwnd, p.msg, p.wparam, p.lparam, true);
  }
  return count > 0;
}

LResult FakeWindowSystem::DefWindowProc(Hwnd hwnd, uint32_t msg, WParam, LParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND: {
      // A negative background means no erase: 0 is returned, which BeginPaint reports as erase
      // still needed.
      if (w->background < 0) return 0;
      Rect all{0, 0, w->rect.width(), w->rect.height()};
      // Fills the invalid area, clipped to the window, with the background; the low byte goes
      // first, so the value reads as 0xBBGGRR.
      Rect r = IntersectRect(w->update.PaintArea(all.width(), all.height()), all);
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          uint8_t* p = &w->pixels[(size_t(y) * all.width() + x) * 3];
          p[0] = w->background & 0xFF;
          p[1] = (w->background >> 8) & 0xFF;
          p[2] = (w->background >> 16) & 0xFF;
        }
      }
      return 1;
    }
    case WM_PAINT:
      // Default painting only validates: BeginPaint clears the update rect, so PaintOne stops
      // picking this window.
      EndPaint(hwnd, BeginPaint(hwnd));
      return 0;
    default:
      return 0;
  }
}

// --- Painting ---

bool FakeWindowSystem::InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Foreign windows keep no update region; the request is logged as a posted WM_PAINT instead.
  if (w->foreign) {
    deliveries_.push_back({hwnd, WM_PAINT, 0, 0, true, 0, {}});
    return true;
  }
  w->update.Invalidate(rect, w->rect.width(), w->rect.height(), erase);
  return true;
}

bool FakeWindowSystem::ValidateRect(Hwnd hwnd, const Rect* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  w->update.Validate(rect);
  return true;
}

bool FakeWindowSystem::UpdateWindow(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  if (w->foreign || w->update.empty()) return true;
  // Saved to detect a procedure that left the invalid area exactly as it was.
  Rect before = w->update.rect;
  Deliver(hwnd, WM_PAINT, 0, 0, false);
  // A procedure that neither painted nor validated would be asked again forever.
  if (Window* again = Find(hwnd); again && again->update.rect == before) again->update.Clear();
  return true;
}

bool FakeWindowSystem::PaintOne() {
  // Takes the first window in hash-map order, not Z order, whose whole parent chain is visible;
  // hidden windows keep their update region until shown.
  for (auto& [hwnd, w] : windows_) {
    if (!w->foreign && !w->update.empty() && Showing(*w)) {
      UpdateWindow(hwnd);
      return true;
    }
  }
  return false;
}

PaintStruct FakeWindowSystem::BeginPaint(Hwnd hwnd) {
  PaintStruct ps;
  Window* w = Find(hwnd);
  if (w == nullptr) return ps;
  ps.surface = GetWindowSurface(hwnd);
  // The paint area is taken before erasing and the update rect is cleared only afterwards, so the
  // erase handler sees the same area.
  ps.paint = w->update.PaintArea(w->rect.width(), w->rect.height());
  if (w->update.erase) {
    w->update.erase = false;
    ps.erase = Deliver(hwnd, WM_ERASEBKGND, 0, 0, false) == 0;
    // If the window was destroyed while erasing, an empty PaintStruct is returned.
    if ((w = Find(hwnd)) == nullptr) return PaintStruct{};
  }
  w->update.rect = Rect{};
  return ps;
}

void FakeWindowSystem::EndPaint(Hwnd, const PaintStruct&) {}

Surface FakeWindowSystem::GetWindowSurface(Hwnd hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->pixels.empty()) return Surface{};
  // The stride is width * 3 to match the 24-bit rows; a zero-size window has no pixels and gets an
  // empty surface.
  return Surface{w->pixels.data(), w->rect.width(), w->rect.height(), w->rect.width() * 3};
}

void FakeWindowSystem::SurfaceChanged(Hwnd, const Rect&) {}

void FakeWindowSystem::ComposeInto(const Window& w, Rect clip) {
  // Copies the window's part inside clip row by row into the screen buffer, then recurses into its
  // visible children with the clip narrowed to this window, so children cover the parent but never
  // spill outside it.
  Rect at = GetWindowRect(w.hwnd);
  Rect r = IntersectRect(at, clip);
  if (r.empty()) return;
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(&screen_pixels_[(size_t(y) * screen_.width + r.left) * 3],
                &w.pixels[(size_t(y - at.top) * at.width() + (r.left - at.left)) * 3],
                size_t(r.width()) * 3);
  }
  // Children are stored top first, so walking them in reverse draws the top one last.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    if (Window* c = Find(*it); c && c->visible()) ComposeInto(*c, r);
  }
}

ScreenView FakeWindowSystem::GetScreen() {
  // Composed on demand: every visible window's surface, bottom to top.
  screen_pixels_.assign(size_t(screen_.width) * screen_.height * 3, 0);
  Rect all{0, 0, screen_.width, screen_.height};
  // Top-level windows are composed bottom first so upper ones overwrite lower ones.
  for (auto it = top_level_.rbegin(); it != top_level_.rend(); ++it) {
    if (Window* w = Find(*it); w && w->visible()) ComposeInto(*w, all);
  }
  return ScreenView{screen_pixels_.data(), screen_.width, screen_.height, screen_.width * 3};
}

}  // namespace platform::testing
