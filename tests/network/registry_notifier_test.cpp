// Registry value change notifications: one message per real change made by another process,
// none for writes that change nothing or touch other values, through the loop's timer and
// through the window system to a window.
#include "platform/linux/registry/registry_notifier.h"

#include <gtest/gtest.h>

#include "platform/core/network.h"
#include "platform/linux/network/connection_state.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"
#include "tests/network/network_fixture.h"

namespace tb_test {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::linux_backend::RegistryNotifier;

// The two message numbers the notifier is asked to post; the tests tell the two registrations
// apart by them, so they only need to differ from each other.
constexpr uint32_t kConnectionsChanged = platform::WM_USER + 14;
constexpr uint32_t kRotationChanged = platform::WM_USER + 15;
constexpr const char* kRotationKey = "System\\GDI\\Rotation";

// One posted message as the tests compare it: the capture callbacks drop wParam, so window,
// message and lParam are checked, and the defaulted == lets whole vectors be compared in one
// EXPECT_EQ.
struct Posted {
  platform::Hwnd hwnd;
  uint32_t msg;
  platform::LParam lparam;
  bool operator==(const Posted&) const = default;
};

class RegistryNotifierTest : public NetworkDeviceTest {
 protected:
  // The notifier reads through registry_ while Write goes through other_, so every change the
  // tests make comes from the second connection; the callback only records the message and returns
  // true.
  void SetUp() override {
    NetworkDeviceTest::SetUp();
    notifier_ = std::make_unique<RegistryNotifier>(
        *registry_, loop_,
        [this](platform::Hwnd h, uint32_t msg, platform::WParam, platform::LParam l) {
          posted_.push_back({h, msg, l});
          return true;
        });
  }
  // Another process writes.
  void Write(std::string_view key, const RegValue& value) {
    // CreateKey runs before each SetValue so the same helper serves keys that do not exist yet,
    // such as the modem key.
    ASSERT_TRUE(other_->CreateKey(RegRoot::kLocalMachine, key).ok());
    ASSERT_TRUE(other_->SetValue(RegRoot::kLocalMachine, key, value).ok());
  }
  // Polls once and hands back everything that poll posted, emptying posted_, so a second Take with
  // no write in between checks that a change is told once.
  std::vector<Posted> Take() {
    notifier_->Poll();
    return std::exchange(posted_, {});
  }

