// The Linux program built with FLTK 1.4 as a native Wayland client on the
// desktops people use: GNOME's (mutter) and KDE Plasma's (kwin), at output
// scale 1 and 2. NEWTON_FRACTAL_DESKTOP names the desktop (mutter, gnome-shell or
// kwin); one compositor serves a whole run of the tests, its scale set anew
// for each group. The pointer is the compositor's own seat's (mutter's
// remote desktop, the X server's under kwin nested on an Xvfb), and the
// picture is read from the compositor's output (mutter's screen cast, kwin's
// window), against the oracle's picture. FLTK 1.3 is an X client only:
// there the tests say so and skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/output_scale_name.h"
#include "xdrive/kwin_desktop.h"
#include "xdrive/mutter_desktop.h"
#include "xdrive/process.h"
#include "xdrive/weston_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;
using ui::TSize;
using xdrive::Image;

const layout::FormLayout& kLayout = layout::designedLayout();

std::string desktopName() {
  const char* name = std::getenv("NEWTON_FRACTAL_DESKTOP");
  return name ? name : "";
}

// Why the tests cannot run here, where they cannot.
std::string unrunnable() {
  if (std::string(NEWTON_FRACTAL_FLTK_VERSION).rfind("1.3.", 0) == 0)
    return "the program is built with FLTK " NEWTON_FRACTAL_FLTK_VERSION
           ", an X client only (FLTK 1.4 on Debian 13 is a Wayland client)";
  const std::string name = desktopName();
  if (name == "mutter" || name == "gnome-shell") return xdrive::MutterDesktop::unavailable(name);
  if (name == "kwin") {
    const std::string why = xdrive::NestedKwin::unavailable();
    return why.empty() ? xdrive::NestedKwin::scaleUnsettable() : why;
  }
  return "NEWTON_FRACTAL_DESKTOP names no desktop (mutter, gnome-shell or kwin): \"" + name + "\"";
}

// The desktop of the run, kept from one test to the next while its scale
// and kind stay; kwin takes its scale when it starts, mutter at any time.
class Desktops {
 public:
  xdrive::WaylandDesktop& at(double scale, bool fractional) {
    const std::string name = desktopName();
    if (desktop_ && fractional != fractional_) desktop_.reset();
    if (!desktop_) {
      fractional_ = fractional;
      // A compositor that fails to start on a loaded machine (its screen
      // cast not yet taking a reader, say) is started once more, and what
      // went wrong the first time is said.
      for (int attempt = 0; !desktop_; ++attempt) {
        try {
          desktop_ = start(name, fractional);
        } catch (const std::exception& failure) {
          if (attempt > 0) throw;
          std::fprintf(stderr, "%s did not start, and is started again: %s\n", name.c_str(), failure.what());
        }
      }
    }
    if (desktop_->scale() != scale && std::fabs(desktop_->setScale(scale) - scale) > 0.02)
      throw std::runtime_error(name + " offers no scale near " + std::to_string(scale) + " on its output");
    // The output shows the new scale once the desktop has laid it out.
    std::this_thread::sleep_for(500ms);
    return *desktop_;
  }
  void reset() { desktop_.reset(); }

 private:
  static std::unique_ptr<xdrive::WaylandDesktop> start(const std::string& name, bool fractional) {
    if (name == "kwin") return std::make_unique<xdrive::NestedKwin>(xdrive::NestedKwin::Options{{1600, 1200}, false});
    xdrive::MutterDesktop::Options options;
    options.program = name;
    options.monitor = {1600, 1200};
    options.refreshRate = 120;  // more views of a drawing part-way
    options.fractionalScaling = fractional;
    return std::make_unique<xdrive::MutterDesktop>(options);
  }

  std::unique_ptr<xdrive::WaylandDesktop> desktop_;
  bool fractional_ = false;
};

Desktops& desktops() {
  static Desktops* all = new Desktops;  // ended by the environment below, before exit
  return *all;
}

class EndTheDesktop : public ::testing::Environment {
 public:
  void TearDown() override { desktops().reset(); }
};
const auto* const kEndTheDesktop = ::testing::AddGlobalTestEnvironment(new EndTheDesktop);

