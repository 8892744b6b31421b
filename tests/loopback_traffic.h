// Real traffic for tests that count it: maps the loopback interface to a connection name in a
// device's profile, moves a known number of bytes over a TCP connection on it and says how many
// arrived.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace test_traffic {

// Adds {"lo": connection} as the interfaces of the profile that devicehost wrote to
// DEVICE/device.json; false when there is no profile to add it to.
inline bool MapLoopback(const std::string& device_root, const std::string& connection) {
  std::string file = device_root + "/device.json";
  std::ifstream in(file);
  std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t brace = profile.rfind('}');
  if (brace == std::string::npos) return false;
  profile.insert(brace, R"(, "interfaces": {"lo": ")" + connection + R"("})");
  std::ofstream out(file, std::ios::trunc);
  out << profile;
  return static_cast<bool>(out.flush());
}

// Sends `bytes` from a client to a server on 127.0.0.1; returns what the server received
// (0 when no listening socket could be made).
inline size_t MoveOverLoopback(size_t bytes) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener);
    return 0;
  }
  std::thread sender([addr, bytes] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      std::vector<char> chunk(64 * 1024, 'x');
      size_t left = bytes;
      while (left > 0) {
        ssize_t n = ::send(fd, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
        if (n <= 0) break;
        left -= static_cast<size_t>(n);
      }
    }
    ::close(fd);
  });
  int conn = ::accept(listener, nullptr, nullptr);
  size_t received = 0;
  if (conn >= 0) {
    std::vector<char> buffer(64 * 1024);
    for (ssize_t n; (n = ::recv(conn, buffer.data(), buffer.size(), 0)) > 0;) received += n;
    ::close(conn);
  }
  sender.join();
  ::close(listener);
  return received;
}

}  // namespace test_traffic
