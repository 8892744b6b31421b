// Messages between the device's processes: registered numbers, sent messages with a nested
// WM_COPYDATA answer, streams of WM_COPYDATA that do not wait, posted messages, lost messages.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <vector>

#include "tests/window/window_fixture.h"

namespace window_test {
namespace {

using namespace platform;

TEST_F(WindowTest, RegisteredNamesGetOneNumberPerNameAcrossProcesses) {
  ClientThread other(root_);
  uint32_t a = ws_->RegisterWindowMessage("GPRSRequestDataMessage");
  uint32_t b = ws_->RegisterWindowMessage("TallybandOptionsChanged");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, other.Run([](WindowSystem& ws) {
    return ws.RegisterWindowMessage("GPRSRequestDataMessage");
  }));
  EXPECT_EQ(a, ws_->RegisterWindowMessage("gprsrequestdatamessage"));
  EXPECT_EQ(0u, ws_->RegisterWindowMessage(""));
}

// The service side of a data request: answers with WM_COPYDATA to the window in wParam before
// it returns, as the requester's send waits; sent and waited for, or sent without waiting (the
// answer's result is not needed, and the requester still has it before its request returns).
class ServiceFixture : public WindowTest {
 protected:
  void StartService(bool wait_for_answer = true) {
    service_ = std::make_unique<ClientThread>(root_);
    service_hwnd_ = service_->Run([wait_for_answer](WindowSystem& ws) {
      uint32_t request = ws.RegisterWindowMessage("GPRSRequestDataMessage");
      AddClass(
          ws, "Service",
          [&ws, request, wait_for_answer](Hwnd self, uint32_t m, WParam w, LParam l) -> LResult {
            if (m != request) return kDefault;
            uint8_t reply[40] = {};
            int32_t period = static_cast<int32_t>(l);
            std::memcpy(reply, &period, 4);
            CopyDataStruct data{0, sizeof(reply), reply};
            auto to = static_cast<Hwnd>(w);
            auto bytes = reinterpret_cast<LParam>(&data);
            if (wait_for_answer) {
              ws.SendMessage(to, WM_COPYDATA, self, bytes);
            } else {
              ws.SendNotifyMessage(to, WM_COPYDATA, self, bytes);
            }
            return 0;
          });
      return Create(ws, "Service", "STNotifyIcon", WS_POPUP, {0, 0, 16, 16});
    });
    ASSERT_NE(service_hwnd_, 0u);
  }
  std::unique_ptr<ClientThread> service_;
  Hwnd service_hwnd_ = 0;
};

TEST_F(ServiceFixture, NestedCopyDataArrivesBeforeTheRequestReturns) {
  std::vector<uint8_t> received;
  Hwnd from = 0;
  AddClass(*ws_, "Requester", [&](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
    if (m != WM_COPYDATA) return kDefault;
    const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
    const auto* bytes = static_cast<const uint8_t*>(data->lpData);
    received.assign(bytes, bytes + data->cbData);
    from = static_cast<Hwnd>(w);
    return 1;
  });
  Hwnd me = Create(*ws_, "Requester", "", WS_POPUP, {0, 0, 10, 10});
  uint32_t request = ws_->RegisterWindowMessage("GPRSRequestDataMessage");
  // A new service each round: its first answer comes on a connection to us that we have not
  // accepted yet when the answer to our request arrives.
  for (bool wait_for_answer : {true, false}) {
    SCOPED_TRACE(wait_for_answer ? "answer waited for" : "answer not waited for");
    for (int round = 0; round < 10; ++round) {
      StartService(wait_for_answer);
      for (int32_t period : {0, 7}) {
        received.clear();
        ws_->SendMessage(service_hwnd_, request, me, period);
        ASSERT_EQ(received.size(), 40u) << "round " << round << ", period " << period;
        int32_t echoed;
        std::memcpy(&echoed, received.data(), 4);
        EXPECT_EQ(echoed, period);
        EXPECT_EQ(from, service_hwnd_);
      }
    }
  }
}

TEST_F(WindowTest, MessagesSentToTheRequesterWhileItsRequestIsHandledArriveInOrderBeforeItReturns) {
  // Sent without waiting, they go with the answer; one sent and waited for in between must
  // neither overtake the first nor be held up by it, and the last still arrives first.
  ClientThread handler(root_);
  Hwnd target = handler.Run([](WindowSystem& ws) {
    AddClass(ws, "Handler", [&ws](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
      if (m != WM_USER) return kDefault;
      auto to = static_cast<Hwnd>(w);
      ws.SendNotifyMessage(to, WM_USER + 1, 0, 0);
      ws.SendMessage(to, WM_USER + 2, 0, 0);
      ws.SendNotifyMessage(to, WM_USER + 3, 0, 0);
      return 7;
    });
    return Create(ws, "Handler", "", WS_POPUP, {0, 0, 10, 10});
  });
  std::vector<uint32_t> seen;
  AddClass(*ws_, "Requester", [&](Hwnd, uint32_t m, WParam, LParam) -> LResult {
    if (m > WM_USER && m <= WM_USER + 3) seen.push_back(m - WM_USER);
    return kDefault;
  });
  Hwnd me = Create(*ws_, "Requester", "", WS_POPUP, {0, 0, 10, 10});
  for (int round = 0; round < 3; ++round) {
    seen.clear();
    EXPECT_EQ(ws_->SendMessage(target, WM_USER, me, 0), 7);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3})) << "round " << round;
  }
}

