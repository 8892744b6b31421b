// A window server that ends while its clients run, and a new one on the same device: a client
// that outlived the first connects to the second, and no handle the first gave out comes to mean
// another window (the client still holds its old windows, other programs cache handles).
#include <chrono>
#include <filesystem>
#include <vector>

#include "tests/window/window_fixture.h"

namespace window_test {
namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(WindowServerRestart, ClientReconnectsAndNoHandleOfTheOldServerIsGivenAgain) {
  std::string root = MakeTempDir();
  auto server = std::make_unique<ServerThread>(root);
  ASSERT_TRUE(server->ok());
  LinuxWindowSystem ws(root);
  ASSERT_TRUE(ws.connected());
  int received = 0;
  ASSERT_TRUE(ws.RegisterClass({"Kept",
                                [&](Hwnd, uint32_t m, WParam, LParam) -> LResult {
                                  received += m == WM_USER;
                                  return 0;
                                },
                                -1})
                  .ok());
  Hwnd before = ws.CreateWindow({"Kept", "before", WS_POPUP, 0, 0, 0, 5, 5, 0, nullptr});
  ASSERT_NE(before, 0u);

  server.reset();
  ASSERT_TRUE(ws.RunUntil([&] { return !ws.connected(); }, 10s)) << "the loss went unnoticed";
  EXPECT_FALSE(ws.Reconnect());  // nobody serves the device now
  server = std::make_unique<ServerThread>(root);
  ASSERT_TRUE(server->ok());
  ASSERT_TRUE(ws.Reconnect());

  Hwnd after = ws.CreateWindow({"Kept", "after", WS_POPUP, 0, 0, 0, 5, 5, 0, nullptr});
  ASSERT_NE(after, 0u);
  ClientThread other(root);
  std::vector<Hwnd> theirs = other.Run([](LinuxWindowSystem& o) {
    std::vector<Hwnd> made;
    if (!o.RegisterClass({"Theirs", {}, -1}).ok()) return made;
    for (int i = 0; i < 8; ++i) {
      made.push_back(o.CreateWindow({"Theirs", "", WS_POPUP, 0, 0, 0, 5, 5, 0, nullptr}));
    }
    return made;
  });
  ASSERT_EQ(theirs.size(), 8u);
  theirs.push_back(after);
  for (Hwnd h : theirs) EXPECT_NE(h, before);

  // The new server knows the new window, not the one from before, which still works here.
  EXPECT_EQ(ws.FindWindow("Kept", "after"), after);
  EXPECT_EQ(ws.FindWindow("Kept", "before"), 0u);
  ws.SendMessage(before, WM_USER, 0, 0);
  EXPECT_EQ(
      other.Run([after](LinuxWindowSystem& o) { return o.PostMessage(after, WM_USER, 0, 0); }),
      true);
  EXPECT_TRUE(ws.RunUntil([&] { return received == 2; }, 10s));
  other.Stop();
  server.reset();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace window_test