TRect scaled(const TRect& rect, int scale) {
  return {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
}

Image blownUp(const Image& image, int scale) {
  Image big{image.width * scale, image.height * scale, {}};
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.pixels.push_back(image.at(x / scale, y / scale));
  return big;
}

bool allPixels(const Image& image, ui::TGraphicsColor colour) {
  for (const ui::TGraphicsColor pixel : image.pixels)
    if (pixel != colour) return false;
  return true;
}

// The program on the desktop, its window found on the output: the client
// area, `points` device pixels a picture point (the output's whole scale).
class ProgramOnDesktop {
 public:
  ProgramOnDesktop(xdrive::WaylandDesktop& desktop, int points, const std::string& executable,
                   const std::vector<std::string>& arguments = {}, std::vector<std::string> environment = {})
      : desktop_(desktop), points_(points) {
    for (const std::string& entry : desktop.clientEnvironment()) environment.push_back(entry);
    std::vector<std::string> command{executable};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // No X display: the program can only be a Wayland client.
    program = std::make_unique<xdrive::Process>(command, "", environment);
  }

  // Waits until the window shows on the output with its button drawn; false
  // where it did not within a minute.
  bool waitForWindow() {
    for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
      if (program->waitForExit(0ms) != -1) return false;
      if (!findWindow()) continue;
      // The button is drawn: the window has painted; and it stays as it is
      // (a window fading in, or one going, does not).
      const Image button = desktop_.output(onOutput(kLayout.button));
      if (allPixels(button, background)) continue;
      const TRect seen = client;
      std::this_thread::sleep_for(200ms);
      if (findWindow() && client == seen && desktop_.output(onOutput(kLayout.button)).pixels == button.pixels)
        return program->waitUntilIdle(20s);
    }
    return false;
  }

  // Finds the client area on the output now; false where it is not there.
  bool findWindow() {
    const Image shown = desktop_.output();
    const TRect found =
        xdrive::clientOnOutput(shown, {kLayout.client.width * points_, kLayout.client.height * points_});
    if (found.isEmpty()) return false;
    client = found;
    background = shown.at(client.left, client.top);
    return true;
  }

  // A rectangle of the client area (in the form's pixels) on the output.
  TRect onOutput(const TRect& inClient) const {
    const TRect device = scaled(inClient, points_);
    return {client.left + device.left, client.top + device.top, client.left + device.right,
            client.top + device.bottom};
  }

  Image paintBoxShown() { return desktop_.output(onOutput(kLayout.paintBox)); }
  // The paint box in the next view of the output not yet seen.
  Image nextPaintBoxShown() { return desktop_.nextOutput(onOutput(kLayout.paintBox)); }

  // A person's click: the pointer comes to rest, then the button goes down
  // and up again a moment later.
  void clickAt(int x, int y, int times = 1) {
    desktop_.movePointerTo(x - 3, y - 3);
    std::this_thread::sleep_for(100ms);
    desktop_.movePointerTo(x, y);
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < times; ++i) {
      desktop_.pressButton(true);
      std::this_thread::sleep_for(50ms);
      desktop_.pressButton(false);
      std::this_thread::sleep_for(50ms);
    }
  }

  void pressButton() {
    const TRect button = onOutput(kLayout.button);
    clickAt(button.left + button.width() / 2, button.top + button.height() / 2);
  }

  // The title bar above the client area: its height, from its colour up
  // its left end (a line between it and the client area is passed over).
  int titleBarHeight() {
    const Image shown = desktop_.output();
    int below = client.top - 1;
    const ui::TGraphicsColor bar = shown.at(client.left + 3 * points_, below - 2);
    while (below > 0 && shown.at(client.left + 3 * points_, below) != bar) --below;
    int top = below;
    while (top > 0 && shown.at(client.left + 3 * points_, top - 1) == bar) --top;
    return client.top - top;
  }

  // Waits until the paint box shows `expected`; the wrong pixels of the last view.
  long waitForPicture(const Image& expected, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const Image shown = paintBoxShown();
      long wrong = 0;
      for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
      if (wrong == 0 || Clock::now() >= deadline) return wrong;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Once the program has ended its window goes from the output, before the
  // next test looks for one.
  ~ProgramOnDesktop() {
    if (program->waitForExit(0ms) == -1) {
      kill(program->pid(), SIGTERM);
      program->waitForExit(10s);
    }
    for (const auto deadline = Clock::now() + 10s; findWindow() && Clock::now() < deadline;)
      std::this_thread::sleep_for(50ms);
  }

  std::unique_ptr<xdrive::Process> program;
  TRect client;
  ui::TGraphicsColor background = 0;

 private:
  xdrive::WaylandDesktop& desktop_;
  int points_;
};

class ProgramOnWaylandDesktop : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (const std::string why = unrunnable(); !why.empty()) GTEST_SKIP() << why;
    scale = GetParam();
    desktop = &desktops().at(scale, false);
  }

  // The program (or `executable`), its window shown.
  std::unique_ptr<ProgramOnDesktop> start(const std::string& executable = NEWTON_FRACTAL_EXECUTABLE,
                                          const std::vector<std::string>& arguments = {}) {
    auto started = std::make_unique<ProgramOnDesktop>(*desktop, scale, executable, arguments);
    if (!started->waitForWindow()) {
      started->program->waitForExit(1s);
      ADD_FAILURE() << "no window of the form's size showed on " << desktop->name() << "'s output at scale "
                    << scale << "; the program wrote:\n"
                    << started->program->errorOutput();
      return nullptr;
    }
    return started;
  }

  int scale = 1;
  xdrive::WaylandDesktop* desktop = nullptr;
};

