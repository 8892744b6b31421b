#include "platform/testing/manual_clock.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace {

TEST(ManualClockTest, AdvanceCarriesMillisAndMovesTicks) {
  ManualClock clock(1000);
  clock.Advance(1, 700);
  clock.Advance(0, 400);
  EXPECT_EQ(clock.UtcNow(), 1002u);
  EXPECT_EQ(clock.UtcMillis(), 100u);
  EXPECT_EQ(clock.TickCount(), 2100u);
  clock.Set(500);  // set back by the user: ticks keep running forward
  EXPECT_EQ(clock.UtcNow(), 500u);
  EXPECT_EQ(clock.TickCount(), 2100u);
}

}  // namespace
}  // namespace platform::testing
