// A small HTTP server on 127.0.0.1 for the catalogue update's tests: it answers every request
// with the bytes the test gave it, or behaves as a broken server would (closes early, never
// answers). One thread, started by the constructor and stopped by the destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace options_test {

class LoopbackHttpServer {
 public:
  enum class Mode {
    kAnswer,       // send `reply` and close
    kNeverAnswer,  // read the request, then keep the connection open and silent
  };

  LoopbackHttpServer(Mode mode, std::string reply) : mode_(mode), reply_(std::move(reply)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    if (write(stop_pipe_[1], "x", 1) < 0) {
    }
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
  }

  // "127.0.0.1:PORT", as the catalogue server setting names it.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // The request lines received ("GET /path HTTP/1.1"), in order.
  std::vector<std::string> request_lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_lines_;
  }

  // A port on which nothing listens: a server that is down.
  static std::string DownServer() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);  // bound, never listened: connections are refused
    return "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }

 private:
  bool WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    return poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
  }

  void Serve() {
    std::vector<int> held;
    while (WaitReadable(listen_fd_)) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(fd)) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        request_lines_.push_back(request.substr(0, request.find("\r\n")));
      }
      if (mode_ == Mode::kNeverAnswer) {
        held.push_back(fd);
        continue;
      }
      size_t sent = 0;
      while (sent < reply_.size()) {
        const ssize_t n = send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
    for (const int fd : held) close(fd);
  }

  Mode mode_;
  std::string reply_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> request_lines_;
  std::thread thread_;
};

// A reply without a length: the body ends when the server closes.
inline std::string ClosingReply(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace options_test
