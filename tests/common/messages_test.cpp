/*
 * Tests the 40-byte little-endian data reply and its decoder, the mapping of request numbers to
 * periods, the conversion of remaining battery milliseconds to minutes, and FindServiceWindow's
 * search of a window tree. FakeTree stands in for platform::WindowTreeView and counts the windows
 * a search visits, so the test can check that it stops early.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace common {
namespace {

TEST(DataReplyTest, FieldsSitAtTheirOffsetsLittleEndian) {
  DataReply reply;
  reply.period = 7;
  reply.traffic = 0x11223344;
  reply.cost = 19.4875;
  reply.speed = 0x0A0B0C0D;
  reply.battery_percent = 42;
  reply.battery_minutes = -1;
  reply.flag = 1;
  reply.connected = 1;
  auto bytes = EncodeDataReply(reply);
  // Nine 4-byte or 8-byte fields, then four reserved zero bytes; the cost is the little-endian
  // bytes of an IEEE double, and -1 minutes is all FF bytes.
  const unsigned char expected[40] = {7,    0,    0,    0,     // period
                                      0x44, 0x33, 0x22, 0x11,  // traffic
                                      0xCD, 0xCC, 0xCC, 0xCC,
                                      0xCC, 0x7C, 0x33, 0x40,  // cost, IEEE double
                                      0x0D, 0x0C, 0x0B, 0x0A,  // speed
                                      42,   0,    0,    0,     // battery percent
                                      0xFF, 0xFF, 0xFF, 0xFF,  // battery minutes -1
                                      1,    0,    0,    0,     // flag
                                      1,    0,    0,    0,     // connected
                                      0,    0,    0,    0};    // reserved
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()),
            std::vector<unsigned char>(std::begin(expected), std::end(expected)));

  auto decoded = DecodeDataReply(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, reply);
}

TEST(DataReplyTest, ShortBlocksAreRejectedLongerOnesReadTheirFirst40Bytes) {
  DataReply reply;
  reply.traffic = 1048065;
  reply.cost = -0.5;
  auto bytes = EncodeDataReply(reply);
  std::vector<unsigned char> block(bytes.begin(), bytes.end());

  // Any block shorter than 40 bytes, down to empty, is rejected with kInvalidArgument.
  for (size_t size : {size_t{0}, size_t{1}, size_t{39}}) {
    auto r = DecodeDataReply(std::span(block).first(size));
    EXPECT_EQ(r.code(), platform::ErrorCode::kInvalidArgument) << size;
  }
  // A 41st byte is ignored when decoding.
  block.push_back(0xEE);
  auto r = DecodeDataReply(block);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, reply);
}

TEST(DataReplyTest, PeriodAndBatteryMinutes) {
  EXPECT_EQ(PeriodOfRequest(0), Period::kDay);
  EXPECT_EQ(PeriodOfRequest(1), Period::kWeek);
  EXPECT_EQ(PeriodOfRequest(2), Period::kMonth);
  // Every request number other than 0, 1 and 2 maps to the session, up to the largest uint32_t.
  for (uint32_t other : {3u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(PeriodOfRequest(other), Period::kSession);

  // No remaining time gives -1; any positive time under two minutes gives 1; otherwise whole
  // minutes are taken down, so 0xFFFFFFFF ms, 71582.79 minutes, gives 71582.
  struct Case {
    std::optional<uint32_t> remaining_ms;
    int32_t minutes;
  } cases[] = {{std::nullopt, -1}, {0, 0},       {1, 1},       {59'999, 1},
               {60'000, 1},        {119'999, 1}, {120'000, 2}, {0xFFFFFFFF, 71582}};
  for (const Case& c : cases) {
    EXPECT_EQ(BatteryMinutesOfReply(c.remaining_ms), c.minutes) << c.remaining_ms.value_or(-1);
  }
}

// A window tree in a table: top-level windows in order, children per parent in order. Counts
// how many windows the search looked at, so that a search that runs on is noticed.
class FakeTree : public platform::WindowTreeView {
 public:
  // Both visitors go through Walk, so every window handed to the search is counted.
  void ForEachTopLevel(const Visitor& visit) const override { Walk(top, visit); }
  void ForEachChild(uint32_t parent, const Visitor& visit) const override {
    auto it = children.find(parent);
    if (it != children.end()) Walk(it->second, visit);
  }

  std::vector<platform::WindowInfo> top;
  std::map<uint32_t, std::vector<platform::WindowInfo>> children;
  // Mutable so the const visiting methods can count.
  mutable int visited = 0;

 private:
  void Walk(const std::vector<platform::WindowInfo>& list, const Visitor& visit) const {
    for (const platform::WindowInfo& w : list) {
      ++visited;
      // A false return from the visitor ends the list, which is how a search that stops at a match
      // is seen.
      if (!visit(w)) return;
    }
  }
};

TEST(FindServiceWindowTest, FirstTaskbarsChildTitledSTNotifyIcon) {
  FakeTree tree;
  EXPECT_EQ(FindServiceWindow(tree), std::nullopt);  // no windows at all

  // Window 2's class differs from window 3's only by case; it is the first taskbar and the only
  // one whose children are searched.
  tree.top = {{1, "Desktop", ""}, {2, "hhtaskbar", ""}, {3, "HHTaskBar", ""}};
  EXPECT_EQ(FindServiceWindow(tree), std::nullopt);  // taskbar without children

  // Window 21 fails because its title differs by case, and window 30 sits under the second
  // taskbar, so nothing is found yet.
  tree.children[2] = {{20, "Clock", "12:00"}, {21, "Notify", "stnotifyicon"}};
  tree.children[3] = {{30, "NotifyIconWindow", "STNotifyIcon"}};
  // Only the first taskbar is searched, and titles compare exactly.
  EXPECT_EQ(FindServiceWindow(tree), std::nullopt);

  tree.children[2].push_back({22, "NotifyIconWindow", "STNotifyIcon"});
  tree.children[2].push_back({23, "NotifyIconWindow", "STNotifyIcon"});
  tree.visited = 0;
  EXPECT_EQ(FindServiceWindow(tree), 22u);
  // Two top-level windows (Desktop, then the taskbar) and three children (20, 21, 22) are visited;
  // window 23 never is.
  EXPECT_EQ(tree.visited, 2 + 3);  // stops at the first taskbar and the first match
}

}  // namespace
}  // namespace common
