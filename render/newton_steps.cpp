#include "render/newton_steps.h"

#include "render/newton_iteration.h"

namespace render {

// The one instantiation the program runs, watched by nobody; the tests
// watch the same template (newton_iteration.h). Out of line, so that the
// web build's kernel is not made part of the asyncified drawing
// (app/CMakeLists.txt).
[[gnu::noinline]] int newtonSteps(std::int32_t col, std::int32_t row) {
  NoObserver none;
  return observedNewtonSteps(col, row, none);
}

}  // namespace render