  platform::linux_backend::LinuxEventLoop loop_;
  std::vector<Posted> posted_;
  std::unique_ptr<RegistryNotifier> notifier_;
};

TEST_F(RegistryNotifierTest, PostsOncePerRealChange) {
  // Written before Register, so "GPRS" is the value the registration starts from and the Take
  // right after registering posts nothing.
  Write(platform::kCellularStateKey, RegValue::Text("descriptions", "GPRS"));  // before: baseline
  auto cellular = notifier_->Register(RegRoot::kLocalMachine, platform::kCellularStateKey,
                                      "descriptions", 7, kConnectionsChanged);
  // Registering a key that is not there yet succeeds; its later creation counts as a change.
  auto modem = notifier_->Register(RegRoot::kLocalMachine, platform::kModemStateKey, "descriptions",
                                   7, kConnectionsChanged);  // key not there yet
  auto angle =
      notifier_->Register(RegRoot::kLocalMachine, kRotationKey, "Angle", 7, kRotationChanged);
  ASSERT_TRUE(cellular.ok() && modem.ok() && angle.ok());
  EXPECT_TRUE(Take().empty());

  Write(platform::kCellularStateKey, RegValue::Text("descriptions", "GPRS;Work"));
  // A text value posts lParam 0; only the DWORD case below carries its number, 90.
  EXPECT_EQ(Take(), (std::vector<Posted>{{7, kConnectionsChanged, 0}}));
  EXPECT_TRUE(Take().empty());  // told once

  // Written again unchanged, another value of the key, another key: nothing to tell.
  Write(platform::kCellularStateKey, RegValue::Text("descriptions", "GPRS;Work"));
  // "adapters" is under the watched key but is not the registered value name, and "System\\Other"
  // is not watched at all, so neither posts.
  Write(platform::kCellularStateKey, RegValue::Text("adapters", "x"));
  Write("System\\Other", RegValue::Dword("descriptions", 1));
  EXPECT_TRUE(Take().empty());

  // Changed and changed back between two looks: no change to tell.
  Write(platform::kCellularStateKey, RegValue::Text("descriptions", "A"));
  // The poll compares the value it finds with the one it last saw, not each write in between: "A"
  // and back to "GPRS;Work" leaves nothing to tell.
  Write(platform::kCellularStateKey, RegValue::Text("descriptions", "GPRS;Work"));
  EXPECT_TRUE(Take().empty());

  // Created, a DWORD carried in lParam, the type alone changed, deleted: each told.
  Write(platform::kModemStateKey, RegValue::Text("descriptions", "Office"));
  Write(kRotationKey, RegValue::Dword("Angle", 90));
  EXPECT_EQ(Take(), (std::vector<Posted>{{7, kConnectionsChanged, 0}, {7, kRotationChanged, 90}}));
  // "Angle" goes from DWORD 90 to a text value; the change of type alone is told, and lParam is 0
  // because the value is no longer a DWORD.
  Write(kRotationKey, RegValue::Text("Angle", ""));
  EXPECT_EQ(Take(), (std::vector<Posted>{{7, kRotationChanged, 0}}));
  // The delete names "Descriptions" while the value was written and registered as "descriptions";
  // it succeeds and is told, so value names match here without regard to case.
  ASSERT_TRUE(
      other_->DeleteValue(RegRoot::kLocalMachine, platform::kCellularStateKey, "Descriptions")
          .ok());
  EXPECT_EQ(Take(), (std::vector<Posted>{{7, kConnectionsChanged, 0}}));

  // Unregistered: silent.
  ASSERT_TRUE(notifier_->Unregister(*modem).ok());
  // A handle serves one Unregister; the second reports kNotFound.
  EXPECT_EQ(notifier_->Unregister(*modem).code(), platform::ErrorCode::kNotFound);
  Write(platform::kModemStateKey, RegValue::Text("descriptions", ""));
  // The modem value did change, from "Office" to empty, yet nothing is posted once unregistered.
  EXPECT_TRUE(Take().empty());
}

TEST_F(RegistryNotifierTest, RefusesWhatCannotBeWatched) {
  // kNoWindow as the target, and a key path with an empty part between two backslashes, are
  // refused with kInvalidArgument; registrations() staying 0 shows a refused call keeps nothing.
  EXPECT_EQ(notifier_->Register(RegRoot::kLocalMachine, "A", "v", platform::kNoWindow, 1).code(),
            platform::ErrorCode::kInvalidArgument);
  EXPECT_EQ(notifier_->Register(RegRoot::kLocalMachine, "A\\\\B", "v", 7, 1).code(),
            platform::ErrorCode::kInvalidArgument);
  EXPECT_EQ(notifier_->registrations(), 0u);
}

// No Poll call here: the notifier's own timer on loop_ must look while RunUntil turns the loop.
TEST_F(RegistryNotifierTest, TheLoopsTimerLooksByItself) {
  ASSERT_TRUE(notifier_
                  ->Register(RegRoot::kLocalMachine, platform::kCellularStateKey, "descriptions", 7,
                             kConnectionsChanged)
                  .ok());
  // ConnectionState writes through other_, to the same registry file, as another process would.
  platform::linux_backend::ConnectionState state(*other_, root_->RunDir());
  ASSERT_TRUE(state.Up("GPRS", platform::linux_backend::ConnectionKind::kCellular, "").ok());
  EXPECT_TRUE(loop_.RunUntil([&] { return !posted_.empty(); }, std::chrono::seconds(20)));
  // RunUntil returns at the first message; the count after it shows Up caused no second post.
  EXPECT_EQ(posted_.size(), 1u);  // the adapters written first do not count
}

TEST_F(NetworkDeviceTest, ACommitOfAnotherProcessIsToldAtOnceWithoutATimer) {
  platform::linux_backend::LinuxEventLoop loop;
  std::vector<platform::LParam> posted;
  // The notifier's own timer would not look for an hour.
  RegistryNotifier notifier(
      *registry_, loop,
      [&](platform::Hwnd, uint32_t, platform::WParam, platform::LParam l) {
        posted.push_back(l);
        return true;
      },
      3'600'000);
  // The watch calls notifier.Poll whenever the registry file at RegistryPath is written, so the
  // post arrives through it long before the hour-long timer.
  platform::linux_backend::RegistryWriteWatch watch(loop, root_->RegistryPath(),
                                                     [&] { notifier.Poll(); });
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE(notifier
                  .Register(RegRoot::kLocalMachine, kRotationKey, "Angle", 7, kRotationChanged)
                  .ok());
  // Two commits with different angles check that each is told with its own DWORD in lParam, not
  // only the first.
  for (uint32_t angle : {90u, 180u}) {
    ASSERT_TRUE(other_->CreateKey(RegRoot::kLocalMachine, kRotationKey).ok());
    ASSERT_TRUE(
        other_->SetValue(RegRoot::kLocalMachine, kRotationKey, RegValue::Dword("Angle", angle))
            .ok());
    // Generous: it comes in milliseconds.
    EXPECT_TRUE(loop.RunUntil([&] { return !posted.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(posted, std::vector<platform::LParam>{angle});
    posted.clear();
  }
  // A write elsewhere on the device wakes the loop but tells nothing.
  ASSERT_TRUE(other_->CreateKey(RegRoot::kLocalMachine, "Software\\Other").ok());
  // A predicate that is never true turns the loop for the full 200 ms, giving the watch time to
  // fire and poll.
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(posted.empty());
}

TEST_F(NetworkDeviceTest, NotifiesAWindowThroughTheWindowSystem) {
  // No window server runs: the window system still serves this thread's own windows.
  platform::linux_backend::LinuxWindowSystem ws(root_->dir());
  int told = 0;
  ASSERT_TRUE(ws.RegisterClass(
                    {"Watcher",
                     [&](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
                       // Only kConnectionsChanged is counted; every message, counted or not, still
                       // goes on to DefWindowProc.
                       if (msg == kConnectionsChanged) ++told;
                       return ws.DefWindowProc(h, msg, w, l);
                     }})
                  .ok());
  platform::CreateWindowParams params;
  params.class_name = "Watcher";
  platform::Hwnd hwnd = ws.CreateWindow(params);
  ASSERT_NE(hwnd, platform::kNoWindow);
  // This constructor takes the window system instead of a loop and a post callback, so the message
  // is delivered to hwnd's window procedure; 20 sits where the hour-long interval sat above.
  RegistryNotifier notifier(*registry_, ws, 20);
  ASSERT_TRUE(notifier
                  .Register(RegRoot::kLocalMachine, platform::kModemStateKey, "descriptions", hwnd,
                            kConnectionsChanged)
                  .ok());
  platform::linux_backend::ConnectionState state(*other_, root_->RunDir());
  ASSERT_TRUE(state.Up("Office", platform::linux_backend::ConnectionKind::kModem, "").ok());
  // ws.RunUntil pumps the window system until the procedure has counted a message; told == 1 then
  // shows that bringing the modem up posted exactly one.
  EXPECT_TRUE(ws.RunUntil([&] { return told > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace tb_test
