/*
 * Implements message queues and power notifications over one process-wide State: CreateMsgQueue
 * registers a Queue, RequestPowerNotifications links a Request to it weakly and starts the
 * detached watcher thread once, and the watcher rereads the status on profile events or timeouts
 * and posts to each Request whose flags include the type. ReadMsgQueue waits on the queue's
 * condition variable; CloseMsgQueue removes the queue and wakes its readers. SetDeviceProfile must
 * come before the first request, which fails while no profile is set.
 */
#include "platform/linux/power/power_queues.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/linux/power/linux_power.h"

namespace platform::linux_backend::power_queues {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kMaxQueued = 64;  // a queue created without a limit keeps at most this many
constexpr int kHostPollMs = 4000;    // the host's supplies are read again this often

// max_size bounds each message; closed is set by CloseMsgQueue and makes both Put and reads give
// up.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> messages;
  uint32_t max_messages = kMaxQueued;
  uint32_t max_size = 0;
  bool closed = false;
};

// The queue is held weakly, so closing it ends the request too; Post then drops the request.
struct Request {
  std::weak_ptr<Queue> queue;
  uint32_t flags = 0;
};

// Process-wide, as the library's functions are; never destroyed, because the watcher thread
// runs until the process ends.
struct State {
  std::mutex mu;
  // One counter serves queues and requests alike and starts at 1, so no handle is null and a
  // request handle never finds a queue, nor the reverse.
  uint64_t next = 1;
  std::unordered_map<uint64_t, std::shared_ptr<Queue>> queues;
  std::unordered_map<uint64_t, Request> requests;
  std::filesystem::path profile;
  bool watching = false;
};

State& Get() {
  static State* state = new State;
  return *state;
}

uint64_t Id(coredll::Handle h) { return reinterpret_cast<uintptr_t>(h); }
coredll::Handle HandleOf(uint64_t id) { return reinterpret_cast<coredll::Handle>(id); }

std::shared_ptr<Queue> Find(coredll::Handle h) {
  State& s = Get();
  std::lock_guard lock(s.mu);
  auto it = s.queues.find(Id(h));
  return it == s.queues.end() ? nullptr : it->second;
}

void Put(Queue& q, const std::string& message) {
  std::lock_guard lock(q.mu);
  // A message larger than the queue's maximum message size is dropped.
  if (q.closed || message.size() > q.max_size) return;
  // A full queue keeps what it holds: the reader reads the status afresh in any case.
  if (q.messages.size() >= q.max_messages) return;
  q.messages.push_back(message);
  q.cv.notify_one();
}

std::string InfoMessage(const PowerStatus& status) {
  const auto record = EncodePowerStatusRecord(status);
  // Type, flags 0, record length, reserved; a 56-byte record thus yields a 72-byte message.
  const uint32_t header[4] = {kPowerInfoChange, 0, static_cast<uint32_t>(record.size()), 0};
  std::string m(sizeof header + record.size(), '\0');
  std::memcpy(m.data(), header, sizeof header);
  std::memcpy(m.data() + sizeof header, record.data(), record.size());
  return m;
}

void Post(const std::string& message, uint32_t type) {
  std::vector<std::shared_ptr<Queue>> targets;
  {
    State& s = Get();
    std::lock_guard lock(s.mu);
    // Targets are gathered under the state lock and filled after it is released, so no queue lock
    // is taken while the state lock is held.
    for (auto it = s.requests.begin(); it != s.requests.end();) {
      auto q = it->second.queue.lock();
      if (!q) {
        it = s.requests.erase(it);  // its queue was closed
        continue;
      }
      if (it->second.flags & type) targets.push_back(std::move(q));
      ++it;
    }
  }
  for (const auto& q : targets) Put(*q, message);
}

