// The lane kernels (render/newton_rows.h): which one this CPU takes, asked
// of the CPU here on its own; and each one this CPU runs, through the
// entry the drawing calls, against the oracle: the step count and every
// stored value of the traced start points, in every lane position, and the
// step counts of whole pictures, at the designed extent, the oracle's
// largest, and, against the scalar fast path, a larger one. Besides
// natively, ctest runs these under qemu-x86_64 as CPUs without AVX2, with
// AVX2 but without FMA, with FMA but without AVX2, with both named but their registers not saved by
// the system, and without AVX-512. And the choice on x86-64, for every CPU
// its instruction sets make.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "render/newton_iteration.h"
#include "render/newton_rows.h"
#include "render/newton_steps.h"
#include "tests/oracle/built_tables.h"
#include "tests/support/visited_pixels.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using render::LaneTier;

const char* nameOf(LaneTier tier) {
  switch (tier) {
    case LaneTier::none:
      return "no lanes";
    case LaneTier::avx2:
      return "AVX2 with FMA, 4 lanes";
    case LaneTier::avx512:
      return "AVX-512, 8 lanes";
    case LaneTier::neon:
      return "NEON, 2 lanes";
    case LaneTier::simd128:
      return "WebAssembly SIMD, 2 lanes";
  }
  return "no tier";
}

int lanesOf(LaneTier tier) {
  switch (tier) {
    case LaneTier::avx2:
      return 4;
    case LaneTier::avx512:
      return 8;
    default:
      return 2;
  }
}

