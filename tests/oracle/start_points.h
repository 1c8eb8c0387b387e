#pragma once

#include <cstdint>
#include <vector>

namespace oracle {

struct StartPoint {
  std::int32_t col;
  std::int32_t row;
};

// The start points whose whole trajectories the kernel is checked on, chosen
// to find faults (see start_points.cpp for why each group is there).
std::vector<StartPoint> startPoints();

}  // namespace oracle
