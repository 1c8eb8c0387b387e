#pragma once

#include <vector>

#include "tests/oracle/oracle_tables.h"

namespace oracle {

// The oracle's tables that this build's tests read, each loaded once.
const StepTable& builtStepTable();
const std::vector<TracedPoint>& builtTraces();
const ModelConstants& builtConstants();

}  // namespace oracle
