#include "devicehost/window_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicehost/window_server_internal.h"
#include "platform/linux/device/owner_only.h"

namespace devicehost {

namespace wire = platform::linux_backend::wire;
using wire::Kind;

namespace {

// Handles are handed out from blocks reserved in run/windows.handles (the first handle no server
// has reserved yet), so a server started after one that died never gives out a handle the old
// one gave: programs that outlived it still hold such handles (their own windows, cached ones of
// others) and must not find them meaning another window.
constexpr Hwnd kFirstHandle = 0x00010000;
constexpr Hwnd kHandleBlock = 0x00040000;  // 65536 windows
// Clients number the windows they make while no server runs from 0x7F000000.
constexpr Hwnd kHandleLimit = 0x7F000000;
// Answers queued for one client whose socket is full; beyond them the client is dropped.
constexpr size_t kMaxBacklog = 64;
constexpr size_t kMaxBacklogBytes = 4u << 20;

}  // namespace

WindowServer::WindowServer(platform::linux_backend::LinuxEventLoop& loop, ScreenConfig screen)
    : loop_(loop), config_(screen) {
  CreateScreen();
}

WindowServer::~WindowServer() {
  for (auto& [fd, client] : clients_) {
    loop_.UnwatchFd(fd);
    close(fd);
  }
  windows_.clear();
  if (listen_fd_ >= 0) {
    loop_.UnwatchFd(listen_fd_);
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (screen_) munmap(screen_, screen_size_);
  if (screen_fd_ >= 0) close(screen_fd_);
}

platform::Status WindowServer::Listen(const std::string& device_root) {
  std::string run = device_root + "/run";
  // The device is its owner's alone: run/ (and a root made here) admit no one else.
  mkdir(device_root.c_str(), 0700);
  if (auto made = platform::linux_backend::MakeOwnerOnlyFolder(run); !made.ok()) return made;
  socket_path_ = wire::ServerSocketPath(device_root);
  sockaddr_un addr;
  unsigned len;
  if (!wire::MakeAddress(socket_path_, &addr, &len)) {
    return platform::Status::InvalidArgument("device root path too long for a socket: " + run);
  }
  // A socket file left by a server that died is replaced; a live server is not.
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    close(probe);
    if (live) return platform::Status::Unavailable("a window server already runs on " + run);
  }
  unlink(socket_path_.c_str());
  listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return platform::Status::FromErrno(errno, "socket");
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      chmod(socket_path_.c_str(), 0600) != 0 || listen(listen_fd_, 64) != 0) {
    auto status = platform::Status::FromErrno(errno, "listen on " + socket_path_);
    close(listen_fd_);
    listen_fd_ = -1;
    return status;
  }
  loop_.WatchFd(listen_fd_, [this] { Accept(); });
  handles_path_ = run + "/windows.handles";
  ReserveHandles();
  return platform::Status::Ok();
}

void WindowServer::ReserveHandles() {
  Hwnd first = 0;
  if (FILE* in = handles_path_.empty() ? nullptr : std::fopen(handles_path_.c_str(), "r")) {
    if (std::fscanf(in, "%x", &first) != 1) first = 0;
    std::fclose(in);
  }
  if (first < next_hwnd_) first = next_hwnd_;  // the file was lost or rolled back
  if (first < kFirstHandle || first > kHandleLimit - kHandleBlock) first = kFirstHandle;
  next_hwnd_ = first;
  reserved_end_ = first + kHandleBlock;
  if (handles_path_.empty()) return;  // not listening: a server of its own (tests)
  // Written whole to a new file and renamed, so a crash leaves the old record or the new one.
  std::string tmp = handles_path_ + ".new";
  if (FILE* out = std::fopen(tmp.c_str(), "w")) {
    bool ok = std::fprintf(out, "%x\n", reserved_end_) > 0;
    ok = std::fclose(out) == 0 && ok;
    if (ok) std::rename(tmp.c_str(), handles_path_.c_str());
  }
}

void WindowServer::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!gate_.Admit(fd)) {
      close(fd);  // another user: not a request of it is read
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    clients_[fd] = std::move(client);
    loop_.WatchFd(fd, [this, fd] { ReadClient(fd); });
  }
}

