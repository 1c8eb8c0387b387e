#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xdrive/process.h"

namespace support {

// The platform the screen tests run the program on, chosen when they run
// (NEWTON_FRACTAL_PLATFORM: linux, wine, arm64, weston, kwin or mutter), with what it
// shows and does differently: one test body serves every platform, and a
// new platform is one more entry in platform_under_test.cpp.
struct PlatformUnderTest {
  std::string name;
  // The program: the one built for the platform, or the installed or
  // unpacked copy NEWTON_FRACTAL_UNDER_TEST names; `missing` says why there
  // is none where it is empty.
  std::string executable;
  std::string missing;
  std::vector<std::string> runner;       // what runs the executable: an emulator, Wine, or nothing
  std::vector<std::string> environment;  // NAME=value, for the program

  // The X display it runs on: an Xvfb of its own, or a Wayland compositor's
  // Xwayland (weston, kwin or mutter, headless).
  enum class Server { Xvfb, Weston, Kwin, Mutter } server = Server::Xvfb;
  // Where no server can be had here, why (weston not installed, say).
  std::string serverMissing;

  // The designed position is the frame's (Windows; without a window
  // manager Wine's X window is the client area inside that frame), not the
  // client area's (X11, where the toolkit asks for static gravity).
  bool designedPositionIsTheFrames = false;
  // Why the window cannot be seen at its designed position, where it
  // cannot: a compositor that places windows itself.
  std::string placedElsewhere;
  // Why the compositor's own output cannot be read, where it cannot; on a
  // bare X server the screen the tests read is the output.
  std::string outputUnreadable = "an X server's own screen is the output, and every test reads it";
  // The window offers the executable's own icon sizes; Wine offers those
  // Windows asks the form for (the executable's are checked in its resources).
  bool offersItsOwnIconSizes = true;
  // Text is drawn with the system's fonts, one of which must cover Cyrillic.
  bool drawsWithSystemFonts = true;
  // An X expose makes the program repaint; Wine answers one from its own
  // copy of the window, and repaints only what a growing window uncovers.
  bool repaintsOnExpose = true;
  // The Linux program's canvas built for this machine, with its drawing
  // held below the paint box; empty where the platform has none.
  std::string heldDrawingProgram;
  // Why the tests' key presses (XTest) cannot reach the program, where they
  // cannot.
  std::string keysUnreachable;
  // Why the program is not tried under the tests' X window manager, where
  // it is not (Wine places a Windows program itself; a compositor is its
  // own window manager).
  std::string noTestsWindowManager;
  // A start-up failure shows in a message box (Windows), not on stderr.
  bool failuresShowInAMessageBox = false;

  // The command that starts the program.
  std::vector<std::string> command() const;
  // Starts the platform's X display.
  std::unique_ptr<xdrive::DisplayServer> startServer() const;
};

// The platform NEWTON_FRACTAL_PLATFORM names; throws where it names none.
const PlatformUnderTest& platformUnderTest();

}  // namespace support
