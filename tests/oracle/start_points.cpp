#include "tests/oracle/start_points.h"

#include <limits>

#include "tests/support/described_points.h"

namespace oracle {

std::vector<StartPoint> startPoints() {
  std::vector<StartPoint> points = {
      // The corners of 1920 x 1080 and 4000 x 3000.
      {-960, -540},
      {960, -540},
      {-960, 540},
      {960, 540},
      {-2000, -1500},
      {2000, -1500},
      {-2000, 1500},
      {2000, 1500},
      // Start points exactly on the escape circle |z| = 1000, where x and y
      // are exact: the strict test stops them before the first step.
      {200000, 0},
      {-200000, 0},
      {0, 200000},
      {120000, 160000},
      {-120000, 160000},
      {199999, 0},
      // Within 1000 pixels of the centre, the trajectories that come nearest
      // to the escape bound (relative distances 8e-5 to 5e-3) and to the
      // settle bound (3e-6 to 8e-6), found by a search over all of them.
      {514, -885},
      {514, 885},
      {-285, -1},
      {-285, 1},
      {515, -885},
      {515, 885},
      {339, -595},
      {339, 595},
      {943, -964},
      {943, 964},
      {96, -162},
      {96, 162},
      {-525, -191},
      {-525, 191},
      {-473, -913},
      {-473, 913},
      // Far out, some of the few that reach the step limit (50) or one short
      // of it (49), found by a search over 12001 x 12001 pixels.
      {2460, -5989},
      {3868, -5983},
      {4506, -5827},
      {4497, -5830},
      // The extremes of the offsets' type.
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
  };
  // The points the picture's definition names.
  for (const auto& point : support::kDescribedPoints) points.push_back({point.col, point.row});
  // Next to the origin: thrown far out, or (a few pixels away) not quite.
  for (std::int32_t row = -4; row <= 4; ++row)
    for (std::int32_t col = -4; col <= 4; ++col) points.push_back({col, row});
  // Both axes, where one coordinate is and stays exactly zero.
  for (std::int32_t col = -325; col <= 325; col += 3) points.push_back({col, 0});
  for (std::int32_t row = -256; row <= 256; row += 3) points.push_back({0, row});
  // A fixed sample across the paint box at the designed extent: 71 x 57 pixels.
  for (std::int32_t row = -256; row <= 199; row += 8)
    for (std::int32_t col = -325; col <= 306; col += 9) points.push_back({col, row});
  return points;
}

}  // namespace oracle
