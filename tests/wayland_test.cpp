// The Linux program built with FLTK 1.4 as a native Wayland client, under
// weston with a seat (weston's x11 backend on an Xvfb of its own), at output
// scale 1 and 2: real pointer input through weston's seat, and the picture
// read from weston's output while it is drawn and when it is done. FLTK 1.3
// is an X client only: there the tests say so and skip.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/output_scale_name.h"
#include "xdrive/process.h"
#include "xdrive/weston_server.h"
#include "xdrive/x_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;
using ui::TSize;
using xdrive::Image;

const layout::FormLayout& kLayout = layout::designedLayout();

// Why the tests cannot run here, where they cannot.
std::string unrunnable() {
  if (std::string(NEWTON_FRACTAL_FLTK_VERSION).rfind("1.3.", 0) == 0)
    return "the program is built with FLTK " NEWTON_FRACTAL_FLTK_VERSION
           ", an X client only (FLTK 1.4 on Debian 13 is a Wayland client)";
  if (access("/usr/bin/weston", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0)
    return "weston or Xvfb is not installed: scripts/test installs weston and xvfb";
  return "";
}

TRect scaled(const TRect& rect, int scale) {
  return {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
}

Image blownUp(const Image& image, int scale) {
  Image big{image.width * scale, image.height * scale, {}};
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.pixels.push_back(image.at(x / scale, y / scale));
  return big;
}

class ProgramAsWaylandClient : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::string why = unrunnable();
    if (!why.empty()) GTEST_SKIP() << why;
    scale = GetParam();
    weston = std::make_unique<xdrive::NestedWeston>(TSize{1000, 800}, scale);
    // No X display: the program can only be a Wayland client.
    std::vector<std::string> environment = weston->clientEnvironment();
    for (const std::string& entry : extraEnvironment()) environment.push_back(entry);
    std::vector<std::string> command{executable()};
    for (const std::string& argument : arguments()) command.push_back(argument);
    program = std::make_unique<xdrive::Process>(command, "", environment);
    input = std::make_unique<xdrive::Screen>(weston->display());
    // The form painted, and still in the same place once the program is
    // idle: a click goes where the button is, not where it was.
    const auto deadline = Clock::now() + 60s;
    bool settled = false;
    while (!settled && Clock::now() < deadline) {
      const bool painted = findPaintedForm();
      const int left = clientLeft, top = clientTop;
      settled = painted && program->waitUntilIdle(20s) && findPaintedForm() && clientLeft == left && clientTop == top;
      if (!settled) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(settled) << "no window of the form's width, painted and at rest, on weston's output";
  }

  // Finds the window's client area on the output, and whether its button
  // is drawn there: the window has painted.
  bool findPaintedForm() {
    const Image shown = weston->output();
    const TRect client = xdrive::clientOnOutput(shown, {kLayout.client.width * scale, kLayout.client.height * scale});
    if (client.isEmpty()) return false;
    clientLeft = client.left, clientTop = client.top;
    const TRect button = onOutput(scaled(kLayout.button, scale));
    background = shown.at(clientLeft, clientTop);
    for (int y = button.top; y < button.bottom; ++y)
      for (int x = button.left; x < button.right; ++x)
        if (shown.at(x, y) != background) return true;
    return false;
  }

  virtual std::string executable() const { return NEWTON_FRACTAL_EXECUTABLE; }
  virtual std::vector<std::string> arguments() const { return {}; }
  virtual std::vector<std::string> extraEnvironment() const { return {}; }

  // Waits until the paint box on the output is `expected`; false where it
  // is not within `timeout`.
  bool waitForPaintBox(const Image& expected, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (paintBoxShown().pixels != expected.pixels)
      if (Clock::now() > deadline)
        return false;
      else
        std::this_thread::sleep_for(20ms);
    return true;
  }

  // The middle of the title bar's close button (libdecor's, through its
  // plugin): its right-most button, its height a side. Empty where no
  // plugin draws a title bar (the test is then skipped).
  TRect closeButton() {
    const char* plugins = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1";
    if (!std::filesystem::exists(plugins) || std::filesystem::is_empty(plugins)) return {};
    const Image shown = weston->output();
    // The bar's height: its colour, up its left end.
    const ui::TGraphicsColor bar = shown.at(clientLeft + 2, clientTop - 2);
    int barHeight = 1;
    while (barHeight < clientTop && shown.at(clientLeft + 2, clientTop - 1 - barHeight) == bar) ++barHeight;
    if (barHeight <= 10) return {};
    const int right = clientLeft + kLayout.client.width * scale;
    return {right - barHeight, clientTop - barHeight, right, clientTop};
  }

  // The paint box as the output shows it now.
  Image paintBoxShown() { return weston->output(onOutput(scaled(kLayout.paintBox, scale))); }

  TRect onOutput(const TRect& client) const {
    return {clientLeft + client.left, clientTop + client.top, clientLeft + client.right, clientTop + client.bottom};
  }

  // A person's click: the pointer comes to rest, then the button goes down
  // and up again a moment later.
  void clickAt(int x, int y) {
    input->movePointerTo(x - 3, y - 3);
    std::this_thread::sleep_for(100ms);
    input->movePointerTo(x, y);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(input->display(), 1, True, CurrentTime);
    XFlush(input->display());
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(input->display(), 1, False, CurrentTime);
    XFlush(input->display());
  }

  void pressButton() {
    const TRect button = onOutput(scaled(kLayout.button, scale));
    clickAt(button.left + button.width() / 2, button.top + button.height() / 2);
  }

  int scale = 1;
  std::unique_ptr<xdrive::NestedWeston> weston;
  std::unique_ptr<xdrive::Process> program;
  std::unique_ptr<xdrive::Screen> input;
  int clientLeft = 0, clientTop = 0;
  ui::TGraphicsColor background = 0;
};

// A press draws the oracle's picture, every point an exact square of the
// output's scale; while it draws, weston's output shows whole rows, the
// top ones already final and the bottom ones not yet drawn, and no row half
// drawn. The rows reach the output once a frame: a view part-way at least,
// and two where the drawing spans three frames (50 ms) or more on the
// output.
TEST_P(ProgramAsWaylandClient, ShowsTheRowsAsTheyAreDrawnAndTheExactPicture) {
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  const TRect paintBox = onOutput(scaled(kLayout.paintBox, scale));
  std::vector<int> partway;  // the rows done, in each view of the drawing part-way
  bool finished = false;
  long halfRows = 0;
  Image shown;
  pressButton();
  const auto deadline = Clock::now() + 60s;
  Clock::time_point firstPartway{}, end{};
  while (!finished && Clock::now() < deadline) {
    shown = weston->output(paintBox);
    end = Clock::now();
    int done = 0, untouched = 0;
    for (int y = 0; y < shown.height; ++y) {
      bool final = true, blank = true;
      for (int x = 0; x < shown.width; ++x) {
        final &= shown.at(x, y) == expected.at(x, y);
        blank &= shown.at(x, y) == background;
      }
      done += final;
      untouched += blank && !final;
      if (!final && !blank) ++halfRows;
    }
    if (done > 0 && untouched > 0 && shown.at(0, 0) == expected.at(0, 0) &&
        (partway.empty() || partway.back() != done)) {
      if (partway.empty()) firstPartway = end;
      partway.push_back(done);
    }
    finished = done == shown.height;
  }
  long wrong = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
  EXPECT_EQ(wrong, 0) << "pixels of the " << expected.width << " x " << expected.height
                      << " paint box on weston's output differ from the oracle's " << scale << " x " << scale
                      << " squares";
  EXPECT_EQ(halfRows, 0) << "rows were seen half drawn";
  const double span = partway.empty() ? 0 : std::chrono::duration<double, std::milli>(end - firstPartway).count();
  std::printf("rows done in the views part-way:");
  for (const int done : partway) std::printf(" %d", done);
  std::printf(" (%.0f ms from the first to the whole picture)\n", span);
  EXPECT_GE(partway.size(), 1u) << "the output did not show the drawing part-way: the rows reached it only at the end";
  if (span >= 50) {
    EXPECT_GE(partway.size(), 2u) << "the output did not show the drawing growing over " << span << " ms";
  }
}

// The title bar's close button (libdecor's, through its plugin) ends the
// program with 0.
TEST_P(ProgramAsWaylandClient, ClosesFromItsTitleBarWithZero) {
  const TRect close = closeButton();
  if (close.isEmpty())
    GTEST_SKIP() << "no libdecor plugin draws a title bar: scripts/test installs libdecor-0-plugin-1-cairo";
  clickAt(close.left + close.width() / 2, close.top + close.height() / 2);
  EXPECT_EQ(program->waitForExit(20s), 0) << program->errorOutput();
}

// A repaint erases the picture: the window maximized and given back its
// size from its title bar (a double click each, through libdecor's
// plugin) is repainted whole, and the paint box then shows the window's
// background; a press draws the exact picture again.
TEST_P(ProgramAsWaylandClient, ARepaintErasesThePictureUntilTheNextPress) {
  const TRect close = closeButton();
  if (close.isEmpty())
    GTEST_SKIP() << "no libdecor plugin draws a title bar: scripts/test installs libdecor-0-plugin-1-cairo";
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  pressButton();
  ASSERT_TRUE(waitForPaintBox(expected, 20s)) << "a press did not draw the exact picture";
  ASSERT_TRUE(program->waitUntilIdle(20s));
  const TSize designed{kLayout.client.width * scale, kLayout.client.height * scale};
  const ui::TGraphicsColor bar = weston->output().at(close.left - 4, close.top + 2);
  int x = clientLeft + designed.width / 3, y = close.top + close.height() / 2;
  for (const bool maximized : {true, false}) {
    if (!maximized) {
      // The title bar where the maximized window has it: the first of its
      // colour down that column.
      const Image shown = weston->output();
      y = 0;
      while (y < shown.height && shown.at(x, y) != bar) ++y;
      ASSERT_LT(y, shown.height) << "no title bar on the maximized window";
      y += close.height() / 2;
    }
    // A title bar's double click, away from its buttons.
    clickAt(x, y);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(input->display(), 1, True, CurrentTime);
    XFlush(input->display());
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(input->display(), 1, False, CurrentTime);
    XFlush(input->display());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(program->waitUntilIdle(20s));
    const TRect client = xdrive::clientOnOutput(weston->output(), designed);
    if (maximized) {
      EXPECT_TRUE(client.isEmpty()) << "the window kept its size: the double click did not maximize it";
    } else {
      ASSERT_FALSE(client.isEmpty()) << "the window did not get its size back";
      clientLeft = client.left, clientTop = client.top;
    }
  }
  const Image blank{expected.width, expected.height,
                    std::vector<ui::TGraphicsColor>(expected.pixels.size(), background)};
  EXPECT_TRUE(waitForPaintBox(blank, 10s)) << "the repainted paint box does not show the window's background alone";
  pressButton();
  EXPECT_TRUE(waitForPaintBox(expected, 20s)) << "a press after the repaint did not draw the exact picture";
}

INSTANTIATE_TEST_SUITE_P(OutputScale, ProgramAsWaylandClient, ::testing::Values(1, 2), support::outputScaleName);

// The drawing held below the paint box (the handler has not returned):
// the whole picture is on the output already, every row committed as drawn.
class HeldDrawingAsWaylandClient : public ProgramAsWaylandClient {
 protected:
  std::string executable() const override { return NEWTON_FRACTAL_HELD_DRAWING_PROGRAM; }
};

TEST_P(HeldDrawingAsWaylandClient, ThePictureIsOnTheOutputBeforeTheHandlerReturns) {
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  pressButton();
  const auto deadline = Clock::now() + 20s;
  Image shown;
  do {
    shown = paintBoxShown();
  } while (shown.pixels != expected.pixels && Clock::now() < deadline && (std::this_thread::sleep_for(20ms), true));
  EXPECT_TRUE(shown.pixels == expected.pixels)
      << "the output never showed the whole picture while the drawing was held";
  program->writeLine("go on");
  EXPECT_TRUE(program->waitUntilIdle(10s));
}

INSTANTIATE_TEST_SUITE_P(OutputScale, HeldDrawingAsWaylandClient, ::testing::Values(1, 2), support::outputScaleName);

// Input that comes while a drawing runs waits for it to end: the drawing
// held half-way down the paint box (rows still to draw once it goes on),
// the button pressed again meanwhile. As libwayland logs the requests
// (WAYLAND_DEBUG=client), the first drawing's last rows reach the window's
// surface before the second press's drawing clears the paint box: the
// second press was taken after the first drawing, not inside it.
class HeldHalfWayAsWaylandClient : public ProgramAsWaylandClient {
 protected:
  std::string executable() const override { return NEWTON_FRACTAL_HELD_DRAWING_PROGRAM; }
  std::vector<std::string> arguments() const override { return {std::to_string(kLayout.paintBox.height() / 2)}; }
  std::vector<std::string> extraEnvironment() const override { return {"WAYLAND_DEBUG=client"}; }
};

TEST_P(HeldHalfWayAsWaylandClient, InputDuringADrawingWaitsForItsEnd) {
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  pressButton();
  // The drawing has begun on the output: its top row is there.
  const TRect topRow = onOutput(
      scaled({kLayout.paintBox.left, kLayout.paintBox.top, kLayout.paintBox.right, kLayout.paintBox.top + 1}, scale));
  const Image expectedTopRow{
      expected.width, scale,
      std::vector<ui::TGraphicsColor>(expected.pixels.begin(), expected.pixels.begin() + expected.width * scale)};
  const auto deadline = Clock::now() + 20s;
  while (weston->output(topRow).pixels != expectedTopRow.pixels && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(weston->output(topRow).pixels, expectedTopRow.pixels) << "the held drawing never showed its top row";
  pressButton();  // while the drawing is held
  std::this_thread::sleep_for(300ms);
  program->writeLine("go on");
  std::this_thread::sleep_for(500ms);
  program->waitUntilIdle(20s);
  program->writeLine("go on");  // the second press's drawing, held in its turn
  std::this_thread::sleep_for(500ms);
  program->waitUntilIdle(20s);
  kill(program->pid(), SIGTERM);
  program->waitForExit(20s);
  std::istringstream log(program->errorOutput());
  const std::regex windowSurface(R"(get_xdg_surface\(new id xdg_surface#\d+, wl_surface#(\d+)\))");
  const TRect paintBox = scaled(kLayout.paintBox, scale);
  std::string surface;
  long line = 0, lastRows = -1, secondClear = -1;
  for (std::string text; std::getline(log, text); ++line) {
    std::smatch match;
    if (surface.empty() && std::regex_search(text, match, windowSurface)) surface = match[1];
    if (surface.empty()) continue;
    const std::string request = "-> wl_surface#" + surface + ".damage_buffer(";
    const auto at = text.find(request);
    int x, y, width, height;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at + request.size(), "%d, %d, %d, %d", &x, &y, &width, &height) != 4)
      continue;
    const TRect damage{x, y, x + width, y + height};
    if (lastRows < 0 && damage.bottom == paintBox.bottom && damage.top > paintBox.top) lastRows = line;
    if (secondClear < 0 && damage == paintBox) secondClear = line;
  }
  ASSERT_FALSE(surface.empty()) << "no xdg_surface in the log";
  EXPECT_GE(lastRows, 0) << "the first drawing's last rows never reached the window's surface";
  EXPECT_GE(secondClear, 0) << "the second press never cleared the paint box";
  EXPECT_LT(lastRows, secondClear) << "the second press was taken during the first drawing";
}

