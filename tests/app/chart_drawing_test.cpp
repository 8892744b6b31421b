#include "app/chart_drawing.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ChartLabelStepTest, LabelsKeepTheirStepUnlessNeighboursWouldRunTogether) {
  // Hour labels of the 12-hour form at 96 dpi: "1A".."9A" and "1P".."9P" 12 pixels wide, "10A",
  // "11A", "12P" and the like 18.
  auto twelve_hour = [](int bar) { return (bar + 1) % 12 >= 10 || (bar + 1) % 12 == 0 ? 18 : 12; };
  auto digits = [](int bar) { return bar + 1 >= 10 ? 12 : 6; };
  const struct {
    int bars;
    double slot;
    std::function<int(int)> width;
    int step;
  } kCases[] = {
      {12, 17.0, digits, 1},        // months: every bar
      {31, 7.0, digits, 3},         // days: every third bar fits two digits
      {24, 8.4, digits, 2},         // hours in 24-hour form on 240 pixels: every second bar
      {24, 8.4, twelve_hour, 3},    // "9A" and "11A" would touch on 240 pixels: every third bar
      {24, 11.7, twelve_hour, 2},   // in landscape they keep apart at every second bar
      {24, 16.75, twelve_hour, 2},  // and at 480 pixels
      {24, 0.5, digits, 24},        // nowhere near: a single label
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ChartLabelStep(c.bars, c.slot, c.width, 2), c.step)
        << c.bars << " bars, slot " << c.slot;
  }
}

}  // namespace
}  // namespace app
