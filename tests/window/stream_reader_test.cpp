// The reader of a peer's stream of frames: a frame is taken whole however it arrives, and the
// reader holds room for the bytes that came, not for the size a header announces.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/linux/windows/window_protocol.h"

namespace {

namespace wire = platform::linux_backend::wire;

class StreamReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0);
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  // Sends what the socket takes of `bytes` from *at on.
  void SendSome(const std::string& bytes, size_t* at) {
    ssize_t n = send(fds_[0], bytes.data() + *at, bytes.size() - *at, MSG_NOSIGNAL);
    if (n > 0) *at += static_cast<size_t>(n);
  }

  int fds_[2] = {-1, -1};
  wire::StreamReader reader_;
  wire::Header header_;
  std::string payload_;
};

// Found by fuzzing: a 48-byte header announcing a frame of 16 MB made the receiver allocate and
// clear 32 MB at once, for every connection that sent one.
TEST_F(StreamReaderTest, AnAnnouncedSizeReservesNothing) {
  wire::Header h;
  h.kind = wire::Kind::kSendNoReply;
  h.size = wire::kMaxFrame;
  ASSERT_EQ(send(fds_[0], &h, sizeof(h), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(h)));
  ASSERT_TRUE(reader_.Fill(fds_[1]).ok());
  EXPECT_FALSE(reader_.Next(&header_, &payload_));
  EXPECT_FALSE(reader_.corrupt());
  EXPECT_LE(reader_.capacity(), size_t{1} << 20);
}

TEST_F(StreamReaderTest, AFrameArrivingInPiecesIsTakenWhole) {
  std::string body(3 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  wire::Header h;
  h.kind = wire::Kind::kSendNoReply;
  h.msg = 0x4A;
  h.flags = wire::kHasCopyData;
  h.size = static_cast<uint32_t>(sizeof(h) + body.size());
  std::string stream(reinterpret_cast<const char*>(&h), sizeof(h));
  stream += body;
  h.size = sizeof(h);
  h.msg = 0x400;
  stream.append(reinterpret_cast<const char*>(&h), sizeof(h));  // a second frame behind it

  size_t sent = 0;
  int frames = 0;
  while (frames < 2) {
    SendSome(stream, &sent);
    ASSERT_TRUE(reader_.Fill(fds_[1]).ok());
    EXPECT_LE(reader_.capacity(), 2 * sent + (size_t{1} << 20)) << "room for what came";
    while (reader_.Next(&header_, &payload_)) {
      if (++frames == 1) {
        EXPECT_EQ(header_.msg, 0x4Au);
        EXPECT_TRUE(payload_ == body) << "the first frame's payload, whole";
      } else {
        EXPECT_EQ(header_.msg, 0x400u);
        EXPECT_TRUE(payload_.empty());
      }
    }
    ASSERT_FALSE(reader_.corrupt());
  }
  EXPECT_EQ(sent, stream.size());
}

}  // namespace
