/*
 * Keeps the oracle's step counts, traces and constants in headerless binary files and reads them
 * back. Each save function has a load function that must read the same fields in the same order
 * and widths, since nothing in a file names its layout. The loaders check the stream once, after
 * the last read, and also require the file to end there, so a short file and an overlong one both
 * throw.
 */
#include "tests/oracle/oracle_tables.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace oracle {
namespace {

// Copies the bytes as they lie in memory, so a file suits only machines with the same byte order
// and type sizes.
template <class T>
void write(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T read(std::ifstream& in) {
  // Once the stream has failed, later reads leave this zero, so a loader can run on to its final
  // check.
  T value{};
  in.read(reinterpret_cast<char*>(&value), sizeof value);
  return value;
}

std::ifstream openForReading(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the oracle's table " + path + " (built by make_oracle_tables)");
  return in;
}

std::ofstream openForWriting(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

}  // namespace

// The size must be exactly 1921 * 1201 = 2307121, which lets steps() index after checking only the
// coordinates.
StepTable::StepTable(std::vector<std::uint8_t> steps) : steps_(std::move(steps)) {
  if (steps_.size() != kColumns * kRows) throw std::invalid_argument("a step table of the wrong size");
}

StepTable StepTable::load(const std::string& path) {
  std::ifstream in = openForReading(path);
  std::vector<std::uint8_t> steps(kColumns * kRows);
  in.read(reinterpret_cast<char*>(steps.data()), static_cast<std::streamsize>(steps.size()));
  if (!in || in.peek() != std::ifstream::traits_type::eof())
    throw std::runtime_error("the oracle's table " + path + " has the wrong size");
  return StepTable(std::move(steps));
}

void StepTable::save(const std::string& path) const {
  std::ofstream out = openForWriting(path);
  out.write(reinterpret_cast<const char*>(steps_.data()), static_cast<std::streamsize>(steps_.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int StepTable::steps(std::int32_t col, std::int32_t row) const {
  if (!covers(col, row)) throw std::out_of_range("the oracle's table ends at 1920 x 1200");
  // The offsets shift both coordinates to start at zero, and the range check above keeps the casts
  // from wrapping: (-960, -600) gives index 0, and (0, 0) gives 600 * 1921 + 960 = 1153560.
  return steps_[static_cast<std::size_t>(row + kHalfHeight) * kColumns + static_cast<std::size_t>(col + kHalfWidth)];
}

// Each point: col, row, step count, then the stored doubles.
void saveTraces(const std::vector<TracedPoint>& traces, const std::string& path) {
  std::ofstream out = openForWriting(path);
  write(out, static_cast<std::uint32_t>(traces.size()));
  for (const auto& [col, row, trace] : traces) {
    write(out, col);
    write(out, row);
    write(out, static_cast<std::int32_t>(trace.steps));
    // No length is written: loadTraces derives it from the step count, so the two must agree.
    for (const double value : trace.stored) write(out, value);
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<TracedPoint> loadTraces(const std::string& path) {
  std::ifstream in = openForReading(path);
  std::vector<TracedPoint> traces(read<std::uint32_t>(in));
  for (auto& [col, row, trace] : traces) {
    col = read<std::int32_t>(in);
    row = read<std::int32_t>(in);
    trace.steps = read<std::int32_t>(in);
    // Checked before the resize, where a negative count would become a huge size.
    if (trace.steps < 0 || trace.steps > 50) throw std::runtime_error("the oracle's traces " + path + " are damaged");
    trace.stored.resize(kStoresAtStart + kStoresPerStep * static_cast<std::size_t>(trace.steps));
    for (double& value : trace.stored) value = read<double>(in);
  }
  if (!in || in.peek() != std::ifstream::traits_type::eof())
    throw std::runtime_error("the oracle's traces " + path + " are damaged");
  return traces;
}

void saveConstants(const ModelConstants& constants, const std::string& path) {
  std::ofstream out = openForWriting(path);
  // Writing the members singly keeps any struct padding out of the file.
  for (const ExtendedValue& value :
       {constants.unitsPerPixel, constants.newtonFactor, constants.escapeBound, constants.settleBound}) {
    write(out, value.significand);
    write(out, value.exponent);
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

ModelConstants loadConstants(const std::string& path) {
  std::ifstream in = openForReading(path);
  ModelConstants constants;
  // Same order as in saveConstants; four values of 8 + 4 bytes make a file of 48 bytes.
  for (ExtendedValue* value :
       {&constants.unitsPerPixel, &constants.newtonFactor, &constants.escapeBound, &constants.settleBound}) {
    value->significand = read<std::uint64_t>(in);
    value->exponent = read<std::int32_t>(in);
  }
  if (!in || in.peek() != std::ifstream::traits_type::eof())
    throw std::runtime_error("the oracle's constants " + path + " are damaged");
  return constants;
}

}  // namespace oracle
