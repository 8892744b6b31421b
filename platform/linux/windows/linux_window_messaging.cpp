// Messages between threads and processes: sent (waiting for the answer while serving our own
// windows), sent without waiting, and posted; the direct peer connections that carry them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/windows/linux_window_internal.h"
#include "platform/linux/windows/linux_window_system.h"

namespace platform::linux_backend {

using wire::Kind;

namespace {

// A receiver that takes none of our bytes for this long while some wait for it is given up: its
// thread does not read. One busy with our message (it read it) is waited for.
constexpr std::chrono::milliseconds kPeerStall{5000};
// How often a waiting sender looks whether its receiver still reads.
constexpr std::chrono::milliseconds kPeerLook{250};
// Answers queued for a sender that does not read them, beyond what its socket holds.
constexpr size_t kMaxQueuedAnswers = 256;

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
  // A handler that runs a loop of its own (a message box) holds its answer back: what rides
  // with it goes now.
  SendRiders();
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

bool LinuxWindowSystem::SendNotifyMessage(Hwnd hwnd, uint32_t msg, WParam wparam, LParam lparam) {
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
  if (kind == Kind::kSendNoReply && RideWithAnswer(hwnd, h, payload)) return true;
  Peer* peer = PeerFor(hwnd);
  if (peer == nullptr) return false;  // no such window, or its process is gone: lost
  if (kind != Kind::kSend) return SendToPeer(*peer, h, payload);
  uint32_t seq = ++peer_seq_;
  h.seq = seq;
  if (!SendToPeer(*peer, h, payload)) return false;
  return AwaitReply(*peer, seq, result);
}

bool LinuxWindowSystem::RideWithAnswer(Hwnd hwnd, const wire::Header& h, std::string_view payload) {
  if (!answering_ || answering_->closed || answering_->endpoint.empty()) return false;
  auto known = endpoints_.find(hwnd);
  if (known == endpoints_.end()) {
    auto rec = Query(hwnd);
    if (!rec || rec->endpoint.empty()) return false;
    known = endpoints_.emplace(hwnd, rec->endpoint).first;
  }
  if (known->second != answering_->endpoint) return false;
  // Frames on our own connection to that thread that it has not read yet come first.
  auto own = peers_.find(known->second);
  if (own != peers_.end() && !own->second->dead &&
      (!own->second->pending.empty() || wire::UnreadBytes(own->second->fd) > 0)) {
    return false;
  }
  wire::Header frame = h;
  frame.size = static_cast<uint32_t>(wire::FrameSize(payload));
  answering_->riders.append(reinterpret_cast<const char*>(&frame), sizeof(frame));
  answering_->riders.append(payload);
  return true;
}

void LinuxWindowSystem::SendRiders() {
  if (!answering_ || answering_->riders.empty()) return;
  std::string riders = std::move(answering_->riders);
  answering_->riders.clear();
  WriteIncoming(answering_, riders);
}

bool LinuxWindowSystem::AwaitReply(Peer& peer, uint32_t seq, LResult* result) {
  WaitWhileServing(&peer, [&] { return peer.dead || peer.replies.count(seq) > 0; });
  auto it = peer.replies.find(seq);
  if (it == peer.replies.end()) return false;  // the receiver died or was given up
  *result = it->second;
  peer.replies.erase(it);
  return true;
}

void LinuxWindowSystem::OpenEndpoint() {
  // An abstract socket, so nothing is left behind when we die. Its name cannot be guessed, so
  // no one can take it first; only our own user's connections are admitted (AcceptIncoming).
  for (int attempt = 0; attempt < 8; ++attempt) {
    uint64_t nonce = 0;
    if (getrandom(&nonce, sizeof(nonce), 0) != sizeof(nonce)) {
      nonce =
          std::chrono::steady_clock::now().time_since_epoch().count() ^ (uint64_t(attempt) << 56);
    }
    char name[64];
    std::snprintf(name, sizeof(name), "@tallyband-ep-%d-%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(nonce));
    sockaddr_un addr;
    unsigned len;
    if (!wire::MakeAddress(name, &addr, &len)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 128) == 0) {
      endpoint_ = name;
      listen_fd_ = fd;
      loop_.WatchFd(listen_fd_, [this] { AcceptIncoming(); });
      return;
    }
    close(fd);  // the name is taken: draw another
  }
}

LinuxWindowSystem::Peer* LinuxWindowSystem::PeerFor(Hwnd hwnd) {
  // Whatever was sent before reaches its receiver first, also before a new connection of ours
  // (whose first frames it may read at once, when it accepts it).
  SendRiders();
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
    // A send further up the stack may still hold the dead record (it sees `dead` and stops);
    // the record is kept until no wait runs.
    close(it->second->fd);
    it->second->fd = -1;
    retired_.push_back(std::move(it->second));
    peers_.erase(it);
  }
  if (waits_ == 0) retired_.clear();
  sockaddr_un addr;
  unsigned len;
  if (!wire::MakeAddress(known->second, &addr, &len)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);  // the owner is gone
    return nullptr;
  }
  // An endpoint's name is public: one that another user took is not our peer.
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, O_NONBLOCK);
  // Room for a burst of reports, so a streaming sender rarely waits for the receiver.
  int buffer = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
  auto peer = std::make_unique<Peer>();
  peer->endpoint = known->second;
  peer->fd = fd;
  peer->moved = std::chrono::steady_clock::now();
  Peer* raw = peer.get();
  peers_[known->second] = std::move(peer);
  // The receiver learns where we take messages, so that it can send ours with its answers.
  if (!endpoint_.empty()) {
    wire::Header greeting;
    greeting.kind = Kind::kHello;
    if (!SendToPeer(*raw, greeting, endpoint_)) return nullptr;
  }
  return raw;
}

