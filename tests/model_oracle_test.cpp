// The renderer's kernel against the oracle of the numeric model: the step
// count and every value it stores as a double, for the hardware's extended
// arithmetic and for the software types, and the step counts of whole
// pictures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layout/form_layout.h"
#include "render/extended.h"
#include "render/newton_iteration.h"
#include "render/newton_steps.h"
#include "tests/oracle/built_tables.h"
#include "tests/support/described_points.h"
#include "tests/support/visited_pixels.h"

namespace oracle {
void PrintTo(const ExtendedValue& value, std::ostream* out) {
  *out << "0x" << std::hex << value.significand << std::dec << " * 2^" << value.exponent;
}
}  // namespace oracle

namespace {

// The designed client area, where the picture's hash and every pixel are checked.
const ui::TSize kDesigned = layout::designedLayout().client;

// Writes down every value the kernel stores as a double, in order; a pixel
// begun again in another type starts the list anew.
struct Recorder {
  std::vector<double> stores;
  void stored(double value) { stores.push_back(value); }
  void restarted() { stores.clear(); }
  void computedIn(render::SoftwareTier) {}
};

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Which stored quantity the i-th store of a trace is.
std::string storeName(std::size_t index) {
  if (index < oracle::kStoresAtStart) return index == 0 ? "x at the start" : "y at the start";
  static const char* const names[] = {"m", "x", "y", "dx", "dy"};
  const std::size_t inStep = index - oracle::kStoresAtStart;
  return std::string(names[inStep % oracle::kStoresPerStep]) + " of step " +
         std::to_string(inStep / oracle::kStoresPerStep + 1);
}

template <class E>
struct KernelAgainstOracle : ::testing::Test {};

#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87)
using Arithmetics = ::testing::Types<long double, render::SoftExtended, render::NormalExtended>;
#else
using Arithmetics = ::testing::Types<render::SoftExtended, render::NormalExtended>;
#endif

class ArithmeticName {
 public:
  template <class E>
  static std::string GetName(int) {
    if (std::is_same_v<E, long double>) return "Hardware";
    return std::is_same_v<E, render::SoftExtended> ? "Software" : "SoftwareNormalNumbersOnly";
  }
};

// Whether the kernel's run in E gave an answer at all: the type for normal
// numbers declines some points, which the drawing then computes in
// SoftExtended.
template <class E>
bool answered() {
  if constexpr (std::is_same_v<E, render::NormalExtended>) {
    const bool declined = render::NormalExtended::declined();
    render::NormalExtended::clearDeclined();
    return !declined;
  }
  return true;
}
TYPED_TEST_SUITE(KernelAgainstOracle, Arithmetics, ArithmeticName);

oracle::ExtendedValue valueOf(const render::SoftExtended& value) {
  return {value.significand(), value.exponent() - 16383 - 63};
}

oracle::ExtendedValue valueOf(render::NormalExtended value) { return valueOf(value.value()); }

#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87)
oracle::ExtendedValue valueOf(long double value) {
  unsigned char bytes[sizeof value] = {};
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {significand, (signAndExponent & 0x7FFF) - 16383 - 63};
}
#endif

TYPED_TEST(KernelAgainstOracle, ConstantsAreTheModels) {
  using C = render::ModelConstants<TypeParam>;
  const oracle::ModelConstants& model = oracle::builtConstants();
  EXPECT_EQ(valueOf(C::unitsPerPixel), model.unitsPerPixel) << "0.005";
  EXPECT_EQ(valueOf(C::newtonFactor), model.newtonFactor) << "2/3";
  EXPECT_EQ(valueOf(C::escapeBound), model.escapeBound) << "1 000 000";
  EXPECT_EQ(valueOf(C::settleBound), model.settleBound) << "10^-6";
}

// Compares the steps and the stored values of each of the oracle's traced
// start points with what `run(col, row, recorder)` gives; `answered()` says
// whether the run gave an answer at all. Counts what it compared.
template <class Run, class Answered>
void compareWithTheTraces(Run run, Answered answered) {
  long points = 0, values = 0, wrong = 0, declined = 0;
  for (const auto& [col, row, expected] : oracle::builtTraces()) {
    Recorder recorder;
    answered();
    const int steps = run(col, row, recorder);
    const std::vector<double>& stored = recorder.stores;
    if (!answered()) {
      ++declined;
      continue;
    }
    ++points;
    values += static_cast<long>(expected.stored.size());
    // By value under other names: clang 14 captures no structured binding,
    // and clang 19 warns where a capture shadows one.
    const auto where = [at_col = col, at_row = row] {
      return testing::Message() << "start point (" << at_col << ", " << at_row << "): ";
    };
    if (steps != expected.steps) {
      ++wrong;
      ADD_FAILURE() << where() << steps << " steps, the model takes " << expected.steps;
    }
    if (stored.size() != expected.stored.size()) {
      ++wrong;
      ADD_FAILURE() << where() << stored.size() << " values stored as doubles, the model stores "
                    << expected.stored.size();
      continue;
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (bitsOf(stored[i]) == bitsOf(expected.stored[i])) continue;
      if (++wrong <= 10)
        ADD_FAILURE() << where() << storeName(i) << " is " << std::hexfloat << stored[i] << ", the model's "
                      << expected.stored[i];
      break;
    }
    if (wrong > 10) break;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(points, 4000);
  std::printf("%ld start points, %ld stored values compared, %ld points declined\n", points, values, declined);
}

TYPED_TEST(KernelAgainstOracle, StoresEveryValueTheModelStores) {
  compareWithTheTraces([](std::int32_t col, std::int32_t row,
                          Recorder& recorder) { return render::newtonStepsIn<TypeParam>(col, row, recorder); },
                       answered<TypeParam>);
}

// The entries the drawing calls, through the instantiation it runs: the
// type they compute in, and each stored operation's order, are the model's.
TEST(KernelAgainstOracle, TheDrawingsEntryStoresEveryValueTheModelStores) {
  const auto always = [] { return true; };
  compareWithTheTraces([](std::int32_t col, std::int32_t row,
                          Recorder& recorder) { return render::observedNewtonSteps(col, row, recorder); },
                       always);
}

TEST(KernelAgainstOracle, TheSoftwareEntryStoresEveryValueTheModelStores) {
  const auto always = [] { return true; };
  compareWithTheTraces([](std::int32_t col, std::int32_t row,
                          Recorder& recorder) { return render::observedSoftwareNewtonSteps(col, row, recorder); },
                       always);
}

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
// The fast path with split products, which the software entry takes only on
// a CPU without a fused multiply-add, forced here on any: so that it is
// held to the model on the machine that runs the tests too.
TEST(KernelAgainstOracle, TheFastPathWithSplitProductsStoresEveryValueTheModelStores) {
  const auto always = [] { return true; };
  compareWithTheTraces(
      [](std::int32_t col, std::int32_t row, Recorder& recorder) {
        return render::observedCertifiedNewtonSteps<render::SplitProducts>(col, row, recorder);
      },
      always);
}
#endif

// What the drawing calls: the hardware's arithmetic where there is one, and
// the software kernel on every CPU; the fast path with split products,
// which the kernel takes where the CPU has no fused multiply-add; and the
// software types alone, which it takes where doubles are not rounded at
// every operation.
struct StepCounter {
  const char* name;
  int (*steps)(std::int32_t col, std::int32_t row);
};
int extendedSoftwareNewtonSteps(std::int32_t col, std::int32_t row) {
  render::NoObserver none;
  return render::observedExtendedSoftwareNewtonSteps(col, row, none);
}
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
int splitProductsNewtonSteps(std::int32_t col, std::int32_t row) {
  render::NoObserver none;
  return render::observedCertifiedNewtonSteps<render::SplitProducts>(col, row, none);
}
#endif
const StepCounter kStepCounters[] = {{"newtonSteps", render::newtonSteps},
                                     {"softwareNewtonSteps", render::softwareNewtonSteps},
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
                                     {"the fast path with split products", splitProductsNewtonSteps},
#endif
                                     {"the software types alone", extendedSoftwareNewtonSteps}};

TEST(KernelAgainstOracle, StepCountsOfTheChosenPoints) {
  for (const auto& counter : kStepCounters)
    for (const auto& [col, row, expected] : oracle::builtTraces())
      EXPECT_EQ(counter.steps(col, row), expected.steps) << counter.name << " (" << col << ", " << row << ")";
}

TEST(KernelAgainstOracle, StepCountsOfEveryPixelAtTheDesignedExtent) {
  for (const auto& counter : kStepCounters) {
    long wrong = 0;
    support::forEachVisitedPixel(kDesigned.width, kDesigned.height, [&](std::int32_t col, std::int32_t row) {
      if (counter.steps(col, row) != oracle::builtStepTable().steps(col, row) && ++wrong <= 5)
        ADD_FAILURE() << counter.name << " (" << col << ", " << row << ")";
    });
    EXPECT_EQ(wrong, 0) << counter.name;
  }
}

// The oracle's own answers to the Part's figures, which also show that the
// table is the model's and not some other picture's.
TEST(Oracle, AgreesWithTheDescribedPicture) {
  const oracle::StepTable& table = oracle::builtStepTable();
  for (const auto& point : support::kDescribedPoints)
    EXPECT_EQ(table.steps(point.col, point.row), point.steps) << point.what;
  int largest = 0, zeros = 0;
  for (std::int32_t row = -256; row <= 199; ++row)
    for (std::int32_t col = -325; col <= 306; ++col) {
      largest = std::max(largest, table.steps(col, row));
      zeros += table.steps(col, row) == 0;
    }
  EXPECT_EQ(largest, 45);
  EXPECT_EQ(zeros, 1);
}

// The hash of the step counts at 650 x 512 that the renderer's tests hold
// every CPU to is the oracle's.
TEST(Oracle, GivesTheGoldenStepCountHash) {
  const auto steps = [](std::int32_t col, std::int32_t row) { return oracle::builtStepTable().steps(col, row); };
  EXPECT_EQ(support::stepCountHash(kDesigned.width, kDesigned.height, steps), NEWTON_FRACTAL_X86_STEP_HASH_650x512);
}

}  // namespace
