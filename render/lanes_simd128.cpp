// The lane kernel for WebAssembly SIMD: two lanes, with split products, as
// WebAssembly has no fused multiply-add. The web build needs SIMD
// throughout (CMakeLists.txt), so this source is built as every other.
#include <wasm_simd128.h>

#include "render/lane_rows.h"

namespace render::simd128 {
namespace {

struct Isa {
  using Value = double __attribute__((vector_size(16)));
  using Mask = long long __attribute__((vector_size(16)));
  static constexpr int kLanes = 2;
  static unsigned bits(Mask mask) { return wasm_i64x2_bitmask(reinterpret_cast<v128_t>(mask)); }
};

using Kernel = lanes::LaneKernel<lanes::SplitLanes<Isa>>;

}  // namespace

void rowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps, LaneStores* stores) {
  Kernel::rowSteps(row, firstCol, count, steps, stores);
}

void quantities(LaneQuantity quantity, const double* a, const double* b, const double* c, double* out,
                std::int32_t count) {
  Kernel::quantities(quantity, a, b, c, out, count);
}

}  // namespace render::simd128