bool LinuxWindowSystem::SendToPeer(Peer& peer, wire::Header h, std::string_view payload) {
  if (peer.dead) return false;
  // Whatever was sent before this frame reaches its receiver first.
  SendRiders();
  size_t size = wire::FrameSize(payload);
  if (peer.pending.empty()) {
    // The usual case: the socket takes the whole frame at once.
    size_t sent = 0;
    Status s = wire::SendFramePart(peer.fd, h, payload, &sent);
    if (!s.ok()) {
      peer.dead = true;
      return false;
    }
    peer.queued += size;
    peer.written += sent;
    if (sent == size) return true;
    // The rest waits in order; a send nested in the wait below queues behind it.
    h.size = static_cast<uint32_t>(size);
    std::string frame(reinterpret_cast<const char*>(&h), sizeof(h));
    frame.append(payload);
    peer.pending.assign(frame, sent);
  } else {
    h.size = static_cast<uint32_t>(size);
    peer.pending.append(reinterpret_cast<const char*>(&h), sizeof(h));
    peer.pending.append(payload);
    peer.queued += size;
  }
  // The receiver is behind: wait for it to take our frame, serving our own windows meanwhile so
  // that two processes sending to each other cannot block each other.
  uint64_t end = peer.queued;
  WaitWhileServing(&peer, [&] { return peer.dead || peer.written >= end; });
  return !peer.dead;
}

void LinuxWindowSystem::FlushPeer(Peer& peer) {
  while (!peer.dead && !peer.pending.empty()) {
    ssize_t n =
        send(peer.fd, peer.pending.data(), peer.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      peer.dead = true;
      return;
    }
    peer.written += static_cast<uint64_t>(n);
    peer.pending.erase(0, static_cast<size_t>(n));
  }
}

void LinuxWindowSystem::LookAtPeer(Peer& peer) {
  auto now = std::chrono::steady_clock::now();
  if (peer.dead || now < peer.next_look) return;
  peer.next_look = now + kPeerLook;
  size_t unread = wire::UnreadBytes(peer.fd);
  bool waiting = !peer.pending.empty() || unread > 0;
  if (!waiting || peer.written != peer.seen_written || unread != peer.seen_unread) {
    peer.seen_written = peer.written;
    peer.seen_unread = unread;
    peer.moved = now;
    return;
  }
  // Our bytes wait and the receiver took none of them for kPeerStall: its thread does not read
  // (hung, stopped, or never meant to). Holding on would hold this thread.
  if (now - peer.moved >= kPeerStall) {
    GiveUpPeer(peer, "it took nothing of what was sent for " +
                         std::to_string(kPeerStall.count() / 1000) + " s");
  }
}

void LinuxWindowSystem::GiveUpPeer(Peer& peer, const std::string& why) {
  std::fprintf(stderr, "window system: gave up the connection to %s: %s; its messages are lost\n",
               peer.endpoint.c_str(), why.c_str());
  peer.dead = true;
  // The frames still queued go with it; the receiver sees the stream end (a frame cut short is
  // dropped whole there).
  peer.pending.clear();
  shutdown(peer.fd, SHUT_RDWR);
}

void LinuxWindowSystem::ReadPeer(Peer& peer) {
  Status s = peer.reader.Fill(peer.fd);
  wire::Header h;
  std::string payload;
  while (peer.reader.Next(&h, &payload)) {
    if (h.kind == Kind::kReply) {
      peer.replies[h.seq] = h.lparam;
    } else if (h.kind == Kind::kSendNoReply) {
      // Sent to our windows while the receiver handled our request; before its answer.
      DispatchFrame(h, payload);
    }
  }
  if (!s.ok() || peer.reader.corrupt()) peer.dead = true;
}

