#include "render/newton_steps.h"

#include "render/newton_iteration.h"

namespace render {

// The one instantiation the program runs pixel by pixel, watched by
// nobody; the tests watch the same template (newton_iteration.h). Out of
// line: the row kernel (newton_rows.cpp) calls it where the CPU has no
// lanes.
[[gnu::noinline]] int newtonSteps(std::int32_t col, std::int32_t row) {
  NoObserver none;
  return observedNewtonSteps(col, row, none);
}

}  // namespace render
