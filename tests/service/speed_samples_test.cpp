#include "service/speed_samples.h"

#include <gtest/gtest.h>

namespace service {
namespace {

TEST(SpeedSamplesTest, HighestOfTheLastTwentySeconds) {
  SpeedSamples s;
  struct Step {
    uint32_t total;
    uint32_t at;
    uint32_t want_speed;
  };
  const Step kSteps[] = {
      {0, 100, 0},                           // the first tick only remembers the time
      {1000, 101, 1000}, {1500, 101, 1000},  // same second: the slot moves on, no sample written
      {3500, 102, 2000}, {3600, 103, 2000},
      {400, 104, 2000},  // totals were cleared: the new total is what moved
      {400, 106, 2000},  // two seconds, nothing moved
  };
  for (const Step& step : kSteps) {
    s.Tick(step.total, step.at);
    EXPECT_EQ(s.Current(), step.want_speed) << "at " << step.at;
  }
  EXPECT_EQ(s.sample(7), 0u);  // nothing in two seconds
  // The 2000 sample ages out after 20 further slots; the rescan finds the next highest.
  uint32_t t = 106;
  for (int i = 0; i < 19; ++i) s.Tick(400 + 10 * (i + 1), ++t);
  EXPECT_EQ(s.Current(), 10u);
}

TEST(SpeedSamplesTest, SessionStartAndEndClear) {
  SpeedSamples s;
  s.Tick(0, 1);
  s.Tick(500, 2);
  s.ClearSamples();
  EXPECT_EQ(s.Current(), 0u);
  EXPECT_EQ(s.index(), 2);
  s.Tick(600, 3);
  s.Clear();
  EXPECT_EQ(s.index(), 0);
  EXPECT_EQ(s.Current(), 0u);
}

}  // namespace
}  // namespace service
