// The window system across real processes when a program misbehaves: a client of devicehost
// that never reads its answers, a peer that floods another program's endpoint, a receiver that
// never reads, and (as root) a program of another user at every socket of the device.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/linux/windows/window_protocol.h"
#include "tests/child_process.h"
#include "tests/integration/running_device.h"
#include "tests/other_user.h"

namespace {

using namespace platform;
namespace wire = platform::linux_backend::wire;

using test_process::WaitFor;
using Process = test_process::ChildProcess;
using Clock = std::chrono::steady_clock;

class WindowRobustnessTest : public RunningDeviceTest {
 protected:
  void SetUp() override {
    RunningDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    taskbar_ = ws_->FindWindow("HHTaskBar", "");
    desktop_ = ws_->FindWindow("Desktop", "");
  }
  // The device's shell and the other program's window, all where they were.
  void ExpectTheDeviceIsWhole(Hwnd service) {
    ASSERT_TRUE(ws_->connected()) << "devicehost stopped answering";
    EXPECT_EQ(ws_->FindWindow("HHTaskBar", ""), taskbar_);
    EXPECT_EQ(ws_->FindWindow("Desktop", ""), desktop_);
    EXPECT_NE(taskbar_, 0u);
    EXPECT_NE(desktop_, 0u);
    EXPECT_TRUE(ws_->IsWindow(service));
    EXPECT_EQ(ws_->GetParent(service), taskbar_);
    Process requester({TB_WINDOW_PEER, "requester", root_});
    EXPECT_EQ(requester.Wait(), 0) << "the service no longer answers";
  }
  static std::string Arg(Hwnd hwnd) { return std::to_string(hwnd); }

