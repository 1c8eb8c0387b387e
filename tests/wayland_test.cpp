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
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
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
    program = std::make_unique<xdrive::Process>(std::vector<std::string>{executable()}, "", environment);
    input = std::make_unique<xdrive::Screen>(weston->display());
    const auto deadline = Clock::now() + 60s;
    bool found = false;
    while (!found && Clock::now() < deadline) {
      const Image shown = weston->output();
      const TRect client = xdrive::clientOnOutput(shown, {kLayout.client.width * scale, kLayout.client.height * scale});
      found = !client.isEmpty();
      clientLeft = client.left, clientTop = client.top;
      if (found) {
        // The button is drawn: the window has painted.
        const TRect button = onOutput(scaled(kLayout.button, scale));
        background = shown.at(clientLeft, clientTop);
        found = false;
        for (int y = button.top; y < button.bottom; ++y)
          for (int x = button.left; x < button.right; ++x) found |= shown.at(x, y) != background;
      }
      if (!found) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(found) << "no window of the form's width on weston's output";
    program->waitUntilIdle(20s);
  }

  virtual std::string executable() const { return NEWTON_FRACTAL_EXECUTABLE; }
  virtual std::vector<std::string> extraEnvironment() const { return {}; }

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
// drawn.
TEST_P(ProgramAsWaylandClient, ShowsTheRowsAsTheyAreDrawnAndTheExactPicture) {
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  const TRect paintBox = onOutput(scaled(kLayout.paintBox, scale));
  std::vector<int> partway;  // the rows done, in each view of the drawing part-way
  bool finished = false;
  long halfRows = 0;
  Image shown;
  pressButton();
  const auto deadline = Clock::now() + 60s;
  while (!finished && Clock::now() < deadline) {
    shown = weston->output(paintBox);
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
    if (done > 0 && untouched > 0 && shown.at(0, 0) == expected.at(0, 0) && (partway.empty() || partway.back() != done))
      partway.push_back(done);
    finished = done == shown.height;
  }
  long wrong = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
  EXPECT_EQ(wrong, 0) << "pixels of the " << expected.width << " x " << expected.height
                      << " paint box on weston's output differ from the oracle's " << scale << " x " << scale
                      << " squares";
  EXPECT_EQ(halfRows, 0) << "rows were seen half drawn";
  std::printf("rows done in the views part-way:");
  for (const int done : partway) std::printf(" %d", done);
  std::printf("\n");
  // Two views part-way, at least: the rows reach the output as they are drawn.
  EXPECT_GE(partway.size(), 2u) << "the output did not show the drawing growing: the rows reached it only at the end";
}

// The title bar's close button (libdecor's, through its plugin) ends the
// program with 0.
TEST_P(ProgramAsWaylandClient, ClosesFromItsTitleBarWithZero) {
  const char* plugins = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1";
  if (!std::filesystem::exists(plugins) || std::filesystem::is_empty(plugins))
    GTEST_SKIP() << "no libdecor plugin in " << plugins << ": scripts/test installs libdecor-0-plugin-1-cairo";
  // The close button is the title bar's right-most, its height a side.
  const Image shown = weston->output();
  // The bar's height: its colour, up its left end.
  const ui::TGraphicsColor bar = shown.at(clientLeft + 2, clientTop - 2);
  int barHeight = 1;
  while (barHeight < clientTop && shown.at(clientLeft + 2, clientTop - 1 - barHeight) == bar) ++barHeight;
  ASSERT_GT(barHeight, 10) << "no title bar above the client area";
  const int right = clientLeft + kLayout.client.width * scale;
  clickAt(right - barHeight / 2, clientTop - barHeight / 2);
  EXPECT_EQ(program->waitForExit(20s), 0) << program->errorOutput();
}

INSTANTIATE_TEST_SUITE_P(OutputScale, ProgramAsWaylandClient, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& scale) {
                           std::string name = "x";
                           name += std::to_string(scale.param);
                           return name;
                         });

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

INSTANTIATE_TEST_SUITE_P(OutputScale, HeldDrawingAsWaylandClient, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& scale) {
                           std::string name = "x";
                           name += std::to_string(scale.param);
                           return name;
                         });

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
