/*
 * Tells windows of registry value changes: Poll compares the registry's change stamp with the one
 * last seen and, only when it moved, rereads each watched value and posts the watch's message when
 * it differs from the last one seen. A repeating timer on the event loop, started by the first
 * Register and cancelled when the last watch goes, drives Poll unless the period is kNoTimer.
 * RegistryWriteWatch is another wake source: an inotify watch on the registry file's folder that
 * calls back when the write-ahead log is written, then once more after kSettleMs of quiet.
 */
#include "platform/linux/registry/registry_notifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform::linux_backend {

RegistryNotifier::RegistryNotifier(Registry& registry, EventLoop& loop, Poster poster,
                                   uint32_t period_ms)
    : registry_(registry), loop_(loop), poster_(std::move(poster)), period_ms_(period_ms) {}

// The window system serves as the event loop too; the lambda keeps a reference to it, so it must
// outlive this object.
RegistryNotifier::RegistryNotifier(Registry& registry, WindowSystem& windows, uint32_t period_ms)
    : RegistryNotifier(
          registry, windows,
          [&windows](Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
            return windows.PostMessage(hwnd, msg, wparam, lparam);
          },
          period_ms) {}

RegistryNotifier::~RegistryNotifier() {
  // The timer's callback holds this, so it must not fire once the object is gone.
  if (timer_ != 0) loop_.CancelTimer(timer_);
}

Result<NotifyHandle> RegistryNotifier::Register(RegRoot root, std::string_view key,
                                                std::string_view value_name, Hwnd hwnd,
                                                uint32_t message) {
  if (hwnd == kNoWindow) return Status::InvalidArgument("a notification needs a window");
  if (Result<std::vector<std::string>> parts = SplitRegPath(key); !parts.ok()) {
    return parts.status();
  }
  if (Status s = CheckRegValueName(value_name); !s.ok()) return s;
  // With no watches the stamp was not followed; taking it now keeps the first Poll from rereading
  // for changes made before. A baseline read that fails leaves the value missing, so a value seen
  // later is told.
  Watch watch{root, std::string(key), std::string(value_name), hwnd, message, std::nullopt};
  if (watches_.empty()) stamp_ = registry_.ChangeStamp();
  // The value as it is now is the baseline: only later changes are told.
  if (!Read(watch, &watch.last)) watch.last.reset();
  NotifyHandle handle = next_handle_++;
  // Handles wrap past zero to 1, so 0 is never handed out.
  if (next_handle_ == 0) next_handle_ = 1;
  watches_.emplace(handle, std::move(watch));
  // One repeating timer serves every watch.
  if (timer_ == 0 && period_ms_ != kNoTimer)
    timer_ = loop_.StartTimer(period_ms_, true, [this] { Poll(); });
  return handle;
}

Status RegistryNotifier::Unregister(NotifyHandle handle) {
  if (watches_.erase(handle) == 0) {
    return Status::NotFound("no registry notification " + std::to_string(handle));
  }
  if (watches_.empty() && timer_ != 0) {
    loop_.CancelTimer(timer_);
    timer_ = 0;
  }
  return Status::Ok();
}

bool RegistryNotifier::Read(const Watch& watch, std::optional<RegValue>* value) {
  Result<RegValue> v = registry_.GetValue(watch.root, watch.key, watch.value_name);
  if (v.ok()) {
    *value = std::move(v).value();
    return true;
  }
  // A missing key or value is a state too: going from present to missing or back is a change that
  // gets told.
  if (v.code() == ErrorCode::kNotFound) {
    value->reset();
    return true;
  }
  return false;  // busy or broken for a moment: the next look tries again
}

bool RegistryNotifier::Same(const std::optional<RegValue>& a, const std::optional<RegValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // The name's spelling is not the value.
  return a->type == b->type && a->dword == b->dword && a->text == b->text;
}

void RegistryNotifier::Poll() {
  uint64_t stamp = registry_.ChangeStamp();
  if (stamp == stamp_) return;
  // Example: the stamp moved from 7 to 8 and one read failed: stamp_ stays 7, so the next Poll
  // rereads every watch even if the stamp is still 8.
  bool all_read = true;
  // Posting may run code that unregisters; collect first, post after.
  std::vector<std::pair<Hwnd, std::pair<uint32_t, LParam>>> posts;
  for (auto& [handle, watch] : watches_) {
    std::optional<RegValue> now;
    if (!Read(watch, &now)) {
      all_read = false;
      continue;
    }
    if (Same(watch.last, now)) continue;
    // The new value rides in lparam only for DWORD values; every other type, and a deleted value,
    // posts 0, and wparam is always 0.
    LParam lparam = now && now->type == RegType::kDword ? static_cast<LParam>(now->dword) : 0;
    watch.last = std::move(now);
    posts.push_back({watch.hwnd, {watch.message, lparam}});
  }
  // A value that could not be read is looked at again next time even if nothing else moves.
  if (all_read) stamp_ = stamp;
  for (const auto& [hwnd, msg] : posts) poster_(hwnd, msg.first, 0, msg.second);
}

RegistryWriteWatch::RegistryWriteWatch(LinuxEventLoop& loop, const std::string& registry_file,
                                       std::function<void()> on_write)
    : loop_(loop), on_write_(std::move(on_write)) {
  std::filesystem::path file(registry_file);
  // For "reg.db" this is "reg.db-wal", the name inotify events are matched against.
  log_name_ = file.filename().string() + "-wal";
  fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // Without inotify fd_ stays -1, ok() is false and nothing is watched.
  if (fd_ < 0) return;
  // The folder, not the file: the log is made anew when the last connection to it closed.
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  loop_.WatchFd(fd_, [this] { OnReadable(); });
}

RegistryWriteWatch::~RegistryWriteWatch() {
  if (settle_timer_ != 0) loop_.CancelTimer(settle_timer_);
  if (fd_ < 0) return;
  loop_.UnwatchFd(fd_);
  close(fd_);
}

void RegistryWriteWatch::OnReadable() {
  // A commit writes several pages: everything waiting is read, and told once.
  alignas(inotify_event) char events[4096];
  bool written = false;
  for (;;) {
    // The fd is non-blocking, so the loop ends with EAGAIN once the queue is drained; EINTR
    // retries.
    ssize_t n = read(fd_, events, sizeof events);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && log_name_ == e->name) written = true;
      // Each record is a header plus len bytes of name, so records are walked by that sum.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (!written) return;
  on_write_();
  // Each wake restarts the settle timer, so after a burst of commits the second call comes 50 ms
  // after the last wake.
  if (settle_timer_ != 0) loop_.CancelTimer(settle_timer_);
  settle_timer_ = loop_.StartTimer(kSettleMs, false, [this] {
    settle_timer_ = 0;
    on_write_();
  });
}

}  // namespace platform::linux_backend
