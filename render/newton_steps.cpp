#include "render/newton_steps.h"

#include "render/newton_iteration.h"

namespace render {

int newtonSteps(std::int32_t col, std::int32_t row) {
#if defined(NEWTON_FRACTAL_HARDWARE_EXTENDED)
  return newtonStepsIn<long double>(col, row);
#else
  return softwareNewtonSteps(col, row);
#endif
}

}  // namespace render
