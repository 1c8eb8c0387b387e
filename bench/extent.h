#pragma once

#include <string>

#include "ui/geometry.h"

namespace bench {

// The client size a benchmark draws at.
using Extent = ui::TSize;

// A benchmark's name at an extent, e.g. "Kernel/650x512".
inline std::string nameAt(const char* what, const Extent& extent) {
  return std::string(what) + "/" + std::to_string(extent.width) + "x" + std::to_string(extent.height);
}

}  // namespace bench
