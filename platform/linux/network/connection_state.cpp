/*
 * Records which connections are up as two parallel semicolon-separated registry texts per kind,
 * one of names and one of adapters, plus a key of pending connections, each holding a due tick.
 * Every change reads the lists, works out the new ones and writes only what changed. This happens
 * under an exclusive flock on a lock file, so separate processes cannot interleave their
 * read-modify-write steps. Methods ending in Locked expect the caller to hold that lock; the
 * public ones take it themselves. Bringing a name up under one kind removes it from the other
 * kind's list and cancels its pending record.
 */
#include "platform/linux/network/connection_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/network.h"
#include "platform/core/text.h"

namespace platform::linux_backend {

namespace {

constexpr RegRoot kHklm = RegRoot::kLocalMachine;

std::string_view KeyOf(ConnectionKind kind) {
  return kind == ConnectionKind::kModem ? kModemStateKey : kCellularStateKey;
}

// A not-found answer reads as empty text, so a kind whose lists were never written lists nothing.
Result<std::string> ReadText(Registry& registry, std::string_view key, std::string_view name) {
  Result<RegValue> v = registry.GetValue(kHklm, key, name);
  if (!v.ok()) {
    if (v.code() == ErrorCode::kNotFound) return std::string();
    return v.status();
  }
  // A value of the wrong type lists nothing, as the readers of the state take it.
  return v->type == RegType::kText ? v->text : std::string();
}

}  // namespace

// This is the inverse of JoinStateList, where "\;" stands for a literal semicolon. For example,
// "a\;b;c" gives ["a;b","c"]. Empty text gives no items, but a trailing ';' adds an empty item:
// "a;" gives ["a",""]. A backslash anywhere else is kept as it is.
std::vector<std::string> SplitStateList(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // When the item so far ends in a backslash, that backslash becomes the semicolon. This is why
    // names ending in a backslash are refused by CheckConnectionName.
    if (c == ';' && !item.empty() && item.back() == '\\') {
      item.back() = ';';
    } else if (c == ';') {
      items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!text.empty()) items.push_back(std::move(item));
  return items;
}

// Each ';' is escaped with a backslash. An empty vector gives empty text, and so does a vector
// holding one empty name; both read back as no items.
std::string JoinStateList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ';';
    for (char c : names[i]) {
      if (c == ';') text += '\\';
      text += c;
    }
  }
  return text;
}

Status CheckConnectionName(std::string_view name) {
  if (name.empty()) return Status::InvalidArgument("a connection name cannot be empty");
  // Without this rule, joining "x\" and "y" would give "x\;y", which reads back as the single name
  // "x;y".
  if (name.back() == '\\') {
    return Status::InvalidArgument("a connection name cannot end in \"\\\": " + std::string(name));
  }
  return Status::Ok();
}

const char* ConnectionKindName(ConnectionKind kind) {
  return kind == ConnectionKind::kModem ? "modem" : "cellular";
}

class ConnectionState::Lock {
 public:
  // Opens the lock file, creating it if needed, and blocks in flock until the lock is exclusive,
  // retrying when a signal interrupts the wait. A failure is stored rather than thrown, so callers
  // must check status() before touching the lists. The lock lasts as long as this object.
  explicit Lock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      status_ = Status::FromErrno(errno, "cannot open " + path);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        status_ = Status::FromErrno(errno, "cannot lock " + path);
        return;
      }
    }
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  const Status& status() const { return status_; }

 private:
  int fd_ = -1;
  Status status_;
};

// A shorter adapters text leaves trailing names with an empty adapter. For example, names "a;;b"
// and adapters "x;y" give names [a,b] with adapters [x,""].
Result<ConnectionState::Lists> ConnectionState::ReadLists(std::string_view key) {
  Result<std::string> names = ReadText(registry_, key, kStateDescriptions);
  if (!names.ok()) return names.status();
  Result<std::string> adapters = ReadText(registry_, key, kStateAdapters);
  if (!adapters.ok()) return adapters.status();
  Lists lists;
  std::vector<std::string> all_names = SplitStateList(*names);
  std::vector<std::string> all_adapters = SplitStateList(*adapters);
  // Pairs by position; empty names carry nothing and are dropped when the lists are rewritten.
  for (size_t i = 0; i < all_names.size(); ++i) {
    if (all_names[i].empty()) continue;
    lists.names.push_back(all_names[i]);
    lists.adapters.push_back(i < all_adapters.size() ? all_adapters[i] : std::string());
  }
  return lists;
}