void LinuxWindowSystem::AcceptIncoming() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!endpoint_gate_.Admit(fd)) {
      close(fd);  // another user: not a byte of it is read
      continue;
    }
    auto in = std::make_shared<Incoming>();
    in->fd = fd;
    incoming_[fd] = in;
    loop_.WatchFd(fd, [this, in] { ReadIncoming(in); });
    // What the sender wrote before it answered our request is read now, before the wait that
    // accepted it sees the answer and returns: a message sent to us without waiting while our
    // request was handled reaches our window before that request returns, as on a connection
    // we knew already.
    ReadIncoming(in);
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

void LinuxWindowSystem::Answer(const std::shared_ptr<Incoming>& in, const wire::Header& reply) {
  if (in->closed) return;
  wire::Header whole = reply;
  whole.size = sizeof(wire::Header);
  std::string bytes = std::move(in->riders);
  in->riders.clear();
  bytes.append(reinterpret_cast<const char*>(&whole), sizeof(whole));
  WriteIncoming(in, bytes);
}

void LinuxWindowSystem::WriteIncoming(const std::shared_ptr<Incoming>& in, std::string_view bytes) {
  if (in->closed) return;
  if (in->answers.empty()) {
    while (!bytes.empty()) {
      ssize_t n = send(in->fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        DropIncoming(in->fd);
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (bytes.empty()) return;
  }
  in->answers.append(bytes);
  // A sender waits for each answer before it sends its next request, so a connection whose
  // socket is full of answers belongs to a sender that does not read them.
  if (in->answers.size() > kMaxQueuedAnswers * sizeof(wire::Header)) {
    std::fprintf(stderr,
                 "window system: dropped a connection that sends requests and does not read "
                 "their answers\n");
    DropIncoming(in->fd);
    return;
  }
  loop_.WatchWritable(in->fd, [this, in] { FlushAnswers(in); });
}

void LinuxWindowSystem::FlushAnswers(const std::shared_ptr<Incoming>& in) {
  while (!in->closed && !in->answers.empty()) {
    ssize_t n = send(in->fd, in->answers.data(), in->answers.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      DropIncoming(in->fd);
      return;
    }
    in->answers.erase(0, static_cast<size_t>(n));
  }
  if (!in->closed) loop_.UnwatchWritable(in->fd);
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
      case Kind::kHello:
        in->endpoint = payload;
        break;
      case Kind::kSend:
      case Kind::kUpdate: {
        LResult result = 0;
        if (h.kind == Kind::kSend) {
          std::shared_ptr<Incoming> outer = std::exchange(answering_, in);
          result = DispatchFrame(h, payload);
          // A nested request's riders went with its own answer; ours stay with ours.
          answering_ = std::move(outer);
        } else {
          UpdateWindow(h.hwnd);
        }
        wire::Header reply;
        reply.kind = Kind::kReply;
        reply.seq = h.seq;
        reply.lparam = result;
        Answer(in, reply);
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

void LinuxWindowSystem::WaitWhileServing(Peer* peer, const std::function<bool()>& done) {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Incoming>> ins;
  struct Depth {
    int& n;
    explicit Depth(int& count) : n(count) { ++n; }
    ~Depth() { --n; }
  } depth(waits_);
  // Blocking with an answer unsent: what rides with it must not wait for it.
  SendRiders();
  if (peer) peer->next_look = std::chrono::steady_clock::now() + kPeerLook;
  for (;;) {
    if (peer) FlushPeer(*peer);
    if (done()) return;
    fds.clear();
    ins.clear();
    if (peer) {
      short events = POLLIN;
      if (!peer->pending.empty()) events |= POLLOUT;
      fds.push_back({peer->fd, events, 0});
    }
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    for (auto& [fd, in] : incoming_) {
      fds.push_back({fd, static_cast<short>(in->answers.empty() ? POLLIN : POLLIN | POLLOUT), 0});
      ins.push_back(in);
    }
    int timeout = -1;
    if (peer) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          peer->next_look - std::chrono::steady_clock::now());
      timeout = std::max(0, static_cast<int>(left.count()) + 1);
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) return;
    size_t i = 0;
    if (peer) {
      if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadPeer(*peer);
      if (n > 0 && (fds[0].revents & POLLOUT)) FlushPeer(*peer);
      LookAtPeer(*peer);
      ++i;
    }
    if (n <= 0) continue;
    if (listen_fd_ >= 0) {
      if (fds[i].revents & POLLIN) AcceptIncoming();
      ++i;
    }
    for (size_t k = 0; k < ins.size(); ++k, ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadIncoming(ins[k]);
      if (fds[i].revents & POLLOUT) FlushAnswers(ins[k]);
    }
  }
}

}  // namespace platform::linux_backend
