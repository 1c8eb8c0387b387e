#pragma once

#include <cstdint>
#include <vector>

namespace render {

// The step counts of a stretch of a row: those of the pixels at offsets
// (firstCol + i, row) from the centre, for i below count, into steps[i];
// each the count newtonSteps gives, computed in lanes where this CPU has a
// lane tier (see laneTier), pixel by pixel elsewhere. The drawing's kernel.
void newtonRowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps);

// The SIMD kernels: the fast path in doubles (certified_model.h) on
// neighbouring pixels of a row, one a lane, each lane certified on its own
// and given the model's value from the software types where its bound
// cannot vouch for one. Each is built for its instruction set alone, in
// its own source and namespace (lanes_*.cpp); which one runs is chosen
// once, from what the CPU has.
enum class LaneTier {
  none,     // no lanes: the drawing computes pixel by pixel (x87, or the software kernel)
  avx2,     // x86-64 with AVX2 and FMA: 4 lanes, fused products
  avx512,   // x86-64 with AVX-512 F, DQ and VL: 8 lanes, fused products
  neon,     // 64-bit ARM: 2 lanes, fused products
  simd128,  // WebAssembly SIMD: 2 lanes, split products
};

// The tier this CPU runs, chosen at the first call.
LaneTier laneTier();

// What an x86-64 CPU offers the lane kernels: each instruction set as the
// CPU and its system report it (one whose registers the system does not
// save, by XGETBV, counts as missing).
struct X86Features {
  bool avx2 = false, fma = false, avx512f = false, avx512dq = false, avx512vl = false;
};
// The fastest tier such a CPU runs: what laneTier takes on x86-64, from
// this CPU's own answers.
LaneTier x86LaneTier(const X86Features& cpu);

// Whether this build holds the tier's code (not whether the CPU runs it).
bool laneTierBuilt(LaneTier tier);

// Each value a lane kernel stores as a double, pixel by pixel, in the
// order the model stores them: what the tests watch.
struct LaneStores {
  std::vector<std::vector<double>> pixels;
  void stored(std::int32_t pixel, double value);
};

// A tier's kernel itself, watched where `stores` is not null. Only for a
// tier that is built and that the CPU runs.
void laneRowSteps(LaneTier tier, std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps,
                  LaneStores* stores = nullptr);

// One quantity of the fast path, for count argument sets, in a tier's
// lanes: out[i] is quantity(a[i], b[i], c[i]) as the kernel has it (a
// comparison as 1 or 0), the lanes the bound cannot vouch for from the
// software types.
enum class LaneQuantity { coordinate, inside, moving, modulus, nextX, nextY, moved };
void laneQuantities(LaneTier tier, LaneQuantity quantity, const double* a, const double* b, const double* c,
                    double* out, std::int32_t count);

}  // namespace render