void WindowServer::ReadClient(int fd) {
  for (int i = 0; i < 64; ++i) {  // bounded, so one busy client cannot starve the others
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    if (it->second->dropping) {
      DropClient(fd);
      return;
    }
    wire::Header h;
    std::string payload;
    int passed = -1;
    platform::Status s = wire::ReceivePacket(fd, &h, &payload, &passed);
    if (!s.ok()) {
      if (s.code() == platform::ErrorCode::kUnavailable) return;
      DropClient(fd);
      return;
    }
    Handle(*it->second, h, payload, passed);
  }
}

void WindowServer::DropClient(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  std::vector<Hwnd> owned;
  for (auto& [hwnd, w] : windows_) {
    if (w->client == it->second.get()) owned.push_back(hwnd);
  }
  for (Hwnd hwnd : owned) DestroyWindow(hwnd);
  if (windows_changed_) windows_changed_();
  loop_.UnwatchFd(fd);
  close(fd);
  clients_.erase(it);
}

void WindowServer::Reply(Client& client, wire::Header reply, const std::string& payload,
                         int pass_fd) {
  reply.kind = Kind::kReply;
  if (client.dropping) return;
  // Never waits: a client whose socket is full (it does not read, or reads slowly) gets its
  // answers from a queue of its own as it reads. A client waits for each answer before it asks
  // again, so a queue that keeps growing belongs to one that sends and never reads; it is
  // dropped with its windows, and every other client goes on.
  if (client.backlog.empty()) {
    platform::Status s = wire::SendFrame(client.fd, reply, payload, pass_fd);
    if (s.ok()) return;
    if (s.code() != platform::ErrorCode::kUnavailable) {
      DropLater(client);  // gone; its read sees the end too
      return;
    }
  }
  Client::Queued queued{reply, payload, pass_fd >= 0 ? fcntl(pass_fd, F_DUPFD_CLOEXEC, 0) : -1};
  client.backlog_bytes += payload.size() + sizeof(wire::Header);
  client.backlog.push_back(std::move(queued));
  if (client.backlog.size() > kMaxBacklog || client.backlog_bytes > kMaxBacklogBytes) {
    std::fprintf(stderr,
                 "devicehost: dropped client %u (process %u): it sends requests and does not "
                 "read their answers\n",
                 static_cast<unsigned>(client.fd), client.pid);
    DropLater(client);
    return;
  }
  if (client.backlog.size() == 1) {
    int fd = client.fd;
    loop_.WatchWritable(fd, [this, fd] { FlushBacklog(fd); });
  }
}

void WindowServer::FlushBacklog(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  while (!client.dropping && !client.backlog.empty()) {
    Client::Queued& q = client.backlog.front();
    platform::Status s = wire::SendFrame(fd, q.header, q.payload, q.fd);
    if (s.code() == platform::ErrorCode::kUnavailable) return;
    if (!s.ok()) {
      DropLater(client);
      break;
    }
    client.backlog_bytes -= q.payload.size() + sizeof(wire::Header);
    if (q.fd >= 0) close(q.fd);
    client.backlog.pop_front();
  }
  loop_.UnwatchWritable(fd);
}

void WindowServer::DropLater(Client& client) {
  if (client.dropping) return;
  // Not at once: the caller may be in the middle of this client's request, or of another's
  // that touches this client's windows.
  client.dropping = true;
  Client* target = &client;
  loop_.PostTask([this, target, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;  // the server is gone already
    for (auto& [fd, c] : clients_) {
      if (c.get() == target && c->dropping) {
        DropClient(fd);
        return;
      }
    }
  });
}

void WindowServer::PostEvent(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  wire::Header h;
  h.kind = Kind::kEvent;
  h.hwnd = hwnd;
  h.msg = msg;
  h.wparam = wparam;
  h.lparam = lparam;
  // A client that does not read its socket loses input rather than stalling the device; input
  // never waits behind queued answers either (only answers are queued).
  if (w->client->dropping || !w->client->backlog.empty()) return;
  (void)wire::SendFrame(w->client->fd, h, {});
}

WindowServer::Window* WindowServer::Find(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace devicehost
