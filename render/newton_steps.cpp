#include "render/newton_steps.h"

#include "render/newton_iteration.h"

namespace render {

int newtonSteps(std::int32_t col, std::int32_t row) { return newtonStepsIn<Extended>(col, row); }

}  // namespace render
