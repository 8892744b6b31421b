// Messages between threads and processes: sent (waiting for the answer while serving our own
// windows), sent without waiting, and posted; the direct peer connections that carry them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/linux/linux_window_internal.h"
#include "platform/linux/linux_window_system.h"

namespace platform::linux_backend {

using wire::Kind;

namespace {

// Messages whose lParam points into the sender's memory; they cannot cross a process boundary
// (WM_COPYDATA, the one that can, is carried by value).
bool CarriesPointer(uint32_t msg) {
  return msg == WM_CREATE || msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_NOTIFY;
}

// A message another process sent or posted: only one that carries its data by value. Any
// pointer in its lParam would point into the sender's memory, or anywhere a hostile sender
// likes; WM_COPYDATA is taken only with its bytes, and bytes only with WM_COPYDATA.
bool TakenFromPeer(const wire::Header& h) {
  const bool bytes = (h.flags & wire::kHasCopyData) != 0;
  if (h.msg == WM_COPYDATA) return bytes && h.kind != Kind::kPost;
  return !bytes && !CarriesPointer(h.msg);
}

}  // namespace

LResult LinuxWindowSystem::Dispatch(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return 0;
  // Held while the procedure runs: the window may be destroyed from inside it.
  std::shared_ptr<LocalWindow> window = it->second;
  if (!window->proc) return DefWindowProc(hwnd, msg, wparam, lparam);
  return window->proc(hwnd, msg, wparam, lparam);
}

LResult LinuxWindowSystem::DispatchFrame(const wire::Header& h, const std::string& payload) {
  if (!TakenFromPeer(h)) return 0;
  if (h.flags & wire::kHasCopyData) {
    CopyDataStruct data{h.extra, static_cast<uint32_t>(payload.size()), payload.data()};
    return Dispatch(h.hwnd, h.msg, h.wparam, reinterpret_cast<LParam>(&data));
  }
  return Dispatch(h.hwnd, h.msg, h.wparam, h.lparam);
}

bool LinuxWindowSystem::DispatchQueued() {
  // Only what is queued now; messages posted by these handlers wait for the next round.
  size_t count = posted_.size();
  if (count == 0) return false;
  for (size_t i = 0; i < count && !posted_.empty() && !loop_.quitting(); ++i) {
    Posted m = posted_.front();
    posted_.pop_front();
    Dispatch(m.hwnd, m.msg, m.wparam, m.lparam);
  }
  return true;
}

LResult LinuxWindowSystem::SendMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (hwnd == HWND_BROADCAST) {
    for (Hwnd top : TopLevelWindows()) SendMessage(top, msg, wparam, lparam);
    return 0;
  }
  if (Local(hwnd)) return Dispatch(hwnd, msg, wparam, lparam);
  LResult result = 0;
  Remote(hwnd, Kind::kSend, msg, wparam, lparam, &result);
  return result;
}

bool LinuxWindowSystem::SendNotifyMessage(Hwnd hwnd, uint32_t msg, WParam wparam,
                                          LParam lparam) {
  if (hwnd == HWND_BROADCAST) {
    for (Hwnd top : TopLevelWindows()) SendNotifyMessage(top, msg, wparam, lparam);
    return true;
  }
  if (Local(hwnd)) {
    Dispatch(hwnd, msg, wparam, lparam);
    return true;
  }
  return Remote(hwnd, Kind::kSendNoReply, msg, wparam, lparam, nullptr);
}

bool LinuxWindowSystem::PostMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_COPYDATA) return false;  // its bytes would be gone before delivery
  if (std::this_thread::get_id() != owner_) {
    loop_.PostTask([this, hwnd, msg, wparam, lparam] { PostMessage(hwnd, msg, wparam, lparam); });
    return true;
  }
  if (hwnd == HWND_BROADCAST) {
    for (Hwnd top : TopLevelWindows()) PostMessage(top, msg, wparam, lparam);
    return true;
  }
  if (Local(hwnd)) {
    posted_.push_back({hwnd, msg, wparam, lparam});
    return true;
  }
  return Remote(hwnd, Kind::kPost, msg, wparam, lparam, nullptr);
}

bool LinuxWindowSystem::Remote(Hwnd hwnd, Kind kind, uint32_t msg, WParam wparam, LParam lparam,
                               LResult* result) {
  if (CarriesPointer(msg)) return false;
  Peer* peer = PeerFor(hwnd);
  if (peer == nullptr) return false;  // no such window, or its process is gone: lost
  wire::Header h;
  h.kind = kind;
  h.hwnd = hwnd;
  h.msg = msg;
  h.wparam = wparam;
  h.lparam = lparam;
  std::string_view payload;
  if (msg == WM_COPYDATA && lparam != 0) {
    const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
    h.flags |= wire::kHasCopyData;
    h.extra = data->dwData;
    h.lparam = 0;
    if (data->cbData > wire::kMaxFrame - sizeof(wire::Header)) return false;  // too big to carry
    if (data->cbData > 0 && data->lpData != nullptr) {
      payload = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
    }
  }
  if (kind != Kind::kSend) return SendToPeer(*peer, h, payload);
  uint32_t seq = ++peer_seq_;
  h.seq = seq;
  if (!SendToPeer(*peer, h, payload)) return false;
  WaitWhileServing(peer, false, [&] { return peer->dead || peer->replies.count(seq) > 0; });
  auto it = peer->replies.find(seq);
  if (it == peer->replies.end()) return false;  // the receiver died while we waited
  *result = it->second;
  peer->replies.erase(it);
  return true;
}

