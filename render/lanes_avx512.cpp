// The lane kernel for x86-64 with AVX-512 F, DQ and VL: eight lanes. Built
// with -mavx512f -mavx512dq -mavx512vl -mfma (render/CMakeLists.txt) and run
// only where the CPU has them all (newton_rows.cpp).
#include <immintrin.h>

#include "render/lane_rows.h"

namespace render::avx512 {
namespace {

struct Isa {
  using Value = double __attribute__((vector_size(64)));
  using Mask = long long __attribute__((vector_size(64)));
  static constexpr int kLanes = 8;
  static unsigned bits(Mask mask) { return _mm512_movepi64_mask(reinterpret_cast<__m512i>(mask)); }
  static Value fma(Value a, Value b, Value c) { return _mm512_fmadd_pd(a, b, c); }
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

}  // namespace render::avx512
