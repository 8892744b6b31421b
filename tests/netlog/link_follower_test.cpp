// Live links into the connection state: up and down follow the mapped interfaces, only changes
// are written, and what devicectl set stays until the link changes.
#include <gtest/gtest.h>

#include "drivers/netlog/link_follower.h"
#include "platform/testing/memory_registry.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace platform::linux_backend;
using netlog::LinkState;

// Fixture that wires a LinkFollower to a ConnectionState over an in-memory registry and a
// temporary directory, with connection settings that add a modem entry named Work on adapter
// modem1 to the defaults. Tests feed Update a map of link states and read the active connections
// back through Up. The members must stay in this order, because state_ is built from registry_ and
// dir_, and follower_ is built from state_ and settings_.
class LinkFollowerTest : public ::testing::Test {
 protected:
  std::vector<std::string> Up() {
    std::vector<std::string> names;
    auto list = state_.List();
    EXPECT_TRUE(list.ok());
    // A failed List is recorded by the EXPECT above and then read as an empty list, so the
    // comparison in the test also fails instead of crashing.
    for (const ActiveConnection& c : list.value_or({})) names.push_back(c.name + "@" + c.adapter);
    return names;
  }
  // GPRS is on eth0 with its second field always true and its third set from gprs_up; Work is on
  // ppp0 with both fields set from work_up.
  static std::map<std::string, LinkState> Links(bool gprs_up, bool work_up) {
    return {{"GPRS", {"eth0", true, gprs_up}}, {"Work", {"ppp0", work_up, work_up}}};
  }

  platform::TempDir dir_;
  platform::testing::MemoryRegistry registry_;
  ConnectionState state_{registry_, dir_.path()};
  ConnectionSettings settings_ = [] {
    ConnectionSettings s = DefaultConnectionSettings();
    ConnectionEntry work;
    work.name = "Work";
    work.kind = ConnectionKind::kModem;
    work.adapter = "modem1";
    s.entries.push_back(work);
    return s;
  }();
  netlog::LinkFollower follower_{state_, settings_};
};

TEST_F(LinkFollowerTest, LinksDriveTheConnectionList) {
  follower_.Update(Links(true, false));
  EXPECT_EQ(Up(), (std::vector<std::string>{"GPRS@GPRS"}));
  follower_.Update(Links(true, true));
  EXPECT_EQ(Up(), (std::vector<std::string>{"GPRS@GPRS", "Work@modem1"}))
      << "listed with its entry's kind and adapter";
  follower_.Update(Links(false, true));
  EXPECT_EQ(Up(), (std::vector<std::string>{"Work@modem1"}));
}

TEST_F(LinkFollowerTest, OnlyChangesAreWritten) {
  follower_.Update(Links(true, false));
  ASSERT_TRUE(state_.Down("GPRS").ok());  // devicectl conn down GPRS
  follower_.Update(Links(true, false));
  EXPECT_TRUE(Up().empty()) << "the link did not change: the user's choice holds";
  // Only a change of the link, here down and then up again, overrides the user's Down and brings
  // GPRS back into the list.
  follower_.Update(Links(false, false));
  follower_.Update(Links(true, false));
  EXPECT_EQ(Up(), (std::vector<std::string>{"GPRS@GPRS"}));
}

}  // namespace
