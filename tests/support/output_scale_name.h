#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

// The name of a test case run at a compositor's output scale: "x1", "x2".
// Appended, not "x" + std::to_string(...): GCC 12 warns of that
// (-Wrestrict) wrongly, and the warning fails the build.
inline std::string outputScaleName(const ::testing::TestParamInfo<int>& scale) {
  std::string name = "x";
  name += std::to_string(scale.param);
  return name;
}

}  // namespace support
