// The Linux program under abuse on a real X server: extreme window sizes, a
// long session of presses, resizes and repaints, the X server going away,
// and memcheck. Each test is bounded in count and time and prints its figures.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/display_proxy.h"
#include "tests/support/painted_form.h"
#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;
using ui::TSize;

class Session {
 public:
  explicit Session(std::vector<std::string> command = {NEWTON_FRACTAL_EXECUTABLE})
      : program(std::move(command), server.display()) {
    if (!support::awaitPaintedForm(*screen, window, 120s))
      throw std::runtime_error("the program did not paint its form");
    background = support::formBackground(*screen, window);
  }

  TRect client() { return screen->clientArea(window); }
  TSize clientSize() { return screen->clientSize(window); }

  // Both wait until the program has repainted what they make it repaint, on
  // the screen. A press that came before the repaint would see its picture
  // erased there afterwards: the program takes the repaint in its own time,
  // under load a tenth of a second and more later, idle as far as its CPU
  // shows meanwhile, and then first the events queued behind it, the press
  // too. The X server clears the part at once to the window's background,
  // so the program's own repaint would not show; so while nothing else is
  // served the part is marked in a colour of our own, as a window over it
  // would leave its image there, and the repaint is what takes the mark
  // away. A window whose size changes is cleared and repainted whole.
  void resize(TSize size) {
    bool repainted;
    resize(size, repainted);
  }
  void expose(const TRect& area) {
    bool repainted;
    expose(area, repainted);
  }
  // Whether the repaint came within a minute; a failure says where it did not.
  bool resize(TSize size, bool& repainted) {
    const TRect visible = layout::visiblePaintBox(size);
    repainted = size != clientSize() && !visible.isEmpty();
    if (!repainted) return screen->resize(window, size);
    return marked(visible, [&] { screen->resize(window, size); }) && awaitRepaint(visible);
  }
  bool expose(const TRect& area, bool& repainted) {
    const TRect visible = area.intersected(layout::visiblePaintBox(clientSize()));
    repainted = !visible.isEmpty();
    if (!repainted) {
      screen->expose(window, area);
      return true;
    }
    return marked(visible, [&] { screen->expose(window, area); }) && awaitRepaint(visible);
  }
  // Runs `change` and marks `area` after it with the server held, so that
  // the program's repaint, which the change asks for, comes after the mark.
  bool marked(const TRect& area, const std::function<void()>& change) {
    Display* const display = screen->display();
    XGrabServer(display);
    change();
    XGCValues values{};
    values.foreground = 0x00FF00;  // pure green on a 24-bit TrueColor screen: not the form's background
    const GC gc = XCreateGC(display, window, GCForeground, &values);
    XFillRectangle(display, window, gc, area.left, area.top, static_cast<unsigned>(area.width()),
                   static_cast<unsigned>(area.height()));
    XFreeGC(display, gc);
    const bool shown = shows(area, ui::RGBToColor(0, 0xFF, 0));
    XUngrabServer(display);
    XSync(display, False);
    EXPECT_TRUE(shown) << "the mark is not on the screen";
    return shown;
  }
  bool awaitRepaint(const TRect& area) {
    const bool shown = awaitScreen([&] { return shows(area, background); });
    EXPECT_TRUE(shown) << "the form's background is not in " << area.left << ", " << area.top << " - " << area.right
                       << ", " << area.bottom << " a minute after the repaint was asked for";
    return shown;
  }

  // Whether `area` of the client shows `colour` alone.
  bool shows(const TRect& area, ui::TGraphicsColor colour) {
    const xdrive::Image image = screen->grabClient(window, area);
    return std::all_of(image.pixels.begin(), image.pixels.end(), [&](auto pixel) { return pixel == colour; });
  }