INSTANTIATE_TEST_SUITE_P(OutputScale, HeldHalfWayAsWaylandClient, ::testing::Values(1, 2), support::outputScaleName);

// What the program asks of the compositor for its window, as libwayland
// logs the requests it sends (WAYLAND_DEBUG=client): the caption as the
// title, and the desktop entry's id as the application id, so that the
// desktop shows the program's icon.
class LoggedWaylandClient : public ProgramAsWaylandClient {
 protected:
  std::vector<std::string> extraEnvironment() const override { return {"WAYLAND_DEBUG=client"}; }
};

TEST_P(LoggedWaylandClient, TitlesItsWindowWithTheCaptionAndTheDesktopEntrysId) {
  const std::string desktopEntry = std::filesystem::path(NEWTON_FRACTAL_DESKTOP_ENTRY).stem().string();
  kill(program->pid(), SIGTERM);
  program->waitForExit(20s);
  const std::string log = program->errorOutput();
  EXPECT_NE(log.find(".set_title(\"Form1\")"), std::string::npos) << "no xdg_toplevel title \"Form1\"";
  EXPECT_NE(log.find(".set_app_id(\"" + desktopEntry + "\")"), std::string::npos)
      << "no xdg_toplevel application id \"" << desktopEntry << "\"";
}