// Follows the device profile: each time the status read from it changes, every queue that
// asked hears of it. The device root is watched for device.json being written or replaced.
void Watch(std::filesystem::path profile) {
  LinuxPower power(profile.string());
  std::optional<PowerStatus> last;
  // The status at start is the baseline, so the first event posts only if something changed since.
  if (auto s = power.GetStatus(false); s.ok()) last = *s;
  int in = inotify_init1(IN_CLOEXEC);
  // The folder is watched rather than the file, so a device.json replaced by a rename is still
  // seen; if inotify cannot be set up, the loop sleeps and rereads instead.
  if (in >= 0 &&
      inotify_add_watch(in, profile.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    close(in);
    in = -1;
  }
  alignas(inotify_event) char events[4096];
  for (;;) {
    // Without a watch, or for the host's supplies, the status is read every few seconds.
    const int timeout = (in < 0 || power.FollowsHost()) ? kHostPollMs : -1;
    pollfd p{in, POLLIN, 0};
    // Without a descriptor poll is skipped and ready stays 0; a timeout of -1 blocks until an
    // event arrives.
    int ready = in < 0 ? 0 : poll(&p, 1, timeout);
    if (in < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kHostPollMs));
    if (ready > 0) {
      ssize_t n = read(in, events, sizeof events);
      bool profile_changed = false;
      // Each event is a header plus len bytes of name; events only for other files in the folder
      // lead back to waiting without a reread.
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0 && profile.filename() == e->name) profile_changed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
      if (!profile_changed) continue;
    } else if (ready < 0 && errno != EINTR) {
      // Errors other than an interrupt pause before the reread so a failing poll does not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(kHostPollMs));
    }
    auto status = power.GetStatus(false);
    // A failed read or an unchanged status posts nothing and keeps the last status.
    if (!status.ok() || (last && *last == *status)) continue;
    last = *status;
    Post(InfoMessage(*status), kPowerInfoChange);
  }
}

}  // namespace

void SetDeviceProfile(const std::filesystem::path& profile_path) {
  State& s = Get();
  std::lock_guard lock(s.mu);
  if (!s.watching) s.profile = profile_path;  // the watcher keeps the device it started with
}

coredll::Handle CreateMsgQueue(const char16_t*, coredll::MsgQueueOptions* options) {
  // The name is ignored; options must be present, of the expected size, with a nonzero maximum
  // message size.
  if (options == nullptr || options->size != sizeof(coredll::MsgQueueOptions) ||
      options->max_message_size == 0) {
    return nullptr;
  }
  auto q = std::make_shared<Queue>();
  q->max_size = options->max_message_size;
  // 0 means the default of 64; a request for 100 is capped at 64, while 10 stays 10.
  if (options->max_messages != 0) q->max_messages = std::min(options->max_messages, kMaxQueued);
  State& s = Get();
  std::lock_guard lock(s.mu);
  const uint64_t id = s.next++;
  s.queues[id] = std::move(q);
  return HandleOf(id);
}

coredll::Bool ReadMsgQueue(coredll::Handle queue, void* buffer, uint32_t buffer_size,
                           uint32_t* bytes_read, uint32_t timeout_ms, uint32_t* flags) {
  if (bytes_read) *bytes_read = 0;
  if (flags) *flags = 0;
  std::shared_ptr<Queue> q = Find(queue);
  if (!q || buffer == nullptr) return 0;
  std::unique_lock lock(q->mu);
  auto ready = [&] { return q->closed || !q->messages.empty(); };
  if (timeout_ms == kInfinite) {
    q->cv.wait(lock, ready);
  } else if (!q->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return 0;  // timed out
  }
  // A closed queue fails the read even when messages remain.
  if (q->closed) return 0;
  std::string m = std::move(q->messages.front());
  q->messages.pop_front();
  if (m.size() > buffer_size) return 0;  // the message does not fit and is lost
  std::memcpy(buffer, m.data(), m.size());
  if (bytes_read) *bytes_read = static_cast<uint32_t>(m.size());
  return 1;
}

coredll::Bool CloseMsgQueue(coredll::Handle queue) {
  std::shared_ptr<Queue> q;
  {
    State& s = Get();
    std::lock_guard lock(s.mu);
    auto it = s.queues.find(Id(queue));
    if (it == s.queues.end()) return 0;
    q = std::move(it->second);
    // Removed from the map first so no new lookup reaches the queue; a reader already holding it
    // is woken below.
    s.queues.erase(it);
  }
  std::lock_guard lock(q->mu);
  q->closed = true;
  q->cv.notify_all();
  return 1;
}

coredll::Handle RequestPowerNotifications(coredll::Handle queue, uint32_t flags) {
  State& s = Get();
  std::lock_guard lock(s.mu);
  auto it = s.queues.find(Id(queue));
  // Fails for an unknown queue and while no device profile has been set.
  if (it == s.queues.end() || s.profile.empty()) return nullptr;
  const uint64_t id = s.next++;
  s.requests[id] = Request{it->second, flags};
  if (!s.watching) {
    s.watching = true;
    // Started at the first request only and detached; it keeps the profile it was given, so later
    // SetDeviceProfile calls are ignored.
    std::thread(Watch, s.profile).detach();
  }
  return HandleOf(id);
}

coredll::Bool StopPowerNotifications(coredll::Handle notifications) {
  State& s = Get();
  std::lock_guard lock(s.mu);
  // Only request handles are in this map, so a queue handle finds nothing and returns 0.
  return s.requests.erase(Id(notifications)) == 1 ? 1 : 0;
}

}  // namespace platform::linux_backend::power_queues