  // Polls the screen until `shown` holds; whether it did within `limit`.
  bool awaitScreen(const std::function<bool()>& shown, std::chrono::milliseconds limit = 60s) {
    const auto deadline = Clock::now() + limit;
    while (!shown()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // A press by mouse where the button shows, by keyboard where it does not.
  void press() {
    const TRect area = client();
    const TRect button = layout::designedLayout().button;
    if (area.width() >= button.right && area.height() >= button.bottom) {
      screen->clickIn(window, layout::designedLayout().button);
    } else {
      screen->focus(window);
      screen->pressKey(XK_space);
    }
  }

  // How many pixels of the visible paint box differ from the picture.
  long wrongPixels() {
    const TSize size = clientSize();
    const TRect visible = layout::visiblePaintBox(size);
    if (visible.isEmpty()) return 0;
    auto& expected = pictures[{size.width, size.height}];
    if (expected.pixels.empty()) expected = oracle::expectedPicture(size);
    const xdrive::Image shown = screen->grabClient(window, visible);
    long wrong = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) wrong += shown.pixels[i] != expected.pixels[i];
    return wrong;
  }

  long visiblePixels() {
    return layout::visiblePaintBox(clientSize()).width() *
           static_cast<long>(layout::visiblePaintBox(clientSize()).height());
  }

  xdrive::VirtualServer server;
  xdrive::Process program;
  std::unique_ptr<xdrive::Screen> screen = std::make_unique<xdrive::Screen>(server.display());
  Window window = screen->waitForWindow("Form1", 120s);
  ui::TGraphicsColor background{};  // the form's own, where the window repaints
  std::map<std::pair<int, int>, xdrive::Image> pictures;
};

TEST(Reliability, ExtremeSizesDrawExactlyWhatTheyShow) {
  Session session;
  ASSERT_TRUE(session.program.waitUntilIdle());
  session.screen->moveWindowTo(session.window, 0, 0);
  for (const TSize size : {TSize{1, 1}, TSize{1, 600}, TSize{800, 1}, TSize{1920, 1200}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    session.resize(size);
    ASSERT_EQ(session.clientSize(), size);
    ASSERT_TRUE(session.program.waitUntilIdle());
    session.press();
    // Awaited on the screen: under load the program may not have taken the press yet.
    session.awaitScreen([&] { return session.wrongPixels() == 0; });
    ASSERT_TRUE(session.program.waitUntilIdle());
    EXPECT_EQ(session.wrongPixels(), 0);
    EXPECT_EQ(session.program.waitForExit(0ms), -1) << "the program ended";
  }
}

TEST(Reliability, SoakOfPressesResizesAndRepaints) {
  Session session;
  ASSERT_TRUE(session.program.waitUntilIdle());
  // From the smallest client that still shows the button to 1600 x 1200, odd and even.
  const TSize sizes[] = {{104, 504}, {105, 505},  {650, 512},   {651, 513},   {333, 777},  {800, 600},
                         {999, 777}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1111, 999}, {700, 505}};
  std::mt19937 random(20261222);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };

  long presses = 0, resizes = 0, repaints = 0, queued = 0, compared = 0, wrong = 0, residentAfterTenth = 0;
  const auto start = Clock::now();
  for (int round = 0; round < 300; ++round) {
    bool repainted = round == 0;  // the first press draws on the bare form
    if (round % 3 == 1 && resizes < 100) {
      if (!session.resize(sizes[pick(std::size(sizes))], repainted)) break;
      ++resizes;
    }
    if (round % 3 == 2 && repaints < 100) {
      const TRect box = layout::designedLayout().paintBox;
      const int left = box.left + pick(box.width() - 1), top = box.top + pick(box.height() - 1);
      if (!session.expose({left, top, left + 1 + pick(box.right - left), top + 1 + pick(box.bottom - top)}, repainted))
        break;
      ++repaints;
    }
    // Where the window repainted, the picture is gone until the press draws
    // it again; so it shows when that drawing is on the screen.
    if (repainted) {
      EXPECT_GT(session.wrongPixels(), 0) << "the picture is there before press " << presses + 1;
    }
    session.press();
    ++presses;
    if (round % 10 == 5) {  // another press while the drawing still runs
      std::this_thread::sleep_for(20ms);
      session.press();
      ++presses;
      ++queued;
    }
    // The picture is awaited on the screen, not inferred from the program's
    // CPU: under load the program may not have taken the press yet, idle as
    // far as its CPU shows. Then, once the program is idle, awaited again: a
    // press that came while the drawing ran draws it once more.
    // What counts is the comparison that ended the wait, not another read
    // after it: where the picture was there before the press (no repaint in
    // between), the program may take the press only now, and a read then
    // would find its drawing under way.
    long wrongNow = 0;
    const auto drawn = [&] { return (wrongNow = session.wrongPixels()) == 0; };
    bool shown = session.awaitScreen(drawn);
    ASSERT_TRUE(session.program.waitUntilIdle()) << "the program hangs after press " << presses;
    shown = shown && session.awaitScreen(drawn);
    wrong += wrongNow;
    compared += session.visiblePixels();
    if (round == 9) residentAfterTenth = session.program.residentKiB();
    if (!shown) {
      ADD_FAILURE() << wrongNow << " pixels of the paint box are not the picture's a minute after press " << presses;
      break;
    }
  }
  const long residentAtEnd = session.program.residentKiB();
  std::printf(
      "soak: %ld presses (%ld while drawing), %ld resizes, %ld repaints in %.0f s; %ld pixels compared, %ld wrong; "
      "resident memory %ld KiB after the 10th drawing, %ld KiB at the end\n",
      presses, queued, resizes, repaints, std::chrono::duration<double>(Clock::now() - start).count(), compared, wrong,
      residentAfterTenth, residentAtEnd);
  EXPECT_EQ(wrong, 0);
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer what is freed waits in its quarantine (256 MB)
  // before it is used again, so the resident size grows with whatever the
  // toolkit allocates and frees on each redraw (FLTK 1.4's Cairo text, say).
  // There the leak check at the exit (detect_leaks=1, which makes the exit
  // code below non-zero) says what this bound says elsewhere.
#else
  if (residentAfterTenth > 0) {  // not where a failure above ended the soak before it
    EXPECT_LE(residentAtEnd - residentAfterTenth, 1024);
  }
#endif
  EXPECT_EQ(session.program.waitForExit(0ms), -1) << "the program ended";
  session.screen->requestClose(session.window);
  EXPECT_EQ(session.program.waitForExit(10s), 0);
}

