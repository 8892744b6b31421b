/*
 * One State, shared by the factory and every handle it hands out, maps each name to a record
 * guarded by one mutex, with a condition variable that is woken whenever a mutex becomes free. A
 * record lives while its handle count is above zero: Create, Open and HoldElsewhere raise the
 * count, while handle destruction and EndElsewhere lower it and erase the record at zero.
 * Ownership is a handle pointer plus the locking thread, with a depth for recursive locks. An
 * owner that goes away marks the mutex abandoned.
 */
#include "platform/testing/fake_named_mutexes.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform::testing {

struct FakeNamedMutexes::State {
  struct Mutex {
    int handles = 0;
    const void* owner = nullptr;  // the owning handle; &elsewhere for the other process
    std::thread::id owner_thread;
    int depth = 0;
    bool abandoned = false;
    bool held_elsewhere = false;
  };
  mutable std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, Mutex> mutexes;
  // Only the address of elsewhere is used, as the owner value for the other process.
  const char elsewhere = 0;
};

namespace {

class FakeMutex : public NamedMutex {
 public:
  FakeMutex(std::shared_ptr<FakeNamedMutexes::State> state, std::string name, bool existed)
      : state_(std::move(state)), name_(std::move(name)), existed_(existed) {}
  ~FakeMutex() override {
    std::lock_guard lock(state_->mu);
    auto& m = state_->mutexes[name_];
    // A handle destroyed while it owns the mutex frees it whatever the depth, marks it abandoned
    // and wakes the waiters.
    if (m.owner == this) {
      m.owner = nullptr;
      m.depth = 0;
      m.abandoned = true;
      state_->changed.notify_all();
    }
    if (--m.handles == 0) state_->mutexes.erase(name_);
  }
  const std::string& name() const override { return name_; }
  bool existed() const override { return existed_; }

  Result<MutexWait> Lock(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(state_->mu);
    auto& m = state_->mutexes[name_];
    // Recursion needs both the same handle and the same thread; another thread locking through
    // this handle waits like any other locker.
    if (m.owner == this && m.owner_thread == std::this_thread::get_id()) {
      ++m.depth;
      return MutexWait::kAcquired;
    }
    auto is_free = [&] { return state_->mutexes[name_].owner == nullptr; };
    if (IsWaitForever(timeout)) {
      state_->changed.wait(lock, is_free);
    } else if (!state_->changed.wait_for(lock, ClampWait(timeout), is_free)) {
      return MutexWait::kTimeout;
    }
    auto& now = state_->mutexes[name_];
    now.owner = this;
    now.owner_thread = std::this_thread::get_id();
    now.depth = 1;
    bool abandoned = now.abandoned;
    now.abandoned = false;
    // Abandonment is reported once, because the flag is cleared as this handle takes ownership.
    return abandoned ? MutexWait::kAbandoned : MutexWait::kAcquired;
  }

  Status Unlock() override {
    std::lock_guard lock(state_->mu);
    auto& m = state_->mutexes[name_];
    if (m.owner != this || m.owner_thread != std::this_thread::get_id()) {
      return Status::PermissionDenied("mutex \"" + name_ + "\" is not owned by this thread");
    }
    // Each recursive Lock needs its own Unlock; only the last one frees the mutex and wakes
    // waiters.
    if (--m.depth == 0) {
      m.owner = nullptr;
      state_->changed.notify_all();
    }
    return Status::Ok();
  }

 private:
  std::shared_ptr<FakeNamedMutexes::State> state_;
  std::string name_;
  bool existed_;
};

}  // namespace

FakeNamedMutexes::FakeNamedMutexes() : state_(std::make_shared<State>()) {}
FakeNamedMutexes::~FakeNamedMutexes() = default;

Result<std::unique_ptr<NamedMutex>> FakeNamedMutexes::Create(std::string_view name,
                                                             bool initially_owned) {
  if (name.empty()) return Status::InvalidArgument("a named mutex needs a name");
  std::unique_ptr<FakeMutex> handle;
  {
    std::lock_guard lock(state_->mu);
    auto& m = state_->mutexes[std::string(name)];
    // When the name is already open, including through HoldElsewhere, initially_owned is ignored
    // and the handle comes back unowned.
    bool existed = m.handles > 0;
    ++m.handles;
    handle = std::make_unique<FakeMutex>(state_, std::string(name), existed);
    if (existed) return std::unique_ptr<NamedMutex>(std::move(handle));
  }
  // Lock takes the state lock itself, so it has to run after the scoped lock above has been
  // released.
  if (initially_owned) {
    Result<MutexWait> taken = handle->Lock(kWaitForever);
    if (!taken.ok()) return taken.status();
  }
  return std::unique_ptr<NamedMutex>(std::move(handle));
}

Result<std::unique_ptr<NamedMutex>> FakeNamedMutexes::Open(std::string_view name) {
  std::lock_guard lock(state_->mu);
  // Open never creates a record, so a name that nobody holds fails with NotFound.
  auto it = state_->mutexes.find(std::string(name));
  if (it == state_->mutexes.end()) {
    return Status::NotFound("no mutex named \"" + std::string(name) + "\"");
  }
  ++it->second.handles;
  return std::unique_ptr<NamedMutex>(
      std::make_unique<FakeMutex>(state_, std::string(name), true));
}

void FakeNamedMutexes::HoldElsewhere(std::string_view name, bool owned) {
  std::lock_guard lock(state_->mu);
  auto& m = state_->mutexes[std::string(name)];
  // Repeated calls count the other process's handle only once.
  if (!m.held_elsewhere) ++m.handles;
  m.held_elsewhere = true;
  // The other process only takes a free mutex; if a handle already owns it, ownership stays where
  // it is and no wait happens.
  if (owned && m.owner == nullptr) {
    m.owner = &state_->elsewhere;
    m.depth = 1;
  }
}

void FakeNamedMutexes::EndElsewhere(std::string_view name) {
  std::lock_guard lock(state_->mu);
  auto it = state_->mutexes.find(std::string(name));
  // Ending a process that never held the name, or ending it twice, does nothing.
  if (it == state_->mutexes.end() || !it->second.held_elsewhere) return;
  auto& m = it->second;
  m.held_elsewhere = false;
  if (m.owner == &state_->elsewhere) {
    m.owner = nullptr;
    m.depth = 0;
    m.abandoned = true;
    state_->changed.notify_all();
  }
  if (--m.handles == 0) state_->mutexes.erase(it);
}

bool FakeNamedMutexes::Exists(std::string_view name) const {
  std::lock_guard lock(state_->mu);
  return state_->mutexes.count(std::string(name)) > 0;
}

}  // namespace platform::testing
