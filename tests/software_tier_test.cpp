// Which tier the software kernel takes on the CPU that runs it: the fast
// path with fused products where the CPU has a fused multiply-add, with
// split products where it has none (where a fused one would end the
// program with SIGILL at the first press), and the software types alone
// where doubles are not rounded at every operation. The CPU is asked here
// on its own, not through the renderer. Besides natively, ctest runs these
// under qemu-x86_64 as a CPU from before FMA, as two with it (one without
// AVX2), as one with AVX2 but without it, and as one that names it but whose system saves no
// AVX registers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <set>

#include "layout/form_layout.h"
#include "render/newton_iteration.h"
#include "tests/oracle/built_tables.h"
#include "tests/support/visited_pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

using render::SoftwareTier;

// Whether the CPU, and the system for it, runs fused multiply-adds: on x86
// the CPU's own answer (CPUID leaf 1: FMA, and AVX's registers, which the
// instructions use, enabled by the system through XSAVE); every 64-bit ARM
// CPU has them; elsewhere, what the compiler was told of the CPU.
bool cpuFusesMultiplyAdd() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & bit_FMA) == 0 || (ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned stateLow = 0, stateHigh = 0;
  __asm__("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
  return (stateLow & 0x6) == 0x6;  // the SSE and AVX registers' state saved by the system
#elif defined(__aarch64__)
  return true;
#elif defined(__FP_FAST_FMA)
  return true;
#else
  return false;
#endif
}

// The tier that must compute every pixel here.
SoftwareTier expectedTier() {
#if FLT_EVAL_METHOD != 0
  return SoftwareTier::extendedTypes;  // doubles kept wider than double: no error-free sums
#else
  return cpuFusesMultiplyAdd() ? SoftwareTier::fusedProducts : SoftwareTier::splitProducts;
#endif
}

const char* nameOf(SoftwareTier tier) {
  switch (tier) {
    case SoftwareTier::fusedProducts:
      return "the fast path with fused products";
    case SoftwareTier::splitProducts:
      return "the fast path with split products";
    case SoftwareTier::extendedTypes:
      return "the software types alone";
  }
  return "no tier";
}

// Notes the tier each pixel is computed in, and nothing else.
struct TierRecorder {
  std::set<SoftwareTier> tiers;
  void stored(double) {}
  void restarted() {}
  void computedIn(SoftwareTier tier) { tiers.insert(tier); }
};

// Every pixel of the designed picture through the software entry, as the
// program calls it and watched: with the model's step count, and computed
// in the tier this CPU must take.
TEST(SoftwareTier, EveryPixelInTheFastestTierThisCpuRuns) {
  const SoftwareTier expected = expectedTier();
  std::printf("this CPU %s fused multiply-add: %s\n", cpuFusesMultiplyAdd() ? "has a" : "has no", nameOf(expected));
  EXPECT_EQ(nameOf(render::softwareTier()), nameOf(expected));
  const ui::TSize designed = layout::designedLayout().client;
  TierRecorder recorder;
  long wrong = 0;
  support::forEachVisitedPixel(designed.width, designed.height, [&](std::int32_t col, std::int32_t row) {
    const int expectedSteps = oracle::builtStepTable().steps(col, row);
    if ((render::softwareNewtonSteps(col, row) != expectedSteps ||
         render::observedSoftwareNewtonSteps(col, row, recorder) != expectedSteps) &&
        ++wrong <= 5)
      ADD_FAILURE() << "(" << col << ", " << row << ")";
  });
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(recorder.tiers.size(), 1u);
  EXPECT_EQ(nameOf(*recorder.tiers.begin()), nameOf(expected));
}

}  // namespace