#if defined(__x86_64__)
// What the CPU and the system say: CPUID's feature bits, and XCR0's, the
// register state the system saves (SSE and AVX; and AVX-512's opmask and
// upper registers).
struct X86Features {
  bool avx2 = false, fma = false, avx512 = false;
};
X86Features x86Features() {
  X86Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return features;
  const bool fma = (ecx & bit_FMA) != 0;
  unsigned stateLow = 0, stateHigh = 0;
  __asm__("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
  if ((stateLow & 0x6) != 0x6) return features;
  features.fma = fma;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
  features.avx2 = (ebx & bit_AVX2) != 0;
  const bool avx512 = (ebx & bit_AVX512F) && (ebx & bit_AVX512DQ) && (ebx & bit_AVX512VL);
  features.avx512 = avx512 && (stateLow & 0xE0) == 0xE0;
  return features;
}
#endif

// The tier that must draw here, and whether the CPU runs a given tier.
bool cpuRuns(LaneTier tier) {
#if defined(__x86_64__)
  const X86Features cpu = x86Features();
  if (tier == LaneTier::avx512) return cpu.avx512 && cpu.fma;
  if (tier == LaneTier::avx2) return cpu.avx2 && cpu.fma;
  return tier == LaneTier::none;
#elif defined(__aarch64__)
  return tier == LaneTier::neon || tier == LaneTier::none;
#elif defined(__wasm_simd128__)
  return tier == LaneTier::simd128 || tier == LaneTier::none;
#else
  return tier == LaneTier::none;
#endif
}

LaneTier expectedTier() {
  for (LaneTier tier : {LaneTier::avx512, LaneTier::avx2, LaneTier::neon, LaneTier::simd128})
    if (cpuRuns(tier)) return tier;
  return LaneTier::none;
}

const LaneTier kTiers[] = {LaneTier::avx2, LaneTier::avx512, LaneTier::neon, LaneTier::simd128};

// The tiers this build holds and this CPU runs; the others are named, with
// why they are left out.
std::vector<LaneTier> tiersHere() {
  std::vector<LaneTier> here;
  for (LaneTier tier : kTiers) {
    if (!render::laneTierBuilt(tier)) continue;
    if (!cpuRuns(tier)) {
      std::printf("%s: built, but this CPU does not run it: left out\n", nameOf(tier));
      continue;
    }
    here.push_back(tier);
  }
  return here;
}

TEST(LaneTier, TheFastestThisCpuRuns) {
  const LaneTier expected = expectedTier();
  std::printf("this CPU takes %s\n", nameOf(expected));
  EXPECT_STREQ(nameOf(render::laneTier()), nameOf(expected));
  EXPECT_TRUE(expected == LaneTier::none || render::laneTierBuilt(expected)) << nameOf(expected);
}

#if defined(NEWTON_FRACTAL_AVX2_KERNEL_OPTIONS) && defined(NEWTON_FRACTAL_AVX512_KERNEL_OPTIONS)
// The instruction sets a kernel's source is built for, from its options
// ("-mavx2 -mfma"), each as the member of render::X86Features that says
// whether a CPU has it. An option the choice does not know of fails.
std::vector<bool render::X86Features::*> instructionSetsOf(const std::string& options) {
  const struct {
    const char* option;
    bool render::X86Features::*feature;
  } known[] = {{"-mavx2", &render::X86Features::avx2},         {"-mfma", &render::X86Features::fma},
               {"-mavx512f", &render::X86Features::avx512f},   {"-mavx512dq", &render::X86Features::avx512dq},
               {"-mavx512vl", &render::X86Features::avx512vl}};
  std::vector<bool render::X86Features::*> sets;
  std::size_t begin = 0;
  while (begin <= options.size()) {
    const std::size_t end = std::min(options.find(' ', begin), options.size());
    const std::string option = options.substr(begin, end - begin);
    const auto found = std::find_if(std::begin(known), std::end(known),
                                    [&](const auto& one) { return option == one.option; });
    if (found == std::end(known))
      ADD_FAILURE() << "a lane kernel is built with " << option << ", which the choice of tier does not ask the CPU for";
    else
      sets.push_back(found->feature);
    begin = end + 1;
  }
  return sets;
}

// Every CPU the five instruction sets make, AVX-512 without DQ or VL, AVX2
// or AVX-512 without FMA (a virtual CPU that masks it), and each without
// the registers' state saved by the system (which the CPU model reports as
// the set missing) among them: the tier taken is the fastest whose every
// instruction set the CPU has. -mavx512f brings AVX2 with it, so AVX-512's
// kernel needs AVX2's sets too. No emulator here runs AVX-512, so this is
// where its cases are held; the emulated CPUs hold the rest on the
// program's own questions to the CPU.
TEST(LaneTier, EachX86CpuTakesTheFastestKernelItHasEveryInstructionSetOf) {
  std::vector<bool render::X86Features::*> avx2 = instructionSetsOf(NEWTON_FRACTAL_AVX2_KERNEL_OPTIONS);
  std::vector<bool render::X86Features::*> avx512 = instructionSetsOf(NEWTON_FRACTAL_AVX512_KERNEL_OPTIONS);
  avx512.insert(avx512.end(), avx2.begin(), avx2.end());
  bool render::X86Features::*const all[] = {&render::X86Features::avx2, &render::X86Features::fma,
                                            &render::X86Features::avx512f, &render::X86Features::avx512dq,
                                            &render::X86Features::avx512vl};
  const char* names[] = {"AVX2", "FMA", "AVX-512 F", "AVX-512 DQ", "AVX-512 VL"};
  for (unsigned bits = 0; bits < 32; ++bits) {
    render::X86Features cpu;
    std::string has;
    for (unsigned i = 0; i < 5; ++i) {
      cpu.*all[i] = (bits >> i & 1) != 0;
      if (cpu.*all[i]) has.append(has.empty() ? "" : ", ").append(names[i]);
    }
    const auto hasAll = [&cpu](const std::vector<bool render::X86Features::*>& sets) {
      return std::all_of(sets.begin(), sets.end(), [&cpu](bool render::X86Features::*set) { return cpu.*set; });
    };
    const LaneTier expected = hasAll(avx512) ? LaneTier::avx512 : hasAll(avx2) ? LaneTier::avx2 : LaneTier::none;
    EXPECT_STREQ(nameOf(render::x86LaneTier(cpu)), nameOf(expected)) << "a CPU with " << (has.empty() ? "none" : has);
  }
}
#endif

// The step counts of every pixel visited at an extent, in stretches of
// `stretch` pixels of a row (the drawing asks for 256), by `rowSteps`,
// against `expected`. Counts the wrong ones.
template <class RowSteps, class Expected>
long wrongSteps(std::int32_t width, std::int32_t height, std::int32_t stretch, RowSteps rowSteps, Expected expected) {
  long wrong = 0;
  std::vector<int> steps(static_cast<std::size_t>(stretch));
  for (std::int32_t row = -(height / 2); row <= height / 2; ++row)
    for (std::int32_t first = -(width / 2); first <= width / 2; first += stretch) {
      const std::int32_t count = std::min(stretch, width / 2 - first + 1);
      rowSteps(row, first, count, steps.data());
      for (std::int32_t i = 0; i < count; ++i)
        if (steps[static_cast<std::size_t>(i)] != expected(first + i, row) && ++wrong <= 5)
          ADD_FAILURE() << "(" << first + i << ", " << row << "): " << steps[static_cast<std::size_t>(i)];
    }
  return wrong;
}

const auto kOracleSteps = [](std::int32_t col, std::int32_t row) { return oracle::builtStepTable().steps(col, row); };

// The drawing's own entry, whatever tier it takes, over the designed
// picture, in the drawing's stretches and in others that end rows part way
// through a vector; and over the oracle's largest picture.
TEST(LaneTier, TheDrawingsRowEntryGivesTheModelsStepCounts) {
  const ui::TSize designed = layout::designedLayout().client;
  for (const std::int32_t stretch : {render::kRowStretch, 7, 1})
    EXPECT_EQ(wrongSteps(designed.width, designed.height, stretch, render::newtonRowSteps, kOracleSteps), 0)
        << "stretches of " << stretch;
}
TEST(LaneTier, TheDrawingsRowEntryGivesTheModelsStepCountsAtTheOraclesLargest) {
  EXPECT_EQ(wrongSteps(2 * oracle::StepTable::kHalfWidth, 2 * oracle::StepTable::kHalfHeight, render::kRowStretch,
                       render::newtonRowSteps, kOracleSteps),
            0);
}

// Each tier this CPU runs, forced: whole pictures against the oracle, the
// designed one and the oracle's largest.
TEST(LaneTier, EachTierGivesTheModelsStepCountsOfWholePictures) {
  for (LaneTier tier : tiersHere()) {
    const auto rowSteps = [tier](std::int32_t row, std::int32_t first, std::int32_t count, int* steps) {
      render::laneRowSteps(tier, row, first, count, steps);
    };
    const ui::TSize designed = layout::designedLayout().client;
    EXPECT_EQ(wrongSteps(designed.width, designed.height, 13, rowSteps, kOracleSteps), 0) << nameOf(tier);
  }
}
TEST(LaneTier, EachTierGivesTheModelsStepCountsOfWholePicturesAtTheOraclesLargest) {
  for (LaneTier tier : tiersHere()) {
    const auto rowSteps = [tier](std::int32_t row, std::int32_t first, std::int32_t count, int* steps) {
      render::laneRowSteps(tier, row, first, count, steps);
    };
    EXPECT_EQ(wrongSteps(2 * oracle::StepTable::kHalfWidth, 2 * oracle::StepTable::kHalfHeight, 1921, rowSteps,
                         kOracleSteps),
              0)
        << nameOf(tier);
  }
}

// Beyond the oracle's table: 4000 x 3000, against the pixel-by-pixel
// kernel (x87 where there is one, the scalar fast path elsewhere; held to
// the oracle by the tests beside this one), the lanes' rows whole.
TEST(LaneTier, EachTierGivesThePixelByPixelStepCountsAt4000x3000) {
#if defined(__aarch64__)
  GTEST_SKIP() << "64-bit ARM runs under qemu here, where 4000 x 3000 takes minutes: its lanes are held to the "
                  "oracle's pictures above, and x86's and WebAssembly's at 4000 x 3000";
#endif
  const auto scalar = [](std::int32_t col, std::int32_t row) { return render::newtonSteps(col, row); };
  const render::ExtendedPrecisionScope precision;
  for (LaneTier tier : tiersHere()) {
    const auto rowSteps = [tier](std::int32_t row, std::int32_t first, std::int32_t count, int* steps) {
      render::laneRowSteps(tier, row, first, count, steps);
    };
    EXPECT_EQ(wrongSteps(4000, 3000, 4001, rowSteps, scalar), 0) << nameOf(tier);
  }
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every traced start point in every lane position, its neighbours in the
// other lanes (so that lanes stop at different steps, and some take the
// software types' values while others do not): its step count and every
// value it stores, against the oracle's.
TEST(LaneTier, EachTierStoresEveryValueTheModelStoresInEveryLane) {
  for (LaneTier tier : tiersHere()) {
    const int lanes = lanesOf(tier);
    long points = 0, values = 0, wrong = 0;
    for (const auto& [col, row, expected] : oracle::builtTraces()) {
      // Its lane, or the nearest one whose row stretch holds only offsets
      // a pixel can have (at the ends of std::int32_t).
      const std::int64_t wanted = col - static_cast<std::int64_t>(points % lanes);
      const std::int64_t first = std::clamp<std::int64_t>(wanted, INT32_MIN, std::int64_t{INT32_MAX} - lanes);
      const int lane = static_cast<int>(col - first);
      ++points;
      render::LaneStores stores;
      std::vector<int> steps(static_cast<std::size_t>(lanes + 1));
      render::laneRowSteps(tier, row, static_cast<std::int32_t>(first), lanes + 1, steps.data(), &stores);
      const std::vector<double>& stored = stores.pixels.at(static_cast<std::size_t>(lane));
      values += static_cast<long>(stored.size());
      const auto where = [at_col = col, at_row = row, lane, tier] {
        return testing::Message() << nameOf(tier) << ", start point (" << at_col << ", " << at_row << ") in lane "
                                  << lane << ": ";
      };
      if (steps[static_cast<std::size_t>(lane)] != expected.steps && ++wrong <= 10)
        ADD_FAILURE() << where() << steps[static_cast<std::size_t>(lane)] << " steps, the model takes "
                      << expected.steps;
      if (stored.size() != expected.stored.size()) {
        if (++wrong <= 10) ADD_FAILURE() << where() << stored.size() << " values, the model stores " << expected.stored.size();
        continue;
      }
      for (std::size_t i = 0; i < stored.size(); ++i) {
        if (bitsOf(stored[i]) == bitsOf(expected.stored[i])) continue;
        if (++wrong <= 10)
          ADD_FAILURE() << where() << "store " << i << " is " << std::hexfloat << stored[i] << ", the model's "
                        << expected.stored[i];
        break;
      }
    }
    EXPECT_EQ(wrong, 0) << nameOf(tier);
    EXPECT_GT(points, 4000);
    std::printf("%s: %ld start points, %ld stored values compared\n", nameOf(tier), points, values);
  }
}

}  // namespace
