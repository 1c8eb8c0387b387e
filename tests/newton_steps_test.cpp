// The Newton iteration and its colours, independent of any canvas.
#include "render/newton_steps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "tests/oracle/oracle_tables.h"
#include "tests/support/described_points.h"

namespace {

using render::colourForSteps;
using render::newtonSteps;
using ui::RGBToColor;

TEST(NewtonSteps, DescribedStartPoints) {
  for (const auto& point : support::kDescribedPoints) {
    const int steps = newtonSteps(point.col, point.row);
    EXPECT_EQ(steps, point.steps) << point.what << " (" << point.col << ", " << point.row << ")";
    const std::uint8_t shade = oracle::shadeForSteps(point.steps);
    EXPECT_EQ(colourForSteps(steps), RGBToColor(shade, 0, shade)) << point.what;
  }
}

TEST(NewtonSteps, ShadesWrapAt255) {
  const struct {
    int steps;
    std::uint8_t shade;
  } shades[] = {{0, 0}, {1, 9}, {28, 252}, {29, 6}, {50, 195}};
  for (const auto& entry : shades) {
    EXPECT_EQ(colourForSteps(entry.steps), RGBToColor(entry.shade, 0, entry.shade)) << entry.steps << " steps";
    EXPECT_EQ(colourForSteps(entry.steps), entry.shade + 65536u * entry.shade) << entry.steps << " steps";
  }
}

// The same iteration written wholly in double arithmetic: an independent
// model that must agree with the extended one on every visible pixel.
int doubleSteps(int col, int row) {
  double x = col * 0.005;
  double y = row * 0.005;
  double dx = x;
  double dy = y;
  int k = 0;
  while (x * x + y * y < 1e6 && dx * dx + dy * dy > 1e-6 && k < 50) {
    const double xo = x;
    const double yo = y;
    const double m = (xo * xo + yo * yo) * (xo * xo + yo * yo);
    x = (xo * xo - yo * yo) / (m * 3) + xo * (2.0 / 3.0);
    y = (1 - xo / m) * (yo * (2.0 / 3.0));
    dx = std::fabs(xo - x);
    dy = std::fabs(yo - y);
    ++k;
  }
  return k;
}

TEST(NewtonSteps, DesignedExtentStatistics) {
  // The part of the plane the paint box shows with the window as designed:
  // the paint box's pixels from the centre pixel at half the client size.
  const layout::FormLayout& layout = layout::designedLayout();
  const int kFirstCol = -(layout.client.width / 2), kLastCol = kFirstCol + layout.paintBox.width() - 1;
  const int kFirstRow = -(layout.client.height / 2), kLastRow = kFirstRow + layout.paintBox.height() - 1;
  int largest = 0;
  int zeros = 0;
  int disagreements = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int steps = newtonSteps(col, row);
      largest = std::max(largest, steps);
      if (steps == 0) {
        ++zeros;
        EXPECT_TRUE(col == 0 && row == 0) << "only the centre settles at once, not (" << col << ", " << row << ")";
      }
      if (steps != doubleSteps(col, row)) {
        if (++disagreements <= 5) ADD_FAILURE() << "double model disagrees at (" << col << ", " << row << ")";
      }
    }
  }
  EXPECT_EQ(largest, 45);
  EXPECT_LT(largest, render::kStepLimit);
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
