#include <cstdint>

#include "render/certified_model.h"
#include "render/newton_model.h"
#include "render/normal_extended.h"
#include "render/soft_extended.h"

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {
namespace exact {
namespace {

// The model's own answer: computed in normal numbers, or, where they
// decline, in the whole arithmetic.
template <class Quantity, class... Arguments>
auto exactly(Quantity quantity, Arguments... arguments) {
  NormalExtended::clearDeclined();
  const auto value = quantity.template operator()<NormalExtended>(arguments...);
  if (!NormalExtended::declined()) return value;
  return quantity.template operator()<SoftExtended>(arguments...);
}

}  // namespace

double coordinate(std::int32_t offset) {
  return exactly([]<class E>(std::int32_t o) { return roundToDouble(NewtonModel<E>::coordinate(o)); }, offset);
}
bool inside(double x, double y) {
  return exactly([]<class E>(double a, double b) { return NewtonModel<E>::inside(a, b); }, x, y);
}
bool moving(double dx, double dy) {
  return exactly([]<class E>(double a, double b) { return NewtonModel<E>::moving(a, b); }, dx, dy);
}
double modulus(double x, double y) {
  return exactly([]<class E>(double a, double b) { return roundToDouble(NewtonModel<E>::modulus(a, b)); }, x, y);
}
double nextX(double x, double y, double m) {
  return exactly([]<class E>(double a, double b, double c) { return roundToDouble(NewtonModel<E>::nextX(a, b, c)); },
                 x, y, m);
}
double nextY(double x, double y, double m) {
  return exactly([]<class E>(double a, double b, double c) { return roundToDouble(NewtonModel<E>::nextY(a, b, c)); },
                 x, y, m);
}
double moved(double from, double to) {
  return exactly([]<class E>(double a, double b) { return roundToDouble(NewtonModel<E>::moved(a, b)); }, from, to);
}

}  // namespace exact
}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render

#endif
