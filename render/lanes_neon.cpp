// The lane kernel for 64-bit ARM: two lanes of NEON, whose fused
// multiply-add every such CPU has.
#include <arm_neon.h>

#include "render/lane_rows.h"

namespace render::neon {
namespace {

struct Isa {
  using Value = double __attribute__((vector_size(16)));
  using Mask = long long __attribute__((vector_size(16)));
  static constexpr int kLanes = 2;
  static unsigned bits(Mask mask) {
    const uint64x2_t lanes = reinterpret_cast<uint64x2_t>(mask);
    return static_cast<unsigned>((vgetq_lane_u64(lanes, 0) & 1) | (vgetq_lane_u64(lanes, 1) & 2));
  }
  static Value fma(Value a, Value b, Value c) {
    return reinterpret_cast<Value>(vfmaq_f64(reinterpret_cast<float64x2_t>(c), reinterpret_cast<float64x2_t>(a),
                                             reinterpret_cast<float64x2_t>(b)));
  }
};

using Kernel = lanes::LaneKernel<lanes::FusedLanes<Isa>>;

}  // namespace

void rowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps, LaneStores* stores) {
  Kernel::rowSteps(row, firstCol, count, steps, stores);
}

void quantities(LaneQuantity quantity, const double* a, const double* b, const double* c, double* out,
                std::int32_t count) {
  Kernel::quantities(quantity, a, b, c, out, count);
}

}  // namespace render::neon