// A press draws the oracle's picture, every point an exact square of the
// output's scale; while it draws, the output shows whole rows, the top
// ones already final and the bottom ones not yet drawn (the window's
// background before the first press, white after the clear of a press over
// a drawing), and no row half drawn. The rows go to the compositor once a
// frame, and a drawing lasts only a few of its frames, so a view caught
// part-way is a matter of timing: those seen are printed, and the held
// drawing below shows the rows on the output before the drawing ends.
TEST_P(ProgramOnWaylandDesktop, ShowsTheRowsAsTheyAreDrawnAndTheExactPicture) {
  const auto program = start();
  if (!program) return;
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  const ui::TGraphicsColor white = ui::RGBToColor(255, 255, 255);  // no shade of the picture's
  std::vector<int> partway;  // the rows done, in each view of the drawing part-way
  long halfRows = 0, wrong = 0;
  for (int press = 0; press < 2; ++press) {
    bool finished = false;
    Image shown;
    program->pressButton();
    for (const auto deadline = Clock::now() + 60s; !finished && Clock::now() < deadline;) {
      shown = program->nextPaintBoxShown();
      int done = 0, untouched = 0;
      for (int y = 0; y < shown.height; ++y) {
        bool final = true, blank = true, cleared = true;
        for (int x = 0; x < shown.width; ++x) {
          final &= shown.at(x, y) == expected.at(x, y);
          blank &= shown.at(x, y) == program->background;
          cleared &= shown.at(x, y) == white;
        }
        done += final;
        untouched += (blank || (press > 0 && cleared)) && !final;
        if (!final && !blank && !(press > 0 && cleared)) ++halfRows;
      }
      if (done > 0 && untouched > 0 && shown.at(0, 0) == expected.at(0, 0) &&
          (partway.empty() || partway.back() != done)) {
        partway.push_back(done);
      }
      finished = done == shown.height;
    }
    wrong = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
    EXPECT_EQ(wrong, 0) << "pixels of the " << expected.width << " x " << expected.height << " paint box on "
                        << desktop->name() << "'s output differ from the oracle's " << scale << " x " << scale
                        << " squares, after press " << press + 1;
    program->program->waitUntilIdle(20s);
  }
  EXPECT_EQ(halfRows, 0) << "rows were seen half drawn";
  std::printf("rows done in the views part-way:");
  for (const int done : partway) std::printf(" %d", done);
  std::printf("\n");
}

// A drawing held half-way (the held-drawing program stops at the paint
// box's middle row, its rows before it paced over several frames) is on
// the output up to where it has gone: the top rows
// final, the others the window's background, no row half drawn. So the
// rows reach the output while the drawing runs, not only at its end; once
// it goes on, the whole picture.
TEST_P(ProgramOnWaylandDesktop, ShowsTheTopRowsOfADrawingHeldHalfWay) {
  const int held = kLayout.paintBox.height() / 2;
  const auto program = start(NEWTON_FRACTAL_HELD_DRAWING_PROGRAM, {std::to_string(held)});
  if (!program) return;
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  program->pressButton();
  const auto rowIs = [&](const Image& shown, int y, bool final) {
    for (int x = 0; x < shown.width; ++x)
      if ((shown.at(x, y) == (final ? expected.at(x, y) : program->background)) != true) return false;
    return true;
  };
  Image shown;
  for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    shown = program->paintBoxShown();
    if (rowIs(shown, 0, true)) break;
  }
  ASSERT_TRUE(rowIs(shown, 0, true)) << "the held drawing never showed its top row on " << desktop->name()
                                     << "'s output";
  // What the program committed before it stopped, as the compositor shows it.
  std::this_thread::sleep_for(300ms);
  shown = program->paintBoxShown();
  int done = 0;
  while (done < shown.height && rowIs(shown, done, true)) ++done;
  int untouched = 0;
  for (int y = done; y < shown.height; ++y) untouched += rowIs(shown, y, false);
  std::printf("held at row %d: %d of %d rows on %s's output\n", held * scale, done, shown.height,
              desktop->name().c_str());
  EXPECT_LE(done, held * scale) << "rows past the held one are on the output";
  EXPECT_EQ(done + untouched, shown.height) << "rows below the drawn ones are neither final nor untouched";
  program->program->writeLine("go on");
  EXPECT_EQ(program->waitForPicture(expected), 0) << "the drawing, gone on, did not show the whole picture";
}

