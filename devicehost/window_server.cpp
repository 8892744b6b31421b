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
  mkdir(device_root.c_str(), 0755);
  mkdir(run.c_str(), 0755);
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
      listen(listen_fd_, 64) != 0) {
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
  loop_.UnwatchFd(fd);
  close(fd);
  clients_.erase(it);
}

void WindowServer::Reply(Client& client, wire::Header reply, const std::string& payload,
                         int pass_fd) {
  reply.kind = Kind::kReply;
  // The client waits for this answer and reads while it waits, so a queue full of input
  // events drains at once; a client that is gone is dropped by the next read.
  for (int tries = 0; tries < 20; ++tries) {
    platform::Status s = wire::SendFrame(client.fd, reply, payload, pass_fd);
    if (s.code() != platform::ErrorCode::kUnavailable) return;
    pollfd p{client.fd, POLLOUT, 0};
    poll(&p, 1, 100);
  }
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
  // A client that does not read its socket loses input rather than stalling the device.
  (void)wire::SendFrame(w->client->fd, h, {});
}

WindowServer::Window* WindowServer::Find(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace devicehost