Status ConnectionState::WriteLists(std::string_view key, const Lists& before, const Lists& after) {
  // Unchanged lists write nothing, so watchers are not notified for a no-op. The key is created
  // only when there is something to write.
  if (before.names == after.names && before.adapters == after.adapters) return Status::Ok();
  if (Result<bool> made = registry_.CreateKey(kHklm, key); !made.ok()) return made.status();
  // The adapters first: watchers are told of "descriptions", and by the time it changes the
  // adapters that pair with it are in place.
  if (Status s = registry_.SetValue(
          kHklm, key, RegValue::Text(std::string(kStateAdapters), JoinStateList(after.adapters)));
      !s.ok()) {
    return s;
  }
  return registry_.SetValue(
      kHklm, key, RegValue::Text(std::string(kStateDescriptions), JoinStateList(after.names)));
}

bool ConnectionState::Remove(Lists& lists, std::string_view name) {
  bool found = false;
  // The loop walks backwards so an erase does not shift indexes still to be visited. It removes
  // every match that differs only in case, not just the first, and relies on names and adapters
  // having equal length, which ReadLists ensures.
  for (size_t i = lists.names.size(); i-- > 0;) {
    if (EqualsIgnoreCase(lists.names[i], name)) {
      lists.names.erase(lists.names.begin() + static_cast<ptrdiff_t>(i));
      lists.adapters.erase(lists.adapters.begin() + static_cast<ptrdiff_t>(i));
      found = true;
    }
  }
  return found;
}

Result<std::vector<ActiveConnection>> ConnectionState::List() {
  std::vector<ActiveConnection> out;
  // Cellular entries come first, then modem entries, each in its list's order.
  for (ConnectionKind kind : {ConnectionKind::kCellular, ConnectionKind::kModem}) {
    Result<Lists> lists = ReadLists(KeyOf(kind));
    if (!lists.ok()) return lists.status();
    for (size_t i = 0; i < lists->names.size(); ++i) {
      out.push_back({lists->names[i], kind, lists->adapters[i]});
    }
  }
  return out;
}

Result<std::optional<ActiveConnection>> ConnectionState::Find(std::string_view name) {
  Result<std::vector<ActiveConnection>> all = List();
  if (!all.ok()) return all.status();
  for (ActiveConnection& c : *all) {
    // The first match ignoring case is returned, so the cellular list is searched before the modem
    // list.
    if (EqualsIgnoreCase(c.name, name)) return std::optional<ActiveConnection>(std::move(c));
  }
  return std::optional<ActiveConnection>();
}

Status ConnectionState::UpLocked(std::string_view name, ConnectionKind kind,
                                 std::string_view adapter) {
  if (Status s = CheckConnectionName(name); !s.ok()) return s;
  // An empty adapter means the connection's own name is listed as its adapter.
  std::string adapter_text(adapter.empty() ? name : adapter);
  // Both kinds are rewritten in one call, so a name moving from cellular to modem leaves the
  // cellular list in the same step.
  for (ConnectionKind k : {ConnectionKind::kCellular, ConnectionKind::kModem}) {
    Result<Lists> before = ReadLists(KeyOf(k));
    if (!before.ok()) return before.status();
    Lists after = *before;
    if (k == kind) {
      // It keeps its place when it is already listed (once); else it joins at the end.
      Lists next;
      bool placed = false;
      // Extra copies of the name are dropped. For example, up "GPRS" on cellular [A, gprs, gprs]
      // gives [A, GPRS], with the new adapter in the first gprs slot.
      for (size_t i = 0; i < before->names.size(); ++i) {
        if (!EqualsIgnoreCase(before->names[i], name)) {
          next.names.push_back(before->names[i]);
          next.adapters.push_back(before->adapters[i]);
        } else if (!placed) {
          next.names.emplace_back(name);
          next.adapters.push_back(adapter_text);
          placed = true;
        }
      }
      if (!placed) {
        next.names.emplace_back(name);
        next.adapters.push_back(adapter_text);
      }
      after = std::move(next);
    } else {
      Remove(after, name);
    }
    if (Status s = WriteLists(KeyOf(k), *before, after); !s.ok()) return s;
  }
  // A connection that has come up is no longer pending.
  return CancelPendingLocked(name);
}

Status ConnectionState::Up(std::string_view name, ConnectionKind kind, std::string_view adapter) {
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  return UpLocked(name, kind, adapter);
}