TEST_F(ServiceFixture, MessagesToAProcessThatDiedAreLostWithoutHanging) {
  StartService();
  uint32_t request = ws_->RegisterWindowMessage("GPRSRequestDataMessage");
  EXPECT_EQ(0, ws_->SendMessage(service_hwnd_, request, 0, 0));  // connection now cached
  service_->Stop();
  EXPECT_EQ(0, ws_->SendMessage(service_hwnd_, request, 0, 0));
  EXPECT_FALSE(ws_->PostMessage(service_hwnd_, WM_USER, 0, 0) && ws_->IsWindow(service_hwnd_));
  uint8_t bytes[40] = {};
  CopyDataStruct data{0, sizeof(bytes), bytes};
  ws_->SendNotifyMessage(service_hwnd_, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data));
  // The server forgets the windows of a process once it sees its connection close.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ws_->IsWindow(service_hwnd_) && std::chrono::steady_clock::now() < deadline) {
    ws_->RunUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(ws_->IsWindow(service_hwnd_));
}

TEST_F(WindowTest, CopyDataStreamWithoutWaitingArrivesWholeAndInOrder) {
  ClientThread receiver(root_);
  auto got = std::make_shared<std::vector<uint32_t>>();
  auto sizes_ok = std::make_shared<bool>(true);
  Hwnd target = receiver.Run([got, sizes_ok](WindowSystem& ws) {
    AddClass(ws, "Sink", [got, sizes_ok](Hwnd, uint32_t m, WParam, LParam l) -> LResult {
      if (m != WM_COPYDATA) return kDefault;
      const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
      uint32_t n;
      std::memcpy(&n, data->lpData, 4);
      if (data->cbData != 1048 || data->dwData != 0x10) *sizes_ok = false;
      got->push_back(n);
      return 0;
    });
    return Create(ws, "Sink", "", WS_POPUP, {0, 0, 1, 1});
  });
  constexpr uint32_t kCount = 5000;
  std::vector<uint8_t> report(1048, 0xAB);
  for (uint32_t i = 0; i < kCount; ++i) {
    std::memcpy(report.data(), &i, 4);
    CopyDataStruct data{0x10, 1048, report.data()};
    ASSERT_TRUE(ws_->SendNotifyMessage(target, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data)));
  }
  // A sent message after the stream returns once everything before it was handled.
  receiver.Run([](WindowSystem&) { return 0; });
  ws_->SendMessage(target, WM_NULL, 0, 0);
  auto result =
      receiver.Run([got, sizes_ok](WindowSystem&) { return std::make_pair(*got, *sizes_ok); });
  ASSERT_EQ(result.first.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(result.first[i], i);
  EXPECT_TRUE(result.second);
}