LinuxWindowSystem::Peer* LinuxWindowSystem::PeerFor(Hwnd hwnd) {
  auto known = endpoints_.find(hwnd);
  if (known == endpoints_.end()) {
    auto rec = Query(hwnd);
    if (!rec || rec->endpoint.empty()) return nullptr;
    // Handles are never reused, so the owner of a handle never changes.
    known = endpoints_.emplace(hwnd, rec->endpoint).first;
  }
  auto it = peers_.find(known->second);
  if (it != peers_.end() && !it->second->dead) return it->second.get();
  if (it != peers_.end()) {
    close(it->second->fd);
    peers_.erase(it);
  }
  sockaddr_un addr;
  unsigned len;
  if (!wire::MakeAddress(known->second, &addr, &len)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);  // the owner is gone
    return nullptr;
  }
  fcntl(fd, F_SETFL, O_NONBLOCK);
  // Room for a burst of reports, so a streaming sender rarely waits for the receiver.
  int buffer = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
  auto peer = std::make_unique<Peer>();
  peer->fd = fd;
  Peer* raw = peer.get();
  peers_[known->second] = std::move(peer);
  return raw;
}

bool LinuxWindowSystem::SendToPeer(Peer& peer, wire::Header h, std::string_view payload) {
  for (;;) {
    if (peer.dead) return false;
    Status s = wire::SendFrame(peer.fd, h, payload);
    if (s.ok()) return true;
    if (s.code() != ErrorCode::kUnavailable) {
      peer.dead = true;
      return false;
    }
    // The receiver is behind: wait for room, serving our own windows meanwhile so that two
    // processes sending to each other cannot block each other.
    bool writable = false;
    WaitWhileServing(&peer, true, [&] {
      pollfd p{peer.fd, POLLOUT, 0};
      writable = poll(&p, 1, 0) > 0;
      return writable || peer.dead;
    });
  }
}

void LinuxWindowSystem::ReadPeer(Peer& peer) {
  Status s = peer.reader.Fill(peer.fd);
  wire::Header h;
  std::string payload;
  while (peer.reader.Next(&h, &payload)) {
    if (h.kind == Kind::kReply) peer.replies[h.seq] = h.lparam;
  }
  if (!s.ok() || peer.reader.corrupt()) peer.dead = true;
}

void LinuxWindowSystem::AcceptIncoming() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto in = std::make_shared<Incoming>();
    in->fd = fd;
    incoming_[fd] = in;
    loop_.WatchFd(fd, [this, in] { ReadIncoming(in); });
  }
}

void LinuxWindowSystem::DropIncoming(int fd) {
  auto it = incoming_.find(fd);
  if (it == incoming_.end()) return;
  it->second->closed = true;
  loop_.UnwatchFd(fd);
  close(fd);
  incoming_.erase(it);
}

void LinuxWindowSystem::ReadIncoming(const std::shared_ptr<Incoming>& in) {
  if (in->closed) return;
  Status s = in->reader.Fill(in->fd);
  wire::Header h;
  std::string payload;
  // Each frame is taken off the buffer before it is handled: a handler that sends and waits
  // reads this connection again from inside.
  while (!in->closed && in->reader.Next(&h, &payload)) {
    switch (h.kind) {
      case Kind::kSend:
      case Kind::kUpdate: {
        LResult result = 0;
        if (h.kind == Kind::kSend) {
          result = DispatchFrame(h, payload);
        } else {
          UpdateWindow(h.hwnd);
        }
        wire::Header reply;
        reply.kind = Kind::kReply;
        reply.seq = h.seq;
        reply.lparam = result;
        if (!in->closed) {
          Status sent = wire::SendFrame(in->fd, reply, {});
          if (sent.code() == ErrorCode::kUnavailable) {
            // Full only when the sender stopped reading; it waits for exactly this answer.
            pollfd p{in->fd, POLLOUT, 0};
            sent = poll(&p, 1, -1) > 0 ? wire::SendFrame(in->fd, reply, {}) : sent;
          }
          if (!sent.ok()) DropIncoming(in->fd);
        }
        break;
      }
      case Kind::kSendNoReply:
        DispatchFrame(h, payload);
        break;
      case Kind::kPost:
        if (TakenFromPeer(h)) posted_.push_back({h.hwnd, h.msg, h.wparam, h.lparam});
        break;
      case Kind::kInvalidate: {
        Rect r{wire::Lo(h.wparam), wire::Hi(h.wparam), wire::Lo(static_cast<uint64_t>(h.lparam)),
               wire::Hi(static_cast<uint64_t>(h.lparam))};
        InvalidateRect(h.hwnd, r.empty() ? nullptr : &r, h.msg != 0);
        break;
      }
      default:
        break;
    }
  }
  if (!in->closed && (!s.ok() || in->reader.corrupt())) DropIncoming(in->fd);
}

void LinuxWindowSystem::WaitWhileServing(Peer* peer, bool for_write,
                                         const std::function<bool()>& done) {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Incoming>> ins;
  while (!done()) {
    fds.clear();
    ins.clear();
    if (peer) fds.push_back({peer->fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0});
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    for (auto& [fd, in] : incoming_) {
      fds.push_back({fd, POLLIN, 0});
      ins.push_back(in);
    }
    int n = poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno != EINTR) return;
    size_t i = 0;
    if (peer) {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!for_write) {
          ReadPeer(*peer);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
          peer->dead = true;
        }
      }
      ++i;
    }
    if (listen_fd_ >= 0) {
      if (fds[i].revents & POLLIN) AcceptIncoming();
      ++i;
    }
    for (size_t k = 0; k < ins.size(); ++k, ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadIncoming(ins[k]);
    }
  }
}

}  // namespace platform::linux_backend