TEST(Reliability, LosingTheDisplayEndsTheProgramWithOneLine) {
  for (const bool whileDrawing : {false, true}) {
    SCOPED_TRACE(whileDrawing ? "while drawing" : "while idle");
    Session session;
    ASSERT_TRUE(session.program.waitUntilIdle());
    if (whileDrawing) {
      session.resize({1600, 1200});  // a drawing long enough to be caught in the middle
      session.press();
      session.screen->sync();
      std::this_thread::sleep_for(100ms);
      EXPECT_FALSE(session.program.waitUntilIdle(0ms)) << "the drawing should still run";
    }
    session.screen.reset();  // our own connection would go down with the server too
    const auto lost = Clock::now();
    session.server.kill();
    const int code = session.program.waitForExit(2s);
    const double seconds = std::chrono::duration<double>(Clock::now() - lost).count();
    std::printf("display lost %s: exit code %d after %.3f s\n", whileDrawing ? "while drawing" : "while idle", code,
                seconds);
    EXPECT_GT(code, 0) << "ends by itself with a failure code, not a signal";
    const std::string error = session.program.errorOutput();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.rfind("newton-fractal: lost the connection to the X display :", 0), 0) << error;
  }
}

// The same where the loss shows first to a write, in the middle of a
// drawing: the write fails (it does not kill the program with SIGPIPE), and
// the program ends with 1 and its one line.
TEST(Reliability, LosingTheDisplayToAWriteEndsTheProgramWithOneLine) {
  xdrive::VirtualServer server;
  support::DisplayProxy proxy(server.display());
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, proxy.display());
  xdrive::Screen screen(server.display());
  const Window window = screen.waitForWindow("Form1", 60s);
  ASSERT_TRUE(program.waitUntilIdle());
  screen.resize(window, {1600, 1200});  // a drawing long enough to be caught in the middle
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(program.waitUntilIdle());
  screen.clickIn(window, layout::designedLayout().button);
  screen.sync();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(program.waitUntilIdle(0ms)) << "the drawing should still run";
  proxy.stopTakingWhatClientsSend();
  // The drawing takes a tenth of a second or so, and may have sent its last
  // row before the connection was cut: a press now, which still reaches the
  // program, has it write once more either way.
  screen.clickIn(window, layout::designedLayout().button);
  screen.sync();
  EXPECT_EQ(program.waitForExit(5s), 1) << "ends by itself with a failure code, not a signal (-2)";
  EXPECT_EQ(program.errorOutput(), "newton-fractal: lost the connection to the X display " + proxy.display() + "\n");
}

// A display that cannot be opened ends the program at once with 1 and one
// line that names the program and the display it tried.
TEST(Reliability, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  int number = 1999;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
  const std::string noServer = std::string(":").append(std::to_string(number));
  const struct {
    std::string display;
    std::string line;
  } cases[] = {
      {"", "newton-fractal: cannot open display: DISPLAY is not set\n"},
      {noServer, std::string("newton-fractal: cannot open display \"").append(noServer).append("\"\n")},
  };
  for (const auto& [display, line] : cases) {
    SCOPED_TRACE("DISPLAY=" + display);
    xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, display);
    EXPECT_EQ(program.waitForExit(20s), 1);
    EXPECT_EQ(program.errorOutput(), line);
  }
}

TEST(Reliability, MemcheckFindsNoErrorAndNothingDefinitelyLost) {
  if (NEWTON_FRACTAL_SANITIZED) GTEST_SKIP() << "memcheck runs on the build without sanitizers";
  if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
  Session session({"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite", "--suppressions=" NEWTON_FRACTAL_VALGRIND_SUPPRESSIONS,
                   NEWTON_FRACTAL_EXECUTABLE});
  ASSERT_TRUE(session.program.waitUntilIdle(120s));
  for (int i = 0; i < 3; ++i) {
    session.press();
    ASSERT_TRUE(session.program.waitUntilIdle(300s));
  }
  session.resize({700, 540});
  // No picture check: memcheck evaluates long double at double precision.
  session.screen->requestClose(session.window);
  const int code = session.program.waitForExit(120s);
  EXPECT_EQ(code, 0) << session.program.errorOutput();
}

}  // namespace
