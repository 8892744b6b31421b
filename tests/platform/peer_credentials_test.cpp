// Who is at the other end of a socket, and the door that admits only the device's owner.
#include "platform/linux/device/peer_credentials.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace platform::linux_backend {
namespace {

TEST(PeerCredentialsTest, OnlyTheOwnersConnectionsAreAdmittedAndTheFirstRefusalIsReported) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  auto cred = PeerCredentialsOf(pair[0]);
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ(cred->uid, geteuid());
  EXPECT_EQ(cred->pid, getpid());
  EXPECT_TRUE(PeerIsSameUser(pair[0]));

  OwnerOnlyGate mine("test socket");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(mine.Admit(pair[0]));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The same peer, seen by a socket whose owner is another user.
  OwnerOnlyGate theirs("test socket", geteuid() + 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(theirs.Admit(pair[0]));
  EXPECT_FALSE(theirs.Admit(pair[1]));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(theirs.refused(), 2u);
  EXPECT_NE(log.find("test socket: refused a connection from user " + std::to_string(geteuid())),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line, not one per refusal: " << log;

  // A descriptor that is no socket has no credentials: refused.
  int file = dup(STDIN_FILENO);
  EXPECT_FALSE(PeerCredentialsOf(file).has_value());
  EXPECT_FALSE(mine.Admit(file));
  close(file);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace platform::linux_backend