INSTANTIATE_TEST_SUITE_P(OutputScale, LoggedWaylandClient, ::testing::Values(1));

// A press's commits of the window's surface, as libwayland logs the
// requests it sends (WAYLAND_DEBUG=client, each line with its time in
// milliseconds): each commit of the drawing damages one band of whole rows
// of the paint box, the rows new since the last commit, from the paint
// box's top down to its bottom (the last rows too, in the drawing's own
// commits), and there are at most about as many commits as frames went by
// (60 a second), not one a row: yet more than one, not all at the end.
class LoggedDrawingAsWaylandClient : public ProgramAsWaylandClient {
 protected:
  std::vector<std::string> extraEnvironment() const override { return {"WAYLAND_DEBUG=client"}; }
};

TEST_P(LoggedDrawingAsWaylandClient, CommitsWholeNewRowsAtMostOnceAFrame) {
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  pressButton();
  EXPECT_TRUE(waitForPaintBox(expected, 20s)) << "the output never showed the exact picture";
  program->waitUntilIdle(20s);
  kill(program->pid(), SIGTERM);
  program->waitForExit(20s);
  std::istringstream log(program->errorOutput());
  const std::regex windowSurface(R"(get_xdg_surface\(new id xdg_surface#\d+, wl_surface#(\d+)\))");
  const std::regex release(R"(wl_pointer#\d+\.button\(\d+, \d+, 272, 0\))");
  const std::regex request(R"(^\[\s*(\d+\.\d+)\].*-> wl_surface#(\d+)\.(damage_buffer|commit)\(([-0-9, ]*)\))");
  struct Commit {
    double milliseconds;
    std::vector<TRect> damage;
  };
  std::string surface;
  bool released = false;
  std::vector<TRect> damage;
  std::vector<Commit> commits;  // of the window's surface, after the button's release
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    if (surface.empty() && std::regex_search(line, match, windowSurface)) surface = match[1];
    if (std::regex_search(line, release)) released = true;
    if (!released || !std::regex_search(line, match, request) || match[2] != surface) continue;
    if (match[3] == "commit") {
      commits.push_back({std::stod(match[1]), damage});
      damage.clear();
    } else {
      int x, y, width, height;
      if (std::sscanf(match[4].str().c_str(), "%d, %d, %d, %d", &x, &y, &width, &height) == 4)
        damage.push_back({x, y, x + width, y + height});
    }
  }
  ASSERT_FALSE(surface.empty()) << "no xdg_surface in the log";
  if (!released) {
    std::string heard;  // of the pointer, by the program: its enters, leaves and buttons
    std::istringstream again(program->errorOutput());
    const std::regex pointerEvent(R"(wl_pointer#\d+\.(enter|leave|button)\()");
    for (std::string line; std::getline(again, line);)
      if (line.find("->") == std::string::npos && std::regex_search(line, pointerEvent)) heard += "\n  " + line;
    FAIL() << "no release of the pointer's button in the log; the program heard of the pointer:"
           << (heard.empty() ? std::string(" nothing") : heard);
  }
  const TRect paintBox = scaled(kLayout.paintBox, scale);
  int top = paintBox.top;  // the first row not yet committed
  std::vector<Commit> drawing;
  for (const Commit& commit : commits) {
    if (top == paintBox.bottom) break;
    drawing.push_back(commit);
    ASSERT_EQ(commit.damage.size(), 1u) << "commit " << drawing.size() << " damages " << commit.damage.size()
                                        << " rectangles, not one band of rows";
    const TRect& band = commit.damage[0];
    ASSERT_EQ(band.left, paintBox.left) << "commit " << drawing.size() << ": not whole rows";
    ASSERT_EQ(band.right, paintBox.right) << "commit " << drawing.size() << ": not whole rows";
    ASSERT_EQ(band.top, top) << "commit " << drawing.size() << " damages rows other than those new since the last";
    ASSERT_GT(band.bottom, band.top);
    ASSERT_EQ(band.height() % scale, 0) << "commit " << drawing.size() << ": half a row of the picture's points";
    top = band.bottom;
  }
  ASSERT_EQ(top, paintBox.bottom) << "the drawing's commits end at row " << top << ", short of the paint box's bottom "
                                  << paintBox.bottom << " (the last rows were not committed by the drawing)";
  const double span = drawing.back().milliseconds - drawing.front().milliseconds;
  const double frames = span / (1000.0 / 60);
  std::printf("%zu commits in %.1f ms (%.1f frames at 60 Hz) for %d rows\n", drawing.size(), span, frames,
              kLayout.paintBox.height());
  EXPECT_GE(drawing.size(), 2u) << "the rows went to the compositor all at once, at the end";
  // The first rows go at once, the last when the picture ends, and between
  // them at most one commit a frame: a frame callback comes no more often,
  // and where none comes a frame's interval is waited. The frames' phase
  // may fit one more.
  EXPECT_LE(static_cast<double>(drawing.size()), frames + 3) << "more commits than frames went by";
}