// A repaint of the window (it is maximised, from its title bar, and back)
// erases the picture, the paint box painting nothing of its own; the next
// press draws it again.
TEST_P(ProgramOnWaylandDesktop, RepaintErasesThePictureUntilTheNextPress) {
  const auto program = start();
  if (!program) return;
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  program->pressButton();
  ASSERT_EQ(program->waitForPicture(expected), 0) << "the press drew no exact picture";
  const int bar = program->titleBarHeight();
  ASSERT_GT(bar, 10 * scale) << "no title bar above the client area";
  // A double click on the title bar's middle maximises the window, and
  // another gives it back its size.
  const TRect client = program->client;
  for (int i = 0; i < 2; ++i) {
    // The title bar is where the window was, and once maximised at the
    // output's top.
    const int x = i == 0 ? client.left + client.width() / 2 : desktop->output().width / 2;
    const int y = i == 0 ? client.top - bar / 2 : bar / 2;
    program->clickAt(x, y, 2);
    std::this_thread::sleep_for(500ms);
    program->program->waitUntilIdle(20s);
    if (i == 0) {
      // Maximised, the window's client area is no longer the form's size.
      bool moved = false;
      for (const auto deadline = Clock::now() + 10s; !moved && Clock::now() < deadline;
           std::this_thread::sleep_for(50ms))
        moved = !program->findWindow();
      EXPECT_TRUE(moved) << "the window kept its size after a double click on its title bar";
    }
  }
  // Back at its size: found again, where the desktop put it.
  bool found = false;
  for (const auto deadline = Clock::now() + 10s; !found && Clock::now() < deadline; std::this_thread::sleep_for(50ms))
    found = program->findWindow();
  ASSERT_TRUE(found) << "the window did not come back to its size";
  program->program->waitUntilIdle(20s);
  const auto deadline = Clock::now() + 10s;
  while (!allPixels(program->paintBoxShown(), program->background) && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(allPixels(program->paintBoxShown(), program->background))
      << "the repainted paint box does not show only the window's background";
  program->pressButton();
  EXPECT_EQ(program->waitForPicture(expected), 0) << "the press after the repaint drew no exact picture";
}

// Input that comes while a drawing runs waits for it: the program with its
// drawing held below the paint box shows the whole picture; a press then
// changes nothing while the drawing is held. Once it goes on, the press
// draws once more, and is held there in turn: the title bar's close, which
// comes then, waits for that second drawing (the program stays), and ends
// the program with 0 once it goes on. Had the press been lost, no drawing
// would hold the close.
TEST_P(ProgramOnWaylandDesktop, InputDuringADrawingWaitsForIt) {
  const auto program = start(NEWTON_FRACTAL_HELD_DRAWING_PROGRAM);
  if (!program) return;
  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), scale);
  program->pressButton();
  ASSERT_EQ(program->waitForPicture(expected), 0) << "the held drawing did not show the whole picture";
  const int bar = program->titleBarHeight();
  ASSERT_GT(bar, 10 * scale) << "no title bar above the client area";
  program->pressButton();  // held
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(program->waitForPicture(expected, 0ms), 0) << "the press was taken while the drawing ran";
  program->program->writeLine("go on");
  // The second drawing ends where the first did, held.
  EXPECT_EQ(program->waitForPicture(expected), 0) << "the second drawing did not show the whole picture";
  program->clickAt(program->client.right - bar / 2, program->client.top - bar / 2);
  EXPECT_EQ(program->program->waitForExit(1s), -1)
      << "the close was taken at once: the press held during the first drawing drew nothing once it ended";
  program->program->writeLine("go on");
  EXPECT_EQ(program->program->waitForExit(20s), 0) << program->program->errorOutput();
}

// The title bar's close button (libdecor's under GNOME, which draws no
// title bars of its own; kwin's own Breeze under KDE) ends the program
// with 0.
TEST_P(ProgramOnWaylandDesktop, ClosesFromItsTitleBarWithZero) {
  const auto program = start();
  if (!program) return;
  // The close button is the title bar's right-most, its height a side.
  const int bar = program->titleBarHeight();
  ASSERT_GT(bar, 10 * scale) << "no title bar above the client area";
  program->clickAt(program->client.right - bar / 2, program->client.top - bar / 2);
  EXPECT_EQ(program->program->waitForExit(20s), 0) << program->program->errorOutput();
}

INSTANTIATE_TEST_SUITE_P(OutputScale, ProgramOnWaylandDesktop, ::testing::Values(1, 2), support::outputScaleName);

}  // namespace
