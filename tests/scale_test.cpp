// The Linux program on an X screen whose scale is not 1, as a HiDPI desktop
// sets it (the X resource Xft.dpi, 96 dots per inch a unit): the window, the
// button and its caption grow by the whole scale, and every point of the
// picture is an exact square of that many pixels a side, its colour the
// oracle's. A scale between whole numbers counts as the one below it
// (docs/exactness.md, "Screen scale"). Also: a start, a press and a close
// write no file where FLTK lets the program say so (FLTK 1.4).
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/painted_form.h"
#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;
using ui::TSize;
using xdrive::Image;

const layout::FormLayout& kLayout = layout::designedLayout();

TRect scaled(const TRect& rect, int scale) {
  return {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
}

// Each pixel of `image` as a square of `scale` pixels a side.
Image blownUp(const Image& image, int scale) {
  Image big{image.width * scale, image.height * scale, {}};
  big.pixels.reserve(static_cast<std::size_t>(big.width) * big.height);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.pixels.push_back(image.at(x / scale, y / scale));
  return big;
}

// An X screen with Xft.dpi set in its resources (as xrdb and the desktops
// set it: the RESOURCE_MANAGER property of the root window), and the program
// started on it.
class ProgramOnAScaledScreen {
 public:
  ProgramOnAScaledScreen(const std::string& dpi, const std::vector<std::string>& environment = {})
      : server_(TSize{2600, 1600}), screen_(server_.display()) {
    if (!dpi.empty()) {
      const std::string resources = "Xft.dpi:\t" + dpi + "\n";
      Display* const display = screen_.display();
      XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
      screen_.sync();
    }
    program_.emplace_back(std::make_unique<xdrive::Process>(std::vector<std::string>{NEWTON_FRACTAL_EXECUTABLE},
                                                            server_.display(), environment));
    window_ = screen_.waitForWindow("Form1", 60s);
  }

  xdrive::Screen& screen() { return screen_; }
  Window window() const { return window_; }
  xdrive::Process& program() { return *program_.front(); }

  // The button as drawn, waited for (the window maps before it paints).
  TRect button(int scale) {
    const TRect expected = scaled(kLayout.button, scale);
    const TRect around{0, scaled(kLayout.paintBox, scale).bottom + 1, expected.right + 40, expected.bottom + 6};
    TRect shown;
    const auto deadline = Clock::now() + 20s;
    do {
      shown = support::drawnBounds(screen_, window_, around, support::formBackground(screen_, window_));
    } while (shown != expected && Clock::now() < deadline && (std::this_thread::sleep_for(20ms), true));
    // The caption comes after the button's frame.
    program().waitUntilIdle(60s);
    return shown;
  }

  // The height of the caption: the rows inside the button's bevel that hold
  // a dark pixel (the text is black on grey).
  int captionHeight(const TRect& button) {
    const int inset = 4 * (button.height() / kLayout.button.height());
    const TRect inside{button.left + inset, button.top + inset, button.right - inset, button.bottom - inset};
    const Image image = screen_.grabClient(window_, inside);
    int top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const ui::TGraphicsColor pixel = image.at(x, y);
        if (ui::Red(pixel) + ui::Green(pixel) + ui::Blue(pixel) < 3 * 96) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    return bottom < top ? 0 : bottom - top + 1;
  }

  // Presses the button and waits until the paint box shows `expected`;
  // the number of its pixels that differ from it when the time is up.
  long pressAndCountWrongPixels(int scale, const Image& expected) {
    const TRect paintBox = scaled(kLayout.paintBox, scale);
    screen_.clickIn(window_, scaled(kLayout.button, scale));
    Image shown;
    const auto deadline = Clock::now() + 60s;
    do {
      shown = screen_.grabClient(window_, paintBox);
    } while (shown.pixels != expected.pixels && Clock::now() < deadline && (std::this_thread::sleep_for(20ms), true));
    long wrong = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
    return wrong;
  }

  void close() {
    screen_.requestClose(window_);
    EXPECT_EQ(program().waitForExit(20s), 0);
  }

 private:
  xdrive::VirtualServer server_;
  xdrive::Screen screen_;
  std::vector<std::unique_ptr<xdrive::Process>> program_;
  Window window_ = 0;
};

struct ScaleCase {
  const char* dpi;  // Xft.dpi as the resources give it; empty for none
  int scale;        // the whole scale the program takes from it
};

void PrintTo(const ScaleCase& scaleCase, std::ostream* out) {
  *out << "Xft.dpi " << scaleCase.dpi << ", scale " << scaleCase.scale;
}

class ProgramAtScale : public ::testing::TestWithParam<ScaleCase> {};

// The window, the button and the caption at the scale, and the picture of
// a press as exact squares over the whole paint box.
TEST_P(ProgramAtScale, GrowsByTheWholeScaleAndDrawsEveryPointAsAnExactSquare) {
  const ScaleCase scaleCase = GetParam();
  const int s = scaleCase.scale;
  // The caption's height at 96 dots per inch, on a server of its own.
  int designedCaption = 0;
  {
    ProgramOnAScaledScreen designed("");
    designedCaption = designed.captionHeight(designed.button(1));
    designed.close();
  }
  ASSERT_GT(designedCaption, 5);

  ProgramOnAScaledScreen run(scaleCase.dpi);
  const TSize client = run.screen().clientSize(run.window());
  EXPECT_EQ(client, (TSize{kLayout.client.width * s, kLayout.client.height * s}));
  const TRect button = run.button(s);
  EXPECT_EQ(button, scaled(kLayout.button, s));
  const int caption = run.captionHeight(button);
  std::printf("caption %d px high at Xft.dpi %s (%d px at 96)\n", caption, scaleCase.dpi, designedCaption);
  // Text does not scale exactly (hinting), but it grows with the scale.
  EXPECT_GE(caption * 10, designedCaption * s * 8);
  EXPECT_LE(caption * 10, designedCaption * s * 13);

  const Image expected = blownUp(oracle::expectedPicture(kLayout.client), s);
  EXPECT_EQ(run.pressAndCountWrongPixels(s, expected), 0)
      << "pixels of the " << expected.width << " x " << expected.height << " paint box differ from the oracle's " << s
      << " x " << s << " squares";
  run.close();
}

INSTANTIATE_TEST_SUITE_P(XftDpi, ProgramAtScale,
                         ::testing::Values(ScaleCase{"192", 2}, ScaleCase{"144", 1}, ScaleCase{"240", 2},
                                           ScaleCase{"288", 3}),
                         [](const ::testing::TestParamInfo<ScaleCase>& scaleCase) {
                           return std::string("dpi") + scaleCase.param.dpi;
                         });

// Every file below `folder`, relative to it.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files.push_back(std::filesystem::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// A start, a press and a close with a home folder of their own: FLTK 1.4
// leaves it empty, and makes no system folder of its own; FLTK 1.3 writes
// its options file there (the man page's FILES), and nothing else.
TEST(ProgramFiles, AStartAPressAndACloseWriteNoFile) {
  char home[] = "/tmp/newton-fractal-home-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::vector<std::string> systemFolders = {"/etc/fltk", "/etc/xdg/fltk.org", "/etc/xdg/fltk"};
  std::vector<bool> existed;
  for (const auto& folder : systemFolders) existed.push_back(std::filesystem::exists(folder));
  {
    ProgramOnAScaledScreen run("", {std::string("HOME=") + home, std::string("XDG_CONFIG_HOME=") + home + "/.config"});
    run.button(1);
    EXPECT_EQ(run.pressAndCountWrongPixels(1, oracle::expectedPicture(kLayout.client)), 0);
    run.close();
  }
  const std::vector<std::string> written = filesBelow(home);
  std::filesystem::remove_all(home);
  if (std::string(NEWTON_FRACTAL_FLTK_VERSION).rfind("1.3.", 0) == 0) {
    EXPECT_EQ(written, (std::vector<std::string>{".fltk", ".fltk/fltk.org", ".fltk/fltk.org/fltk.prefs"}));
    return;
  }
  EXPECT_EQ(written, std::vector<std::string>{})
      << "FLTK " << NEWTON_FRACTAL_FLTK_VERSION << " wrote into the home folder";
  for (std::size_t i = 0; i < systemFolders.size(); ++i) {
    if (!existed[i]) {
      EXPECT_FALSE(std::filesystem::exists(systemFolders[i])) << systemFolders[i] << " was made";
    }
  }
}

}  // namespace