INSTANTIATE_TEST_SUITE_P(OutputScale, LoggedDrawingAsWaylandClient, ::testing::Values(1, 2), support::outputScaleName);

// Under a compositor that offers no seat (weston's headless backend), the
// program runs as an X client where DISPLAY names an X server (its window
// mapped there, at its designed size, and closed from there with 0), and
// otherwise says what is missing and ends with 1, never a crash; and so
// where no compositor answers at WAYLAND_DISPLAY.
TEST(ProgramOnAWaylandSession, WithoutASeatRunsOnXOrSaysWhatIsMissing) {
  const std::string why = unrunnable();
  if (!why.empty()) GTEST_SKIP() << why;
  xdrive::WestonServer weston;
  for (const bool withX : {false, true}) {
    SCOPED_TRACE(withX ? "DISPLAY set (an Xvfb)" : "DISPLAY not set");
    std::unique_ptr<xdrive::VirtualServer> x;
    if (withX) x = std::make_unique<xdrive::VirtualServer>(TSize{1024, 768});
    xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, x ? x->display() : "", weston.clientEnvironment());
    if (!x) {
      EXPECT_EQ(program.waitForExit(20s), 1);
      EXPECT_EQ(program.errorOutput(),
                "newton-fractal: cannot run as a Wayland client: the Wayland compositor \"wayland-newton-fractal\" "
                "offers no wl_seat, and DISPLAY is not set\n");
      continue;
    }
    xdrive::Screen screen(x->display());
    const Window window = screen.waitForWindow("Form1", 60s);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(screen.display(), window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable) << "the window is not mapped on the X server";
    EXPECT_EQ(screen.clientSize(window), kLayout.client);
    screen.requestClose(window);
    EXPECT_EQ(program.waitForExit(20s), 0) << program.errorOutput();
  }
  // No compositor at all where WAYLAND_DISPLAY points.
  std::vector<std::string> nowhere = weston.clientEnvironment();
  nowhere.back() = "WAYLAND_DISPLAY=no-such-compositor";
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, "", nowhere);
  EXPECT_EQ(program.waitForExit(20s), 1);
  EXPECT_EQ(program.errorOutput(),
            "newton-fractal: cannot run as a Wayland client: cannot connect to the Wayland compositor "
            "\"no-such-compositor\", and DISPLAY is not set\n");
}

// FLTK_BACKEND=x11 keeps the program an X client on a Wayland session.
TEST(ProgramOnAWaylandSession, IsAnXClientWhereFltkBackendSaysX11) {
  const std::string why = unrunnable();
  if (!why.empty()) GTEST_SKIP() << why;
  xdrive::NestedWeston weston;
  std::vector<std::string> environment = weston.clientEnvironment();
  environment.push_back("FLTK_BACKEND=x11");
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, weston.display(), environment);
  xdrive::Screen screen(weston.display());
  const Window window = screen.waitForWindow("Form1", 60s);
  EXPECT_EQ(screen.clientSize(window), kLayout.client);
  screen.requestClose(window);
  EXPECT_EQ(program.waitForExit(20s), 0);
}

}  // namespace
