/*
 * Tests for TrafficCache, which adds byte counts per connection key and program, with both matched
 * in any case. An addition also lands under "!all!", and under "!current_session!" unless it is
 * marked as restored, and a program given as "" is counted under "!system!". Each addition also
 * counts one report in its direction, and an addition that would push a 32-bit total past its
 * maximum is refused. The zeroing tests show which totals each clearing operation keeps.
 */
#include "service/traffic_cache.h"

#include <gtest/gtest.h>

namespace service {
namespace {

// Argument order is received bytes, sent bytes, received reports, sent reports.
TrafficTotals T(uint32_t rx, uint32_t tx, uint32_t rx_reports, uint32_t tx_reports) {
  return {rx, tx, rx_reports, tx_reports};
}

TEST(TrafficCacheTest, AdditionsLandUnderTheApplicationAllAndSession) {
  TrafficCache cache;
  cache.AddTraffic("apn", "\\Windows\\iexplore.exe", 100, kReceived, false);
  cache.AddTraffic("APN", "\\WINDOWS\\IEXPLORE.EXE", 50, kSent, false);  // one entry, any case
  cache.AddTraffic("apn", "\\Windows\\iexplore.exe", 7, 2, false);       // 2 is received
  cache.AddTraffic("apn", "", 3, kSent, false);                          // unnamed program
  cache.AddTraffic("apn", "!ALL!", 1000, kReceived, true);               // restored: not session
  cache.AddTraffic("", "x", 99, kSent, false);                           // no key: not counted

  struct Case {
    const char* app;
    TrafficTotals want;
  };
  // Worked totals: iexplore gets 100 + 7 = 107 received in 2 reports and 50 sent in 1. "!all!"
  // adds the restored 1000, so 1107 received and 53 sent (50 + 3). The session leaves the restored
  // report out, giving 107 and 53.
  const Case kCases[] = {
      {"\\windows\\iexplore.exe", T(107, 50, 2, 1)},
      {"!system!", T(0, 3, 0, 1)},
      {"!all!", T(1107, 53, 3, 2)},
      {"!current_session!", T(107, 53, 2, 2)},
      {"!rounded!", T(0, 0, 0, 0)},
      {"\\nothing.exe", T(0, 0, 0, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.app);
    EXPECT_EQ(cache.GetTotals("Apn", c.app), c.want);
  }
  EXPECT_EQ(cache.GetTotals("other", "!all!"), TrafficTotals{});
  // Only one key is kept: "apn" and "APN" are the same key, and the addition with an empty key
  // made none.
  EXPECT_EQ(cache.Keys().size(), 1u);
}

TEST(TrafficCacheTest, AnAdditionThatWouldWrapTheHourIsRefused) {
  TrafficCache cache;
  // 0xFFFFFFF0 + 0x0F is exactly 0xFFFFFFFF, which still fits; adding 1 more would wrap to 0, so
  // it is refused and the totals stay unchanged.
  ASSERT_TRUE(cache.AddTraffic("k", "a", 0xFFFFFFF0u, kSent, false));
  EXPECT_TRUE(cache.AddTraffic("k", "a", 0x0F, kSent, false));  // exactly full
  EXPECT_FALSE(cache.AddTraffic("k", "a", 1, kSent, false));
  EXPECT_EQ(cache.GetTotals("k", "!all!").sent_bytes, 0xFFFFFFFFu);
  EXPECT_EQ(cache.GetTotals("k", "a").sent_bytes, 0xFFFFFFFFu);
  EXPECT_TRUE(cache.AddTraffic("k", "a", 1, kReceived, false));  // the other direction has room
  cache.ZeroAllButSessions();
  // Zeroing the sent total to 0 gives room again.
  EXPECT_TRUE(cache.AddTraffic("k", "a", 1, kSent, false));
}

TEST(TrafficCacheTest, ZeroingKeepsWhatEachOperationPromises) {
  TrafficCache cache;
  auto fill = [&] {
    cache.ClearAll();
    cache.AddTraffic("a", "p", 10, kSent, false);
    cache.AddTraffic("b", "p", 20, kReceived, false);
  };
  fill();
  cache.ZeroAllButSessions();
  EXPECT_EQ(cache.GetTotals("a", "!all!"), TrafficTotals{});
  EXPECT_EQ(cache.GetTotals("a", "p"), TrafficTotals{});
  EXPECT_EQ(cache.GetTotals("a", "!current_session!"), T(0, 10, 0, 1));
  EXPECT_EQ(cache.Keys().size(), 2u);  // names remain, with zero totals

  fill();
  // "A" matches key "a" in any case, and only that key's session is cleared: its "!all!" and key
  // "b"'s session keep their totals.
  cache.ZeroSession("A");
  EXPECT_EQ(cache.GetTotals("a", "!current_session!"), TrafficTotals{});
  EXPECT_EQ(cache.GetTotals("a", "!all!"), T(0, 10, 0, 1));
  EXPECT_EQ(cache.GetTotals("b", "!current_session!"), T(20, 0, 1, 0));

  cache.ClearAll();
  EXPECT_TRUE(cache.Keys().empty());
  cache.AddTraffic("a", "p", 5, kSent, false);
  EXPECT_EQ(cache.GetTotals("a", "!all!"), T(0, 5, 0, 1));
}

}  // namespace
}  // namespace service
