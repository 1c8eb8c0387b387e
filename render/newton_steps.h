#pragma once

#include <cstdint>

namespace render {

inline constexpr int kStepLimit = 50;

// How many Newton steps for z^3 - 1 the start point of the pixel at offset
// (col, row) from the centre takes before it settles, runs off or reaches
// the step limit, in the extended arithmetic this CPU has (see extended.h).
int newtonSteps(std::int32_t col, std::int32_t row);

}  // namespace render