Status ConnectionState::Down(std::string_view name) {
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  // Down reports NotFound only when the name is in neither list and has no pending record.
  bool found = false;
  for (ConnectionKind k : {ConnectionKind::kCellular, ConnectionKind::kModem}) {
    Result<Lists> before = ReadLists(KeyOf(k));
    if (!before.ok()) return before.status();
    Lists after = *before;
    if (!Remove(after, name)) continue;
    found = true;
    if (Status s = WriteLists(KeyOf(k), *before, after); !s.ok()) return s;
  }
  // Any failure of GetValue, not only not-found, counts as no pending record.
  if (registry_.GetValue(kHklm, kPendingConnectionsKey, name).ok()) {
    found = true;
    if (Status s = CancelPendingLocked(name); !s.ok()) return s;
  }
  if (!found) return Status::NotFound("connection " + std::string(name) + " is not up");
  return Status::Ok();
}

// The cellular list is cleared whole; modem lists are untouched. Pending records carry no kind, so
// `listing` decides from the name which ones are cellular and get cancelled. The return value is
// the names that were up before.
Result<std::vector<std::string>> ConnectionState::DownAllCellular(const Listing& listing) {
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  Result<Lists> before = ReadLists(kCellularStateKey);
  if (!before.ok()) return before.status();
  if (Status s = WriteLists(kCellularStateKey, *before, Lists()); !s.ok()) return s;
  Result<std::vector<PendingConnection>> pending = Pending();
  if (!pending.ok()) return pending.status();
  for (const PendingConnection& p : *pending) {
    if (listing(p.name).first != ConnectionKind::kCellular) continue;
    if (Status s = CancelPendingLocked(p.name); !s.ok()) return s;
  }
  return before->names;
}

Result<std::vector<PendingConnection>> ConnectionState::Pending() {
  Result<std::vector<RegValue>> values = registry_.ListValues(kHklm, kPendingConnectionsKey);
  if (!values.ok()) {
    // A missing pending key means nothing is pending.
    if (values.code() == ErrorCode::kNotFound) return std::vector<PendingConnection>();
    return values.status();
  }
  std::vector<PendingConnection> out;
  for (const RegValue& v : *values) {
    // A record of another type is not one of ours: it comes due at once.
    out.push_back({v.name, v.type == RegType::kDword ? v.dword : 0});
  }
  return out;
}

// Writing a record under an existing name overwrites it, so adding again moves its due tick.
Status ConnectionState::AddPending(std::string_view name, uint32_t due_tick) {
  if (Status s = CheckConnectionName(name); !s.ok()) return s;
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  if (Result<bool> made = registry_.CreateKey(kHklm, kPendingConnectionsKey); !made.ok()) {
    return made.status();
  }
  return registry_.SetValue(kHklm, kPendingConnectionsKey,
                            RegValue::Dword(std::string(name), due_tick));
}

Status ConnectionState::CancelPendingLocked(std::string_view name) {
  Status s = registry_.DeleteValue(kHklm, kPendingConnectionsKey, name);
  // A record that is already gone counts as success, so cancelling twice is harmless.
  return s.code() == ErrorCode::kNotFound ? Status::Ok() : s;
}

Status ConnectionState::CancelPending(std::string_view name) {
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  return CancelPendingLocked(name);
}

Result<std::vector<std::string>> ConnectionState::CompletePending(
    uint32_t now, const std::optional<std::string>& force, const Listing& listing) {
  Lock lock(lock_path_);
  if (!lock.status().ok()) return lock.status();
  Result<std::vector<PendingConnection>> pending = Pending();
  if (!pending.ok()) return pending.status();
  std::vector<std::string> done;
  for (const PendingConnection& p : *pending) {
    // A forced name is completed whatever its tick; other names only once TickReached accepts the
    // current tick against their due tick.
    bool forced = force.has_value() && EqualsIgnoreCase(p.name, *force);
    if (!forced && !TickReached(now, p.due_tick)) continue;
    auto [kind, adapter] = listing(p.name);
    // UpLocked also removes the pending record, and it uses the kind and adapter that `listing`
    // gives for the name.
    Status s = UpLocked(p.name, kind, adapter);
    if (s.code() == ErrorCode::kInvalidArgument) {
      // A record no list can carry (written by hand): dropped rather than retried forever.
      if (Status dropped = CancelPendingLocked(p.name); !dropped.ok()) return dropped;
      continue;
    }
    if (!s.ok()) return s;
    done.push_back(p.name);
  }
  return done;
}

}  // namespace platform::linux_backend
