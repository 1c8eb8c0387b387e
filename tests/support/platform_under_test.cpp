#include "tests/support/platform_under_test.h"

#include <cstdlib>
#include <stdexcept>

namespace support {
namespace {

std::string environmentOr(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

PlatformUnderTest describe(const std::string& name) {
  PlatformUnderTest platform;
  platform.name = name;
  if (name == "linux") {
    platform.executable = NEWTON_FRACTAL_LINUX_EXECUTABLE;
    platform.heldDrawingProgram = NEWTON_FRACTAL_HELD_DRAWING_PROGRAM;
  } else if (name == "wine") {
    platform.executable = NEWTON_FRACTAL_WINDOWS_EXECUTABLE;
    platform.missing = NEWTON_FRACTAL_WINDOWS_MISSING;
    platform.runner = {"wine"};
    // The tests' own prefix, or the one the installer check installed into.
    platform.environment = {"WINEPREFIX=" + environmentOr("NEWTON_FRACTAL_WINE_PREFIX", NEWTON_FRACTAL_WINE_PREFIX),
                            "WINEDEBUG=-all"};
    platform.designedPositionIsTheFrames = true;
    platform.offersItsOwnIconSizes = false;
    platform.drawsWithSystemFonts = false;
    platform.repaintsOnExpose = false;
    platform.placedByAnXWindowManager = false;
    platform.failuresShowInAMessageBox = true;
  } else if (name == "arm64") {
    platform.executable = NEWTON_FRACTAL_ARM64_EXECUTABLE;
    platform.missing = NEWTON_FRACTAL_ARM64_MISSING;
    platform.runner = {"qemu-aarch64", "-L", "/"};
  } else {
    throw std::invalid_argument("NEWTON_FRACTAL_PLATFORM names no platform: \"" + name + "\"");
  }
  platform.executable = environmentOr("NEWTON_FRACTAL_UNDER_TEST", platform.executable);
  return platform;
}

}  // namespace

std::vector<std::string> PlatformUnderTest::command() const {
  std::vector<std::string> command = runner;
  command.push_back(executable);
  return command;
}

const PlatformUnderTest& platformUnderTest() {
  static const PlatformUnderTest platform = describe(environmentOr("NEWTON_FRACTAL_PLATFORM", "linux"));
  return platform;
}

}  // namespace support