// Another process can send a message only by value: WM_COPYDATA with its bytes. A frame asking
// for a message whose lParam is a pointer (WM_COPYDATA without its bytes, WM_CREATE, WM_SETTEXT,
// WM_GETTEXT, WM_NOTIFY, or bytes with any other message) would hand the window a pointer into
// nowhere; fuzzing crashed a receiver this way. Such frames are dropped, and a sent one is
// answered 0, so its sender does not wait.
TEST_F(WindowTest, PointersFromAnotherProcessNeverReachAWindow) {
  namespace wire = platform::linux_backend::wire;
  ClientThread receiver(root_);
  auto got = std::make_shared<std::vector<uint32_t>>();
  Hwnd target = receiver.Run([got](WindowSystem& ws) {
    AddClass(ws, "Sink", [got](Hwnd, uint32_t m, WParam, LParam) -> LResult {
      got->push_back(m);
      return m == WM_COPYDATA ? 7 : kDefault;
    });
    return Create(ws, "Sink", "", WS_POPUP, {0, 0, 1, 1});
  });
  receiver.Run([got](WindowSystem&) {
    got->clear();  // what creation brought
    return 0;
  });
  auto record = ws_->Query(target);
  ASSERT_TRUE(record.has_value());
  sockaddr_un addr;
  unsigned len;
  ASSERT_TRUE(wire::MakeAddress(record->endpoint, &addr, &len));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);

  auto frame = [&](wire::Kind kind, uint32_t seq, uint32_t msg, uint16_t flags = 0,
                   std::string_view payload = {}) {
    wire::Header h;
    h.kind = kind;
    h.seq = seq;
    h.hwnd = target;
    h.msg = msg;
    h.flags = flags;
    h.lparam = 0x41414141;  // no address of the receiver's
    h.size = static_cast<uint32_t>(sizeof(h) + payload.size());
    std::string out(reinterpret_cast<const char*>(&h), sizeof(h));
    return out + std::string(payload);
  };
  std::string stream =
      frame(wire::Kind::kSend, 1, WM_COPYDATA) + frame(wire::Kind::kSend, 2, WM_SETTEXT) +
      frame(wire::Kind::kPost, 0, WM_CREATE) + frame(wire::Kind::kSendNoReply, 0, WM_NOTIFY) +
      frame(wire::Kind::kPost, 0, WM_COPYDATA) +
      frame(wire::Kind::kSendNoReply, 0, WM_GETTEXT, wire::kHasCopyData, "abc") +
      frame(wire::Kind::kSend, 3, WM_COPYDATA, wire::kHasCopyData, "data") +
      frame(wire::Kind::kSend, 4, WM_USER + 1);
  ASSERT_EQ(send(fd, stream.data(), stream.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(stream.size()));

  std::vector<std::pair<uint32_t, int64_t>> answers;
  std::string in;
  while (answers.size() < 4) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "unanswered";
    char buf[512];
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    ASSERT_GT(n, 0);
    in.append(buf, static_cast<size_t>(n));
    while (in.size() >= sizeof(wire::Header)) {
      wire::Header h;
      std::memcpy(&h, in.data(), sizeof(h));
      in.erase(0, sizeof(h));
      answers.emplace_back(h.seq, h.lparam);
    }
  }
  close(fd);
  EXPECT_EQ(answers, (std::vector<std::pair<uint32_t, int64_t>>{{1, 0}, {2, 0}, {3, 7}, {4, 0}}));
  receiver.Run([](WindowSystem&) { return 0; });  // posted messages have their turn
  auto reached = receiver.Run([got](WindowSystem&) { return *got; });
  EXPECT_EQ(reached, (std::vector<uint32_t>{WM_COPYDATA, WM_USER + 1}));
}

