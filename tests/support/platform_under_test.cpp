#include "tests/support/platform_under_test.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "xdrive/kwin_desktop.h"
#include "xdrive/kwin_server.h"
#include "xdrive/mutter_server.h"
#include "xdrive/weston_server.h"

namespace support {
namespace {

// The second argument is used only where the variable is unset: an empty NEWTON_FRACTAL_PLATFORM
// reaches describe() as an empty name and throws, rather than choosing linux.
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
    platform.noTestsWindowManager = "Wine places the Windows program on the desktop itself";
    platform.failuresShowInAMessageBox = true;
  } else if (name == "arm64") {
    platform.executable = NEWTON_FRACTAL_ARM64_EXECUTABLE;
    platform.missing = NEWTON_FRACTAL_ARM64_MISSING;
    // With -L / qemu looks for the ARM loader and libraries under the machine's own root;
    // command() then gives qemu-aarch64 -L / followed by the executable.
    platform.runner = {"qemu-aarch64", "-L", "/"};
  } else if (name == "weston") {
    // The Linux program on a Wayland desktop, through Xwayland.
    platform.executable = NEWTON_FRACTAL_LINUX_EXECUTABLE;
    platform.server = PlatformUnderTest::Server::Weston;
    // A program that is not installed does not throw here: the reason is recorded, and
    // startServer() does not look at it, so it has to be read before a server is started.
    if (access("/usr/bin/weston", X_OK) != 0 || access("/usr/bin/Xwayland", X_OK) != 0)
      platform.serverMissing = "weston or Xwayland is not installed: scripts/test installs weston and xwayland";
    platform.placedElsewhere = "weston places a new window itself, ignoring the position it asks for";
    platform.outputUnreadable = "";
    platform.noTestsWindowManager = "weston is the window manager of its Xwayland";
    platform.keysUnreachable =
        "under weston the keyboard follows the compositor's focus, which XTest does not move: its keys reach no window";
  } else if (name == "kwin") {
    // The same on KDE Plasma's compositor.
    platform.executable = NEWTON_FRACTAL_LINUX_EXECUTABLE;
    platform.server = PlatformUnderTest::Server::Kwin;
    if (access("/usr/bin/kwin_wayland", X_OK) != 0 || access("/usr/bin/Xwayland", X_OK) != 0 ||
        access("/usr/bin/dbus-run-session", X_OK) != 0)
      platform.serverMissing = "kwin_wayland, Xwayland or dbus-run-session is not installed: scripts/test installs "
                               "kwin-wayland, xwayland and dbus";
    platform.outputUnreadable = "";
    platform.noTestsWindowManager = "kwin is the window manager of its Xwayland";
  } else if (name == "mutter") {
    // The same on GNOME's compositor.
    platform.executable = NEWTON_FRACTAL_LINUX_EXECUTABLE;
    platform.server = PlatformUnderTest::Server::Mutter;
    if (access("/usr/bin/mutter", X_OK) != 0 || access("/usr/bin/Xwayland", X_OK) != 0 ||
        access("/usr/bin/dbus-run-session", X_OK) != 0)
      platform.serverMissing =
          "mutter, Xwayland or dbus-run-session is not installed: scripts/test installs mutter, xwayland and dbus";
    platform.outputUnreadable = "mutter shows its output only as a PipeWire screen cast, which the tests do not read";
    platform.noTestsWindowManager = "mutter is the window manager of its Xwayland";
  } else {
    throw std::invalid_argument("NEWTON_FRACTAL_PLATFORM names no platform: \"" + name + "\"");
  }
  // Comes after the branches so that one variable replaces the executable of whichever platform
  // was chosen, while its runner and environment stay: an installed copy under wine is still
  // started through wine.
  platform.executable = environmentOr("NEWTON_FRACTAL_UNDER_TEST", platform.executable);
  return platform;
}

}  // namespace

std::vector<std::string> PlatformUnderTest::command() const {
  std::vector<std::string> command = runner;
  command.push_back(executable);
  return command;
}

std::unique_ptr<xdrive::DisplayServer> PlatformUnderTest::startServer() const {
  if (server == Server::Weston) return std::make_unique<xdrive::WestonServer>();
  if (server == Server::Kwin) {
    // kwin 6 reads its output only where it composites with OpenGL (a GPU's
    // render node): nested on an Xvfb it composites with QPainter into its
    // window there, which is read instead.
    if (xdrive::kwinMajorVersion() >= 6)
      return std::make_unique<xdrive::NestedKwin>(xdrive::NestedKwin::Options{{1920, 1200}, true});
    return std::make_unique<xdrive::KwinServer>();
  }
  if (server == Server::Mutter) return std::make_unique<xdrive::MutterServer>();
  return std::make_unique<xdrive::VirtualServer>();
}

// If describe() throws, the static stays uninitialised and the next call tries again, so each
// caller gets the exception.
const PlatformUnderTest& platformUnderTest() {
  static const PlatformUnderTest platform = describe(environmentOr("NEWTON_FRACTAL_PLATFORM", "linux"));
  return platform;
}

}  // namespace support
