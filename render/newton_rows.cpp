#include "render/newton_rows.h"

#include "render/newton_steps.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/em_macros.h>
// Exported from the WebAssembly module by the function itself, whatever its
// name: binaryen inlines no exported function, so ASYNCIFY, which
// instruments the drawing that calls it, leaves it as it is.
#define NEWTON_FRACTAL_KERNEL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define NEWTON_FRACTAL_KERNEL_EXPORT
#endif

// Which lane kernels this build holds (render/CMakeLists.txt builds their
// sources): AVX2 and AVX-512 on x86-64, NEON on 64-bit ARM, SIMD128 in
// WebAssembly.
#define NEWTON_FRACTAL_LANE_KERNEL(isa)                                                                      \
  namespace render::isa {                                                                                    \
  void rowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps, LaneStores* stores); \
  void quantities(LaneQuantity quantity, const double* a, const double* b, const double* c, double* out,     \
                  std::int32_t count);                                                                       \
  }
#if defined(NEWTON_FRACTAL_LANES_X86)
NEWTON_FRACTAL_LANE_KERNEL(avx2)
NEWTON_FRACTAL_LANE_KERNEL(avx512)
#endif
#if defined(NEWTON_FRACTAL_LANES_NEON)
NEWTON_FRACTAL_LANE_KERNEL(neon)
#endif
#if defined(NEWTON_FRACTAL_LANES_SIMD128)
NEWTON_FRACTAL_LANE_KERNEL(simd128)
#endif

namespace render {

namespace {

// The fastest tier this CPU runs. On x86-64, the CPU's and the system's
// own answer (GCC's and clang's CPU model, which asks CPUID and, for the
// AVX registers, XGETBV), weighed by x86LaneTier.
LaneTier chooseLaneTier() {
#if defined(NEWTON_FRACTAL_LANES_X86)
  __builtin_cpu_init();
  X86Features cpu;
  cpu.avx2 = __builtin_cpu_supports("avx2");
  cpu.fma = __builtin_cpu_supports("fma");
  cpu.avx512f = __builtin_cpu_supports("avx512f");
  cpu.avx512dq = __builtin_cpu_supports("avx512dq");
  cpu.avx512vl = __builtin_cpu_supports("avx512vl");
  return x86LaneTier(cpu);
#elif defined(NEWTON_FRACTAL_LANES_NEON)
  return LaneTier::neon;
#elif defined(NEWTON_FRACTAL_LANES_SIMD128)
  return LaneTier::simd128;
#else
  return LaneTier::none;
#endif
}

}  // namespace

// AVX-512's kernel is built with AVX-512 F, DQ, VL and FMA, and F brings
// AVX2 with it; AVX2's with AVX2 and FMA (render/CMakeLists.txt). A CPU
// without one of them, or a virtual one that masks it, would end the
// first drawing with SIGILL in that kernel.
LaneTier x86LaneTier(const X86Features& cpu) {
  if (cpu.avx512f && cpu.avx512dq && cpu.avx512vl && cpu.avx2 && cpu.fma) return LaneTier::avx512;
  if (cpu.avx2 && cpu.fma) return LaneTier::avx2;
  return LaneTier::none;
}

LaneTier laneTier() {
  static const LaneTier chosen = chooseLaneTier();
  return chosen;
}

bool laneTierBuilt(LaneTier tier) {
  switch (tier) {
#if defined(NEWTON_FRACTAL_LANES_X86)
    case LaneTier::avx2:
    case LaneTier::avx512:
      return true;
#endif
#if defined(NEWTON_FRACTAL_LANES_NEON)
    case LaneTier::neon:
      return true;
#endif
#if defined(NEWTON_FRACTAL_LANES_SIMD128)
    case LaneTier::simd128:
      return true;
#endif
    default:
      return false;
  }
}

void LaneStores::stored(std::int32_t pixel, double value) {
  if (static_cast<std::size_t>(pixel) >= pixels.size()) pixels.resize(static_cast<std::size_t>(pixel) + 1);
  pixels[static_cast<std::size_t>(pixel)].push_back(value);
}

void laneRowSteps(LaneTier tier, std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps,
                  [[maybe_unused]] LaneStores* stores) {
  switch (tier) {
#if defined(NEWTON_FRACTAL_LANES_X86)
    case LaneTier::avx2:
      return avx2::rowSteps(row, firstCol, count, steps, stores);
    case LaneTier::avx512:
      return avx512::rowSteps(row, firstCol, count, steps, stores);
#endif
#if defined(NEWTON_FRACTAL_LANES_NEON)
    case LaneTier::neon:
      return neon::rowSteps(row, firstCol, count, steps, stores);
#endif
#if defined(NEWTON_FRACTAL_LANES_SIMD128)
    case LaneTier::simd128:
      return simd128::rowSteps(row, firstCol, count, steps, stores);
#endif
    default:
      for (std::int32_t i = 0; i < count; ++i) steps[i] = newtonSteps(firstCol + i, row);
  }
}

void laneQuantities(LaneTier tier, [[maybe_unused]] LaneQuantity quantity, [[maybe_unused]] const double* a,
                    [[maybe_unused]] const double* b, [[maybe_unused]] const double* c,
                    [[maybe_unused]] double* out, [[maybe_unused]] std::int32_t count) {
  switch (tier) {
#if defined(NEWTON_FRACTAL_LANES_X86)
    case LaneTier::avx2:
      return avx2::quantities(quantity, a, b, c, out, count);
    case LaneTier::avx512:
      return avx512::quantities(quantity, a, b, c, out, count);
#endif
#if defined(NEWTON_FRACTAL_LANES_NEON)
    case LaneTier::neon:
      return neon::quantities(quantity, a, b, c, out, count);
#endif
#if defined(NEWTON_FRACTAL_LANES_SIMD128)
    case LaneTier::simd128:
      return simd128::quantities(quantity, a, b, c, out, count);
#endif
    default:
      return;
  }
}

// The drawing's kernel: out of line, and exported from the web build, so
// that it is not made part of the asyncified drawing (app/CMakeLists.txt).
[[gnu::noinline]] NEWTON_FRACTAL_KERNEL_EXPORT void newtonRowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps) {
  laneRowSteps(laneTier(), row, firstCol, count, steps);
}

}  // namespace render