TEST_F(WindowTest, PostedMessagesKeepEachSendersOrderAndMayComeFromOtherThreads) {
  std::vector<uint32_t> seen;
  AddClass(*ws_, "Queue", [&](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
    if (m == WM_USER) seen.push_back(static_cast<uint32_t>(w));
    return kDefault;
  });
  Hwnd me = Create(*ws_, "Queue", "", WS_POPUP, {0, 0, 1, 1});
  ClientThread other(root_);
  for (uint32_t i = 0; i < 3; ++i) ws_->PostMessage(me, WM_USER, i, 0);
  other.Run([me](WindowSystem& ws) {
    for (uint32_t i = 3; i < 6; ++i) ws.PostMessage(me, WM_USER, i, 0);
    return 0;
  });
  std::thread foreign([&] { ws_->PostMessage(me, WM_USER, 6, 0); });
  foreign.join();
  EXPECT_TRUE(seen.empty());  // posted, not sent
  ASSERT_TRUE(ws_->RunUntil([&] { return seen.size() == 7; }, std::chrono::seconds(10)));
  // Each sender's messages keep their order; senders interleave as they arrive.
  std::vector<uint32_t> from_other;
  for (uint32_t v : seen) {
    if (v >= 3 && v < 6) from_other.push_back(v);
  }
  EXPECT_EQ(from_other, (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 3),
            (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_FALSE(ws_->PostMessage(me, WM_COPYDATA, 0, 0));
}

TEST_F(WindowTest, BroadcastReachesEveryTopLevelWindow) {
  ClientThread other(root_);
  auto hits = std::make_shared<std::atomic<int>>(0);
  other.Run([hits](WindowSystem& ws) {
    AddClass(ws, "B", [hits](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
      if (m == WM_WININICHANGE && w == 0xF2) ++*hits;
      return kDefault;
    });
    Create(ws, "B", "one", WS_POPUP, {0, 0, 1, 1});
    return Create(ws, "B", "two", WS_POPUP, {0, 0, 1, 1});
  });
  ws_->SendMessage(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
  EXPECT_EQ(hits->load(), 2);
}

TEST_F(WindowTest, TwoProcessesSendingToEachOtherAtOnceBothGetAnswers) {
  ClientThread other(root_);
  AddClass(*ws_, "Echo", [](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
    return m == WM_USER ? static_cast<LResult>(w) * 2 : kDefault;
  });
  Hwnd mine = Create(*ws_, "Echo", "", WS_POPUP, {0, 0, 1, 1});
  auto answer = std::make_shared<std::promise<LResult>>();
  Hwnd theirs = other.Run([](WindowSystem& ws) {
    AddClass(ws, "Echo", [](Hwnd, uint32_t m, WParam w, LParam) -> LResult {
      return m == WM_USER ? static_cast<LResult>(w) * 3 : kDefault;
    });
    return Create(ws, "Echo", "", WS_POPUP, {0, 0, 1, 1});
  });
  // The other side sends to us while we send to it: each serves the other while it waits.
  other.Run([mine, answer](WindowSystem& ws) {
    ws.PostTask([&ws, mine, answer] { answer->set_value(ws.SendMessage(mine, WM_USER, 5, 0)); });
    return 0;
  });
  EXPECT_EQ(ws_->SendMessage(theirs, WM_USER, 7, 0), 21);
  auto result = answer->get_future();
  ASSERT_TRUE(ws_->RunUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(10)));
  EXPECT_EQ(result.get(), 10);
}

TEST(WindowOffline, WithoutAServerLookupsFindNothingAndMessagesAreLost) {
  std::string root = MakeTempDir();
  LinuxWindowSystem ws(root);
  EXPECT_FALSE(ws.connected());
  EXPECT_EQ(0u, ws.FindWindow("HHTaskBar", ""));
  EXPECT_TRUE(ws.TopLevelWindows().empty());
  EXPECT_EQ(0, ws.SendMessage(0x10000, WM_USER, 0, 0));
  EXPECT_FALSE(ws.PostMessage(0x10000, WM_USER, 0, 0));
  EXPECT_EQ(0u, ws.RegisterWindowMessage("X"));
  // The program's own windows still work.
  int created = 0;
  ASSERT_TRUE(ws.RegisterClass({"Own",
                                [&](Hwnd, uint32_t m, WParam, LParam) -> LResult {
                                  if (m == WM_CREATE) ++created;
                                  return 42;
                                },
                                -1})
                  .ok());
  Hwnd own = ws.CreateWindow({"Own", "t", WS_POPUP, 0, 0, 0, 5, 5, 0, nullptr});
  ASSERT_NE(own, 0u);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(42, ws.SendMessage(own, WM_USER, 0, 0));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace window_test
