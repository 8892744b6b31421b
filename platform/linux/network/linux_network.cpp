/*
 * Implements the device's connection facilities over ConnectionState. A connection request records
 * a pending entry with a due tick, and every public call except the provisioning query and the
 * data disconnect runs CompleteDue first, so due requests come up before the state is read. The
 * device profile is reloaded through deps_.load_profile for each use, and SettingsOrDefault lets
 * completion and cellular teardown go on with default settings when it cannot be read. Request
 * handles of this process live in requests_ under mu_, while dial-up handles are derived from the
 * folded connection name. A timer posted to the event loop reaches the object only through the
 * Shared block, whose self pointer the destructor clears under its mutex.
 */
#include "platform/linux/network/linux_network.h"

#include "platform/core/text.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/network/provisioning.h"

namespace platform::linux_backend {

namespace {

// Processing flag of a provisioning document: carry it out (not just check it).
constexpr uint32_t kProcessFlag = 1;
// Request parameter: the destination network is given.
constexpr uint32_t kDestinationGiven = 1;

// The settings to list connections with even when device.json cannot be read: an unreadable
// profile must not keep a connection from coming up or going down.
ConnectionSettings SettingsOrDefault(const Result<ConnectionSettings>& settings) {
  return settings.ok() ? *settings : DefaultConnectionSettings();
}

// The settings are moved into the lambda, so the returned Listing owns its copy and stays valid
// after the Result it came from is gone.
ConnectionState::Listing ListingFor(ConnectionSettings settings) {
  return [settings = std::move(settings)](const std::string& name) {
    return settings.ListingOf(name);
  };
}

}  // namespace

// What a pending request's timer may touch: the network, while it exists.
struct LinuxNetwork::Shared {
  // The timer callback holds mu for its whole completion, so the destructor's clearing of self
  // waits for a running callback to finish.
  std::mutex mu;
  LinuxNetwork* self = nullptr;
};

LinuxNetwork::LinuxNetwork(Deps deps)
    : deps_(std::move(deps)),
      state_(*deps_.registry, deps_.run_dir),
      shared_(std::make_shared<Shared>()) {
  // Timers hold only a weak_ptr to the block and reach the object through this pointer, never
  // through a captured this.
  shared_->self = this;
}

LinuxNetwork::~LinuxNetwork() {
  // Once self is cleared under the lock, a timer that fires later sees nullptr and does nothing,
  // so no callback runs while the members are destroyed.
  std::lock_guard lock(shared_->mu);
  shared_->self = nullptr;
}

std::unique_ptr<LinuxNetwork> LinuxNetwork::ForDevice(DeviceRoot& root, Registry& registry,
                                                      Clock& clock, Processes& processes,
                                                      EventLoop* loop) {
  Deps deps;
  deps.registry = &registry;
  deps.clock = &clock;
  deps.processes = &processes;
  deps.run_dir = root.RunDir();
  // root is captured by reference, so it must outlive the returned network as well.
  deps.load_profile = [&root] { return root.LoadProfile(); };
  deps.loop = loop;
  auto network = std::make_unique<LinuxNetwork>(std::move(deps));
  // Best effort: without the listing the options only offer fewer entries.
  if (Result<ConnectionSettings> settings = network->Settings(); settings.ok()) {
    (void)PublishConnectionEntries(registry, *settings);
  }
  return network;
}

Result<ConnectionSettings> LinuxNetwork::Settings() {
  // Reloaded on each call, so edits of the profile between calls take effect; a load failure is
  // passed on unchanged.
  Result<DeviceProfile> profile = deps_.load_profile();
  if (!profile.ok()) return profile.status();
  return ParseConnectionSettings(*profile);
}

Status LinuxNetwork::CompleteDue() {
  Result<std::vector<std::string>> done = state_.CompletePending(
      deps_.clock->TickCount(), std::nullopt, ListingFor(SettingsOrDefault(Settings())));
  return done.status();
}

uint32_t LinuxNetwork::DialUpHandle(std::string_view name) {
  // FNV-1a of the folded name: the same connection has the same handle in every process and
  // for as long as it is up, without a table to keep.
  uint32_t hash = 2166136261u;
  for (unsigned char c : FoldCase(name)) {
    hash ^= c;
    hash *= 16777619u;
  }
  // 0 is mapped to 1, so no name ever gets handle 0.
  return hash == 0 ? 1 : hash;
}

Result<ConnectionHandle> LinuxNetwork::RequestConnection(const ConnectionRequest& request) {
  // Only bit 1 of params makes the destination count; without it, any destination is ignored and
  // the Internet entry is used.
  if ((request.params & kDestinationGiven) != 0 &&
      !EqualsIgnoreCase(request.destination, kInternetNetwork)) {
    return Status::Unavailable("no connection to network " + request.destination);
  }
  // Due requests are completed first, so the Find below sees a connection that has just come up
  // and no second request is queued for it.
  if (Status s = CompleteDue(); !s.ok()) return Status::Unavailable(s.message());
  Result<ConnectionSettings> settings = Settings();
  if (!settings.ok()) return Status::Unavailable(settings.status().message());
  std::string entry = settings->InternetEntry();

  // A disabled request still gets a handle bound to the entry but adds no pending record.
  if (!request.disabled) {
    Result<std::optional<ActiveConnection>> up = state_.Find(entry);
    if (!up.ok()) return Status::Unavailable(up.status().message());
    Result<std::vector<PendingConnection>> pending = state_.Pending();
    if (!pending.ok()) return Status::Unavailable(pending.status().message());
    bool waiting = false;
    for (const PendingConnection& p : *pending) waiting |= EqualsIgnoreCase(p.name, entry);
    if (!up->has_value() && !waiting) {
      // The unsigned sum wraps: a tick of 4294967040 plus 1000 gives a due tick of 744, and
      // TickReached(4294967040, 744) is false because the difference read as int32 is -1000.
      uint32_t due = deps_.clock->TickCount() + deps_.connect_delay_ms;
      if (Status s = state_.AddPending(entry, due); !s.ok())
        return Status::Unavailable(s.message());
      if (deps_.loop != nullptr) {
        EventLoop* loop = deps_.loop;
        uint32_t delay = deps_.connect_delay_ms;
        // Through the weak_ptr, a network destroyed before the timer fires is never touched:
        // lock() fails or self is null.
        std::weak_ptr<Shared> weak = shared_;
        // Timers belong to the loop's thread; the request may come from another one.
        loop->PostTask([loop, delay, weak, entry] {
          loop->StartTimer(delay, false, [weak, entry] {
            std::shared_ptr<Shared> shared = weak.lock();
            if (!shared) return;
            std::lock_guard lock(shared->mu);
            if (shared->self == nullptr) return;
            LinuxNetwork& self = *shared->self;
            // Due by this timer even if the tick count reads a hair early.
            (void)self.state_.CompletePending(self.deps_.clock->TickCount(), entry,
                                              ListingFor(SettingsOrDefault(self.Settings())));
          });
        });
      }
    }
  }
  std::lock_guard lock(mu_);
  // Handles count up from 1 and skip 0 when the counter wraps; requests_ keeps each handle's
  // entry, so status and release need not reread the profile.
  ConnectionHandle handle = next_handle_++;
  if (next_handle_ == 0) next_handle_ = 1;
  requests_[handle] = entry;
  return handle;
}

Result<uint32_t> LinuxNetwork::ConnectionStatus(ConnectionHandle handle) {
  std::string entry;
  {
    std::lock_guard lock(mu_);
    auto it = requests_.find(handle);
    if (it == requests_.end())
      return Status::NotFound("no connection request " + std::to_string(handle));
    // The entry is copied out and mu_ released before the registry is used, so the state's lock
    // file is never taken while mu_ is held.
    entry = it->second;
  }
  if (Status s = CompleteDue(); !s.ok()) return s;
  Result<std::optional<ActiveConnection>> up = state_.Find(entry);
  if (!up.ok()) return up.status();
  // A connection that is up wins over a pending record of the same name.
  if (up->has_value()) return kConnStatusConnected;
  Result<std::vector<PendingConnection>> pending = state_.Pending();
  if (!pending.ok()) return pending.status();
  for (const PendingConnection& p : *pending) {
    if (EqualsIgnoreCase(p.name, entry)) return kConnStatusWaitingConnection;
  }
  return kConnStatusDisconnected;
}

Status LinuxNetwork::ReleaseConnection(ConnectionHandle handle) {
  std::string entry;
  bool others = false;
  {
    std::lock_guard lock(mu_);
    auto it = requests_.find(handle);
    if (it == requests_.end())
      return Status::NotFound("no connection request " + std::to_string(handle));
    entry = it->second;
    requests_.erase(it);
    // While another handle of this process still maps to the same entry, its pending request is
    // kept; only the last release cancels it.
    for (const auto& [h, name] : requests_) others |= EqualsIgnoreCase(name, entry);
  }
  if (others) return Status::Ok();
  return state_.CancelPending(entry);
}

Result<std::vector<DialUpConnection>> LinuxNetwork::EnumerateDialUp(size_t max_entries) {
  if (Status s = CompleteDue(); !s.ok()) return s;
  Result<std::vector<ActiveConnection>> up = state_.List();
  if (!up.ok()) return up.status();
  std::vector<DialUpConnection> out;
  for (const ActiveConnection& c : *up) {
    // A max_entries of 0 gives an empty list; the order is List's, cellular first, then modem.
    if (out.size() >= max_entries) break;
    out.push_back({DialUpHandle(c.name), c.name});
  }
  return out;
}

Status LinuxNetwork::HangUp(uint32_t dialup_handle) {
  if (Status s = CompleteDue(); !s.ok()) return s;
  Result<std::vector<ActiveConnection>> up = state_.List();
  if (!up.ok()) return up.status();
  for (const ActiveConnection& c : *up) {
    // The first listed connection whose name hashes to this handle is taken down.
    if (DialUpHandle(c.name) == dialup_handle) return state_.Down(c.name);
  }
  return Status::NotFound("no dial-up connection " + std::to_string(dialup_handle) + " is up");
}

Result<std::string> LinuxNetwork::ProcessConfiguration(std::string_view xml, uint32_t flags) {
  // Only bit 1 is checked; other flag bits are ignored.
  if ((flags & kProcessFlag) == 0) {
    return Status::InvalidArgument("provisioning documents can only be processed (flag 1)");
  }
  Result<ConnectionSettings> settings = Settings();
  if (!settings.ok()) return settings.status();
  return AnswerProvisioningQuery(xml, *settings);
}

Status LinuxNetwork::StartDataDisconnect() {
  // The program is started before any state change; if it cannot start, every connection stays up.
  Result<std::unique_ptr<Process>> started = deps_.processes->Start(kDataDisconnectProgram, "");
  if (!started.ok()) return started.status();
  // Not waited for: the process handle is closed at once, the program runs on.
  Result<std::vector<std::string>> down =
      state_.DownAllCellular(ListingFor(SettingsOrDefault(Settings())));
  return down.status();
}

}  // namespace platform::linux_backend
