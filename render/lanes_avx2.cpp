// The lane kernel for x86-64 with AVX2 and FMA: four lanes. Built with
// -mavx2 -mfma (render/CMakeLists.txt) and run only where the CPU has both
// (newton_rows.cpp).
#include <immintrin.h>

#include "render/lane_rows.h"

namespace render::avx2 {
namespace {

struct Isa {
  using Value = double __attribute__((vector_size(32)));
  using Mask = long long __attribute__((vector_size(32)));
  static constexpr int kLanes = 4;
  static unsigned bits(Mask mask) { return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask))); }
  static Value fma(Value a, Value b, Value c) { return _mm256_fmadd_pd(a, b, c); }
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

}  // namespace render::avx2