  Hwnd taskbar_ = 0;
  Hwnd desktop_ = 0;
};

// Connects to a socket of the device: run/windows.sock (a path) or an endpoint ('@' name).
int Connect(const std::string& name, int type) {
  sockaddr_un addr;
  unsigned len;
  if (!wire::MakeAddress(name, &addr, &len)) return -1;
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(WindowRobustnessTest, AClientThatNeverReadsIsDroppedAndTheRestOfTheDeviceStays) {
  Hwnd service = StartService();
  ASSERT_NE(service, 0u);
  int flooder = Connect(wire::ServerSocketPath(root_), SOCK_SEQPACKET);
  ASSERT_GE(flooder, 0);
  wire::Header h;
  h.kind = wire::Kind::kTopLevel;
  h.size = sizeof(h);
  // Requests as fast as devicehost takes them; their answers are never read.
  bool dropped = false;
  auto end = Clock::now() + std::chrono::seconds(5);
  for (uint32_t seq = 1; !dropped && Clock::now() < end; ++seq) {
    h.seq = seq;
    ssize_t n = send(flooder, &h, sizeof(h), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN) {
      pollfd p{flooder, POLLOUT, 0};
      poll(&p, 1, 50);
      --seq;
    } else if (n < 0) {
      dropped = true;
    }
  }
  ExpectTheDeviceIsWhole(service);
  // devicehost closed the connection: after the answers it had sent, the socket ends.
  end = Clock::now() + std::chrono::seconds(10);
  bool ended = false;
  while (!ended && Clock::now() < end) {
    pollfd p{flooder, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    ssize_t n = recv(flooder, buf, sizeof(buf), MSG_DONTWAIT);
    ended = n == 0 || (n < 0 && errno != EAGAIN);
  }
  EXPECT_TRUE(ended) << "devicehost still serves a client that never reads";
  close(flooder);
  std::string out;
  Process ctl({TB_DEVICECTL, "--device", root_, "windows"});
  EXPECT_EQ(ctl.Wait(), 0);
  out = ctl.ReadAll();
  EXPECT_NE(out.find("class=\"HHTaskBar\""), std::string::npos) << out;
  EXPECT_NE(out.find("title=\"STNotifyIcon\""), std::string::npos) << out;
}

TEST_F(WindowRobustnessTest, APeerThatSendsRequestsAndNeverReadsIsDroppedByTheReceiver) {
  Hwnd service = StartService();
  ASSERT_NE(service, 0u);
  Process flood({TB_WINDOW_PEER, "flood", root_, Arg(service)});
  EXPECT_EQ(flood.Wait(), 0) << flood.ReadAll();
  ExpectTheDeviceIsWhole(service);
}

TEST_F(WindowRobustnessTest, ASenderGivesUpOnAReceiverThatNeverReads) {
  Process deaf({TB_WINDOW_PEER, "deaf", root_});
  std::string line = deaf.ReadLine();
  ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
  Hwnd hwnd = static_cast<Hwnd>(std::stoul(line.substr(6)));
  // Reports until the receiver's socket is full and it took nothing for a while, then a sent
  // message that is never read: both calls come back.
  Process sender({TB_WINDOW_PEER, "stream", root_, Arg(hwnd)});
  EXPECT_EQ(sender.Wait(), 0) << "the sender hangs on a receiver that never reads";
  std::string out = sender.ReadAll();
  EXPECT_NE(out.find("send returned 0"), std::string::npos) << out;
}

// As a careless administrator might leave it: the device's folders and devicehost's socket open
// to everyone, so that only the check of who connects stands in the way.
TEST_F(WindowRobustnessTest, ProgramsOfAnotherUserAreRefusedAtEverySocketOfTheDevice) {
  if (!test_process::CanRunAsOtherUser()) GTEST_SKIP() << "needs root to run as another user";
  Hwnd service = StartService(/*merge_stderr=*/true);
  ASSERT_NE(service, 0u);
  auto rec = ws_->Query(service);
  ASSERT_TRUE(rec.has_value());
  const std::string endpoint = rec->endpoint;
  const std::string server = wire::ServerSocketPath(root_);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(server.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((root_ + "/run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(server.c_str(), 0777), 0);

  // A traffic report with a billion bytes and a request to close the service's window.
  wire::Header report;
  report.kind = wire::Kind::kSendNoReply;
  report.flags = wire::kHasCopyData;
  report.hwnd = service;
  report.msg = WM_COPYDATA;
  std::vector<char> frame(sizeof(wire::Header) + 1048, 'x');
  report.size = static_cast<uint32_t>(frame.size());
  std::memcpy(frame.data(), &report, sizeof(report));
  wire::Header close_it;
  close_it.kind = wire::Kind::kSend;
  close_it.size = sizeof(close_it);
  close_it.seq = 1;
  close_it.hwnd = service;
  close_it.msg = WM_CLOSE;
  wire::Header top_level;
  top_level.kind = wire::Kind::kTopLevel;
  top_level.size = sizeof(top_level);
  top_level.seq = 1;
  sockaddr_un peer_addr, server_addr;
  unsigned peer_len, server_len;
  ASSERT_TRUE(wire::MakeAddress(endpoint, &peer_addr, &peer_len));
  ASSERT_TRUE(wire::MakeAddress(server, &server_addr, &server_len));
  // 0: the connection was closed unanswered, 1: answered, 2: no connection at all.
  auto attempt = [](const sockaddr_un& addr, unsigned len, int type, const void* a, size_t a_size,
                    const void* b, size_t b_size) {
    int fd = -1;
    // A connect that fails for a moment (a full listen queue on a loaded machine) is tried
    // again; the check is what happens once connected.
    for (int tries = 0; fd < 0 && tries < 20; ++tries) {
      fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) break;
      close(fd);
      fd = -1;
      usleep(50000);
    }
    if (fd < 0) return 2;
    if (send(fd, a, a_size, MSG_NOSIGNAL) < 0) return 0;
    if (b != nullptr && send(fd, b, b_size, MSG_NOSIGNAL) < 0) return 0;
    char answer[256];
    return recv(fd, answer, sizeof(answer), 0) > 0 ? 1 : 0;
  };
  EXPECT_EQ(test_process::RunAsOtherUser([&] {
              return attempt(peer_addr, peer_len, SOCK_STREAM, frame.data(), frame.size(),
                             &close_it, sizeof(close_it));
            }),
            0)
      << "the service's endpoint let another user in";
  EXPECT_EQ(test_process::RunAsOtherUser([&] {
              return attempt(server_addr, server_len, SOCK_SEQPACKET, &top_level, sizeof(top_level),
                             nullptr, 0);
            }),
            0)
      << "devicehost answered another user";
  std::string log = service_->ReadLine();
  EXPECT_NE(log.find("window endpoint: refused a connection from user 65534"), std::string::npos)
      << log;
  ExpectTheDeviceIsWhole(service);
}

}  // namespace
