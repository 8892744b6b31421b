// The connection state lists: the "\;" rule both ways, up/down/list across the cellular and
// modem keys, no write when nothing changes, pending requests across the tick count's wrap.
#include "platform/linux/network/connection_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/network.h"
#include "tests/network/network_fixture.h"

namespace tb_test {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::linux_backend::ActiveConnection;
using platform::linux_backend::CheckConnectionName;
using platform::linux_backend::ConnectionKind;
using platform::linux_backend::ConnectionState;
using platform::linux_backend::JoinStateList;
using platform::linux_backend::SplitStateList;
using Names = std::vector<std::string>;

// An empty text splits into no items, while ";" gives two empty ones.
TEST(StateListTest, SplitsOnUnescapedSemicolons) {
  struct Case {
    std::string text;
    Names items;
  } cases[] = {
      {"", {}},
      {"GPRS", {"GPRS"}},
      {"GPRS;Work\\;Home", {"GPRS", "Work;Home"}},
      {"a;;b", {"a", "", "b"}},  // empty items keep their place
      {";", {"", ""}},
      {"a;", {"a", ""}},
      {"C:\\x;y", {"C:\\x", "y"}},  // a "\" before anything else stays
      {"\\;", {";"}},
      {"a\\;\\;b", {"a;;b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStateList(c.text), c.items) << c.text;
}

// Join puts "\" before each ";" and leaves other backslashes alone, so splitting a join gives back
// the names.
TEST(StateListTest, JoinEscapesAndRoundTrips) {
  EXPECT_EQ(JoinStateList({"GPRS", "Work;Home"}), "GPRS;Work\\;Home");
  EXPECT_EQ(JoinStateList({}), "");
  for (const Names& names : {Names{"a;;b", "c"}, Names{";", "x\\y"}, Names{"GPRS"}}) {
    EXPECT_EQ(SplitStateList(JoinStateList(names)), names);
  }
  // A ";" in a name is allowed because joining escapes it.
  EXPECT_TRUE(CheckConnectionName("Work;Home").ok());
  EXPECT_FALSE(CheckConnectionName("").ok());
  EXPECT_FALSE(CheckConnectionName("ends\\").ok());  // would swallow the next separator
}

class ConnectionStateTest : public NetworkDeviceTest {
 protected:
  // state_ needs the base fixture's registry and device root, so it is built after the base SetUp.
  void SetUp() override {
    NetworkDeviceTest::SetUp();
    state_ = std::make_unique<ConnectionState>(*registry_, root_->RunDir());
  }
  // On failure the error is recorded and an empty list returned.
  std::vector<ActiveConnection> List() {
    auto list = state_->List();
    EXPECT_TRUE(list.ok()) << list.status().ToString();
    return list.value_or({});
  }
  std::unique_ptr<ConnectionState> state_;
};

// A cellular connection given no adapter gets its own name as adapter. Here List gives the
// cellular entries, then the modem one, each in list order.
TEST_F(ConnectionStateTest, UpDownAndListAcrossBothKeys) {
  EXPECT_TRUE(List().empty());  // no state keys yet
  ASSERT_TRUE(state_->Up("GPRS", ConnectionKind::kCellular, "").ok());
  ASSERT_TRUE(state_->Up("Work;Home", ConnectionKind::kCellular, "").ok());
  ASSERT_TRUE(state_->Up("Office", ConnectionKind::kModem, "ppp0").ok());
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS;Work\\;Home");
  EXPECT_EQ(Text(platform::kCellularStateKey, "adapters"), "GPRS;Work\\;Home");
  EXPECT_EQ(Text(platform::kModemStateKey, "descriptions"), "Office");
  EXPECT_EQ(Text(platform::kModemStateKey, "adapters"), "ppp0");
  EXPECT_EQ(List(),
            (std::vector<ActiveConnection>{{"GPRS", ConnectionKind::kCellular, "GPRS"},
                                           {"Work;Home", ConnectionKind::kCellular, "Work;Home"},
                                           {"Office", ConnectionKind::kModem, "ppp0"}}));

  // The same name in another letter case and kind moves; it is never listed twice.
  ASSERT_TRUE(state_->Up("gprs", ConnectionKind::kModem, "usb0").ok());
  // Names match without regard to case. "gprs" leaves the cellular lists and is appended to the
  // modem lists, with its adapter at the same position as its name.
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "Work\\;Home");
  EXPECT_EQ(Text(platform::kModemStateKey, "descriptions"), "Office;gprs");
  EXPECT_EQ(Text(platform::kModemStateKey, "adapters"), "ppp0;usb0");

  // Down also ignores case, and it removes the adapter at the name's position along with the name.
  ASSERT_TRUE(state_->Down("OFFICE").ok());
  EXPECT_EQ(Text(platform::kModemStateKey, "descriptions"), "gprs");
  EXPECT_EQ(Text(platform::kModemStateKey, "adapters"), "usb0");
  // A second Down finds nothing and reports kNotFound.
  EXPECT_EQ(state_->Down("Office").code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(state_->Up("", ConnectionKind::kCellular, "").code(),
            platform::ErrorCode::kInvalidArgument);
}

// The change stamp is read through other_. It stays the same because the second, identical Up
// writes nothing.
TEST_F(ConnectionStateTest, AChangeThatChangesNothingWritesNothing) {
  ASSERT_TRUE(state_->Up("GPRS", ConnectionKind::kCellular, "").ok());
  uint64_t stamp = other_->ChangeStamp();
  ASSERT_TRUE(state_->Up("GPRS", ConnectionKind::kCellular, "").ok());
  EXPECT_EQ(other_->ChangeStamp(), stamp);  // watchers are told of nothing
}

// A descriptions value of the wrong type, a DWORD, reads as an empty list rather than an error.
TEST_F(ConnectionStateTest, GarbageValuesReadAsEmptyAndAreRepaired) {
  ASSERT_TRUE(registry_->CreateKey(RegRoot::kLocalMachine, platform::kCellularStateKey).ok());
  ASSERT_TRUE(registry_
                  ->SetValue(RegRoot::kLocalMachine, platform::kCellularStateKey,
                             RegValue::Dword("descriptions", 7))
                  .ok());
  EXPECT_TRUE(List().empty());
  // Adapters shorter than the names, and empty items: pairs by position, blanks dropped.
  ASSERT_TRUE(registry_
                  ->SetValue(RegRoot::kLocalMachine, platform::kCellularStateKey,
                             RegValue::Text("descriptions", "A;;B"))
                  .ok());
  ASSERT_TRUE(registry_
                  ->SetValue(RegRoot::kLocalMachine, platform::kCellularStateKey,
                             RegValue::Text("adapters", "a0"))
                  .ok());
  // The empty middle item is dropped. A takes a0 by position, and B, with no adapter left, gets an
  // empty one.
  EXPECT_EQ(List(), (std::vector<ActiveConnection>{{"A", ConnectionKind::kCellular, "a0"},
                                                   {"B", ConnectionKind::kCellular, ""}}));
  // The next Up rewrites both lists whole. The blank item is gone, B's adapter is written empty,
  // and C's adapter defaults to its name.
  ASSERT_TRUE(state_->Up("C", ConnectionKind::kCellular, "").ok());
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "A;B;C");
  EXPECT_EQ(Text(platform::kCellularStateKey, "adapters"), "a0;;C");
}

TEST_F(ConnectionStateTest, PendingRequestsComeDueAcrossTheWrap) {
  // Answers every name with the cellular kind and the name itself, for the completion to use.
  auto cellular = [](const std::string& name) {
    return std::pair{ConnectionKind::kCellular, name};
  };
  const uint32_t due = 0x100;  // requested at 0xFFFFFF00 with a 512 ms delay: wrapped
  ASSERT_TRUE(state_->AddPending("GPRS", due).ok());
  // Counted modulo 2^32, 0xFFFFFFF0 is 272 ms (0x110) before 0x100. The request is not yet due, so
  // nothing comes up.
  auto early = state_->CompletePending(0xFFFFFFF0u, std::nullopt, cellular);
  ASSERT_TRUE(early.ok());
  EXPECT_TRUE(early->empty());
  EXPECT_TRUE(List().empty());
  // At the due tick the request completes: the name is returned, brought up as cellular and
  // dropped from the pending list.
  auto on_time = state_->CompletePending(due, std::nullopt, cellular);
  ASSERT_TRUE(on_time.ok());
  EXPECT_EQ(*on_time, Names{"GPRS"});
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS");
  EXPECT_TRUE(state_->Pending()->empty());

  // Forced (its own timer fired): due or not.
  ASSERT_TRUE(state_->AddPending("Other", 5000).ok());
  // A forced completion at tick 0, long before 5000, matches "OTHER" without regard to case and
  // returns the stored spelling.
  EXPECT_EQ(*state_->CompletePending(0, std::string("OTHER"), cellular), Names{"Other"});
  // Down withdraws a request that has not come true.
  ASSERT_TRUE(state_->AddPending("Late", 5000).ok());
  // A name that is only pending can be taken down, which removes its request.
  EXPECT_TRUE(state_->Down("Late").ok());
  EXPECT_TRUE(state_->Pending()->empty());
}

TEST_F(ConnectionStateTest, ConcurrentChangersLoseNothing) {
  // Two "processes" (their own registry connections) change the lists at the same time.
  auto third = platform::linux_backend::SqliteRegistry::Open(root_->RegistryPath());
  ASSERT_TRUE(third.ok());
  ConnectionState mine(*other_, root_->RunDir());
  ConnectionState theirs(**third, root_->RunDir());
  constexpr int kEach = 40;
  std::thread a([&] {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_TRUE(mine.Up("A" + std::to_string(i), ConnectionKind::kCellular, "").ok());
    }
  });
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(theirs.Up("B" + std::to_string(i), ConnectionKind::kCellular, "").ok());
    if (i % 2 == 1) {
      EXPECT_TRUE(theirs.Down("B" + std::to_string(i)).ok());
    }
  }
  a.join();
  std::vector<ActiveConnection> all = List();
  // The count is the 40 A names plus the 20 even B names left after the odd ones are taken down:
  // 60.
  EXPECT_EQ(all.size(), size_t{kEach + kEach / 2});
  // The adapters list has one item per connection, so neither list lost a write to the other
  // changer.
  EXPECT_EQ(SplitStateList(Text(platform::kCellularStateKey, "adapters")).size(), all.size());
}

// ro opens the same database read-only. Writes through it give kPermissionDenied, while reads
// still work and the stored state is unchanged.
TEST_F(ConnectionStateTest, AReadOnlyRegistryRefusesAndKeepsTheState) {
  ASSERT_TRUE(state_->Up("GPRS", ConnectionKind::kCellular, "").ok());
  platform::linux_backend::SqliteRegistry::Options options;
  options.read_only = true;
  auto ro = platform::linux_backend::SqliteRegistry::Open(root_->RegistryPath(), options);
  ASSERT_TRUE(ro.ok());
  ConnectionState readonly(**ro, root_->RunDir());
  EXPECT_EQ(readonly.Up("Work", ConnectionKind::kCellular, "").code(),
            platform::ErrorCode::kPermissionDenied);
  EXPECT_EQ(readonly.Down("GPRS").code(), platform::ErrorCode::kPermissionDenied);
  EXPECT_EQ(readonly.List()->size(), 1u);
  EXPECT_EQ(Text(platform::kCellularStateKey, "descriptions"), "GPRS");
}

}  // namespace
}  // namespace tb_test
