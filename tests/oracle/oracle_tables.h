#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/oracle/model_oracle.h"

namespace oracle {

// The oracle's answers, computed once by make_oracle_tables into the build
// tree and read by the tests: this is how they reach the renderer's tests on
// a CPU that is only emulated, and pictures as large as the tests' screen.

// The step count of every pixel that a drawing visits at an extent of up to
// 1920 x 1200, the screen the tests run on.
class StepTable {
 public:
  static constexpr std::int32_t kHalfWidth = 960;
  static constexpr std::int32_t kHalfHeight = 600;

  static constexpr std::size_t kColumns = 2 * kHalfWidth + 1;
  static constexpr std::size_t kRows = 2 * kHalfHeight + 1;

  static bool covers(std::int32_t col, std::int32_t row) {
    return -kHalfWidth <= col && col <= kHalfWidth && -kHalfHeight <= row && row <= kHalfHeight;
  }

  explicit StepTable(std::vector<std::uint8_t> steps);
  // Reads a table written by save(); throws std::runtime_error if it cannot.
  static StepTable load(const std::string& path);
  void save(const std::string& path) const;

  int steps(std::int32_t col, std::int32_t row) const;

 private:
  std::vector<std::uint8_t> steps_;  // row-major from (-kHalfWidth, -kHalfHeight)
};

struct TracedPoint {
  std::int32_t col;
  std::int32_t row;
  Trace trace;
};

void saveTraces(const std::vector<TracedPoint>& traces, const std::string& path);
std::vector<TracedPoint> loadTraces(const std::string& path);

void saveConstants(const ModelConstants& constants, const std::string& path);
ModelConstants loadConstants(const std::string& path);

// The shade of magenta for a step count, and the colour value it makes, as
// the picture's definition gives them: c = 9k mod 255, red = blue = c. The
// tests' one statement of it, apart from the renderer's.
constexpr std::uint8_t shadeForSteps(int steps) { return static_cast<std::uint8_t>(steps * 9 % 255); }
constexpr std::uint32_t colourForSteps(int steps) { return shadeForSteps(steps) + 65536u * shadeForSteps(steps); }

}  // namespace oracle
