#include "app/chart_drawing.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ChartLabelStepTest, LabelsKeepTheirStepUnlessTheyWouldRunTogether) {
  const struct {
    int bars;
    double slot;
    int widest;
    int step;
  } kCases[] = {
      {12, 17.0, 12, 1},  // months: every bar
      {31, 7.0, 12, 3},   // days: every third bar fits two digits
      {24, 8.5, 12, 2},   // hours in 24-hour form: every second bar
      {24, 8.5, 20, 3},   // "11A" on a 240-pixel screen: every third bar
      {24, 17.0, 20, 2},  // the same at 480 pixels: every second bar again
      {24, 0.5, 20, 24},  // nowhere near: a single label
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ChartLabelStep(c.bars, c.slot, c.widest, 2), c.step)
        << c.bars << " bars, slot " << c.slot << ", label " << c.widest;
  }
}

}  // namespace
}  // namespace app
