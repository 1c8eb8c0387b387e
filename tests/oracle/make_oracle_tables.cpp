// Computes the numeric model's oracle tables into a folder of the build tree:
// the model's constants, the traces of the chosen start points and the step counts of every pixel
// up to 1920 x 1200. The tests read them; on an emulated CPU they are the
// oracle's results computed on this one.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "tests/oracle/model_oracle.h"
#include "tests/oracle/oracle_tables.h"
#include "tests/oracle/start_points.h"

namespace {

std::vector<oracle::TracedPoint> traceStartPoints() {
  std::vector<oracle::TracedPoint> traces;
  for (const auto [col, row] : oracle::startPoints()) traces.push_back({col, row, oracle::modelTrace(col, row)});
  return traces;
}

// Rows are dealt out to all cores: the oracle takes about 8 us a pixel.
oracle::StepTable stepTable() {
  using oracle::StepTable;
  std::vector<std::uint8_t> steps(StepTable::kColumns * StepTable::kRows);
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned worker = 0; worker < workers; ++worker) {
    threads.emplace_back([&steps, worker, workers] {
      for (std::size_t index = worker; index < StepTable::kRows; index += workers) {
        const auto row = static_cast<std::int32_t>(index) - StepTable::kHalfHeight;
        for (std::int32_t col = -StepTable::kHalfWidth; col <= StepTable::kHalfWidth; ++col)
          steps[index * StepTable::kColumns + static_cast<std::size_t>(col + StepTable::kHalfWidth)] =
              static_cast<std::uint8_t>(oracle::modelSteps(col, row));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return StepTable(std::move(steps));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_oracle_tables FOLDER\n");
    return 2;
  }
  try {
    const std::string folder = argv[1];
    oracle::saveConstants(oracle::modelConstants(), folder + "/constants.bin");
    oracle::saveTraces(traceStartPoints(), folder + "/traces.bin");
    stepTable().save(folder + "/steps-1920x1200.bin");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_oracle_tables: %s\n", error.what());
    return 1;
  }
  return 0;
}
