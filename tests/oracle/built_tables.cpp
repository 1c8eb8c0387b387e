#include "tests/oracle/built_tables.h"

namespace oracle {

// NEWTON_FRACTAL_ORACLE_TABLES is the folder the build computed the tables
// into, or another build's (tests/CMakeLists.txt).

const StepTable& builtStepTable() {
  static const StepTable table = StepTable::load(NEWTON_FRACTAL_ORACLE_TABLES "/steps-1920x1200.bin");
  return table;
}

const std::vector<TracedPoint>& builtTraces() {
  static const std::vector<TracedPoint> traces = loadTraces(NEWTON_FRACTAL_ORACLE_TABLES "/traces.bin");
  return traces;
}

const ModelConstants& builtConstants() {
  static const ModelConstants constants = loadConstants(NEWTON_FRACTAL_ORACLE_TABLES "/constants.bin");
  return constants;
}

}  // namespace oracle
