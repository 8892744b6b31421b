// Real traffic: with loopback mapped to "GPRS", bytes moved over a TCP connection on this machine
// reach the service through the live driver and are counted.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "tests/service_e2e/service_e2e_fixture.h"

namespace service_e2e {
namespace {

// Moves `bytes` from a client to a server on loopback; returns what the server received.
size_t MoveOverLoopback(size_t bytes) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener);
    return 0;
  }
  std::thread sender([addr, bytes] {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      std::vector<char> chunk(bytes, 'y');
      size_t done = 0;
      while (done < bytes) {
        ssize_t n = send(fd, chunk.data() + done, bytes - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    close(fd);
  });
  int conn = accept(listener, nullptr, nullptr);
  size_t received = 0;
  char buffer[65536];
  for (ssize_t n; (n = recv(conn, buffer, sizeof(buffer), 0)) > 0;) received += n;
  sender.join();
  close(conn);
  close(listener);
  return received;
}

TEST_F(ServiceE2eTest, BytesMovedOverAMappedInterfaceAreCounted) {
  {
    std::ifstream in(root_ + "/device.json");
    std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t brace = profile.rfind('}');
    ASSERT_NE(brace, std::string::npos);
    profile.insert(brace, R"(, "interfaces": {"lo": "GPRS"})");
    std::ofstream(root_ + "/device.json", std::ios::trunc) << profile;
  }
  netlog_ = std::make_unique<Child>(
      std::vector<std::string>{root_ + "/fs/Windows/netlogd.exe", "--device", root_,
                               "--interval", "50"},
      root_ + "/netlogd.log");
  StartService();
  // The service counts from its registration on: wait until it shows the link as up.
  ASSERT_TRUE(WaitFor([&] {
    auto r = RequestData(0);
    return r && r->connected == 1;
  })) << ServiceLog();
  auto before = RequestData(0);
  ASSERT_TRUE(before);
  constexpr size_t kBytes = 2 * 1024 * 1024;
  ASSERT_EQ(MoveOverLoopback(kBytes), kBytes);
  // Loopback carries each byte out and in again: at least twice the bytes.
  uint32_t traffic = 0;
  EXPECT_TRUE(WaitFor([&] {
    auto r = RequestData(0);
    traffic = r ? r->traffic : 0;
    return traffic >= before->traffic + 2 * kBytes;
  })) << "counted " << traffic << " of at least " << before->traffic + 2 * kBytes;
}

}  // namespace
}  // namespace service_e2e
