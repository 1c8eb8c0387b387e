// The program on a real X server, driven as a person would drive it: XTest
// presses, window geometry and screen pixels read back. The same tests run
// on every platform under test (tests/support/platform_under_test.h): the
// Linux program, the Windows program under Wine, the 64-bit ARM program
// under qemu-user.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "layout/form_layout.h"
#include "resources/icon_sizes.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/oracle/oracle_tables.h"
#include "tests/support/button_caption.h"
#include "tests/support/described_points.h"
#include "tests/support/painted_form.h"
#include "tests/support/platform_under_test.h"
#include "tests/support/window_manager_under_test.h"
#include "xdrive/compositor.h"
#include "xdrive/drawing_watch.h"
#include "xdrive/process.h"
#include "xdrive/process_file.h"
#include "xdrive/request_record.h"
#include "xdrive/window_manager.h"
#include "xdrive/x_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::TRect;
using ui::TSize;
using xdrive::Image;

const layout::FormLayout& kLayout = layout::designedLayout();
const TRect kPaintBox = kLayout.paintBox;
const TRect kButton = kLayout.button;
const TSize kDesignedClient = kLayout.client;
const support::PlatformUnderTest& platform = support::platformUnderTest();

// How long a program may take to show its window: a program under Wine took
// over a minute on two cores shared by two whole test runs.
constexpr std::chrono::seconds kWindowLimit{180};

class ProgramOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform.executable.empty()) GTEST_SKIP() << platform.missing;
    if (access(platform.executable.c_str(), F_OK) != 0) GTEST_SKIP() << "no program at " << platform.executable;
    if (!platform.serverMissing.empty()) GTEST_SKIP() << platform.serverMissing;
    server = platform.startServer();
    program = std::make_unique<xdrive::Process>(platform.command(), server->display(), platform.environment);
    screen = std::make_unique<xdrive::Screen>(server->display());
    window = screen->waitForWindow("Form1", kWindowLimit);

    // The toolkit decides the background colour.
    support::awaitPaintedForm(*screen, window, 20s);
    background = support::formBackground(*screen, window);
    // An emulated program draws the caption a while after the button.
    program->waitUntilIdle(60s);
  }

  TRect client() { return screen->clientArea(window); }
  TSize clientSize() { return screen->clientSize(window); }
  Image grabClient(const TRect& rect) { return screen->grabClient(window, rect); }

  // Presses the button (or does `press`) and watches the drawing it starts
  // until the paint box shows the oracle's picture.
  xdrive::Watched pressAndWatch(xdrive::Before before = xdrive::Before::Anything, std::function<void()> press = {}) {
    if (!press) press = [this] { screen->clickIn(window, kButton); };
    const Image expected = oracle::expectedPicture(clientSize());
    const xdrive::Watched watched = xdrive::watchDrawing(*screen, window, expected, press, before);
    if (!watched.finished) ADD_FAILURE() << "the paint box never showed the expected picture";
    return watched;
  }

  bool allPixels(const Image& image, ui::TGraphicsColor colour) {
    for (const auto pixel : image.pixels)
      if (pixel != colour) return false;
    return true;
  }

  // The smallest rectangle holding every pixel of `area` that is not the
  // window's background, in client coordinates.
  TRect drawnBounds(const TRect& area) { return support::drawnBounds(*screen, window, area, background); }

  TRect buttonBounds() { return support::buttonBounds(*screen, window, background); }
  bool buttonInPlace() { return buttonBounds() == kButton; }
  void expectButtonInPlace() { EXPECT_EQ(buttonBounds(), kButton); }

  std::unique_ptr<xdrive::DisplayServer> server;
  std::unique_ptr<xdrive::Process> program;
  std::unique_ptr<xdrive::Screen> screen;
  Window window = 0;
  ui::TGraphicsColor background = 0;
};

TEST_F(ProgramOnScreen, OpensTheDesignedWindow) {
  EXPECT_EQ(clientSize(), kDesignedClient);
  EXPECT_EQ(screen->title(window), "Form1");
  const std::vector<TSize> icons = screen->iconSizes(window);
  if (!platform.offersItsOwnIconSizes) {
    EXPECT_FALSE(icons.empty());
  } else {
    std::vector<TSize> designed;
    for (const int size : resources::kIconSizes) designed.push_back({size, size});
    EXPECT_EQ(icons, designed);
  }

  // Before any press the paint box shows only the window's background.
  EXPECT_TRUE(allPixels(grabClient(kPaintBox), background));
  expectButtonInPlace();
}

TEST_F(ProgramOnScreen, OpensAtTheDesignedPosition) {
  const TRect area = client();
  std::printf("client area at (%d, %d)\n", area.left, area.top);
  if (!platform.placedElsewhere.empty()) GTEST_SKIP() << platform.placedElsewhere;
  if (platform.designedPositionIsTheFrames) {
    // The client area lies inside the frame, right of its border and below
    // its title bar.
    EXPECT_GT(area.left, kLayout.left);
    EXPECT_LT(area.left, kLayout.left + 16);
    EXPECT_GT(area.top, kLayout.top);
    EXPECT_LT(area.top, kLayout.top + 48);
  } else {
    EXPECT_EQ(area, kLayout.clientOnScreen());
  }
}

TEST_F(ProgramOnScreen, ButtonCaptionHasItsCyrillicGlyphs) {
  if (platform.drawsWithSystemFonts) {
    std::unique_ptr<FILE, int (*)(FILE*)> fonts(popen("fc-list :lang=ru family", "r"), pclose);
    ASSERT_TRUE(fonts);
    char line[256];
    EXPECT_NE(fgets(line, sizeof line, fonts.get()), nullptr) << "no font with Cyrillic glyphs is installed";
  }

  EXPECT_TRUE(support::showsCaption(grabClient(support::captionArea(kButton))));
}

TEST_F(ProgramOnScreen, PressDrawsThePictureRowByRowAndAgain) {
  const xdrive::Watched first = pressAndWatch();
  EXPECT_TRUE(first.finished);
  EXPECT_FALSE(first.sawWhite) << "the first press must paint over the background without a white fill";
  std::printf("first drawing seen complete after %.3f s\n", first.seconds);

  // Nothing outside the paint box changes.
  EXPECT_EQ(drawnBounds({0, 0, kDesignedClient.width, kPaintBox.bottom + 4}), kPaintBox);
  expectButtonInPlace();

  const xdrive::Watched second = pressAndWatch(xdrive::Before::ThePicture);
  EXPECT_TRUE(second.finished);
  EXPECT_TRUE(second.sawWhite) << "a press over a drawing with no repaint between first turns the paint box white";
  EXPECT_TRUE(first.sawPartial || second.sawPartial) << "the picture should be seen growing from the top";
}

TEST_F(ProgramOnScreen, RepaintErasesThePictureUntilTheNextPress) {
  ASSERT_TRUE(pressAndWatch().finished);

  // A part of the paint box that gets repainted, and one that does not.
  TRect erased{100, 100, 300, 250};
  TRect kept{kPaintBox.left, 300, kPaintBox.right, kPaintBox.bottom};
  if (!platform.repaintsOnExpose) {
    // What a growing window uncovers is repainted.
    erased = {320, 270, 620, 450};
    kept = {kPaintBox.left, kPaintBox.top, 280, 230};
    for (const TSize size : {TSize{300, 250}, kDesignedClient}) {
      screen->resize(window, size);
      // Wine must take in each size on its own, or it sees no change at all.
      std::this_thread::sleep_for(200ms);
      program->waitUntilIdle(10s);
    }
  } else {
    screen->expose(window, erased);
    // The server clears the area at once; the program's repaint, which
    // detaches the canvas, follows when it reads the event.
    std::this_thread::sleep_for(100ms);
    program->waitUntilIdle(30s);
  }
  const auto deadline = Clock::now() + 10s;
  while (!allPixels(grabClient(erased), background) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(allPixels(grabClient(erased), background)) << "the repainted part shows the window's background";
  const Image expected = oracle::expectedPicture(kDesignedClient);
  const Image rest = grabClient(kept);
  int wrong = 0;
  for (int y = 0; y < rest.height; ++y)
    for (int x = 0; x < rest.width; ++x)
      wrong += rest.at(x, y) != expected.at(kept.left - kPaintBox.left + x, kept.top - kPaintBox.top + y);
  EXPECT_EQ(wrong, 0) << "the part that was not repainted keeps the picture";

  const xdrive::Watched again = pressAndWatch();
  EXPECT_TRUE(again.finished);
  EXPECT_FALSE(again.sawWhite) << "the repaint detached the canvas, so the press fills no white";
}

TEST_F(ProgramOnScreen, ResizedWindowKeepsItsControlsAndRecentresThePicture) {
  for (const TSize size : {TSize{900, 700}, TSize{777, 555}, TSize{400, 512}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    ASSERT_TRUE(screen->resize(window, size));
    std::this_thread::sleep_for(100ms);  // let the program take in the new size
    program->waitUntilIdle(30s);
    EXPECT_TRUE(pressAndWatch().finished);  // each size centres the picture elsewhere
    expectButtonInPlace();
  }
}

// The pixels the picture's definition names, read back from the screen at
// the designed extent: offsets from the centre pixel, and their shades.
TEST_F(ProgramOnScreen, NamedPixelsHaveTheirDescribedShades) {
  ASSERT_TRUE(pressAndWatch().finished);
  const int centreX = kPaintBox.left + kDesignedClient.width / 2, centreY = kPaintBox.top + kDesignedClient.height / 2;
  for (const auto& pixel : support::kDescribedPoints) {
    const int x = centreX + pixel.col, y = centreY + pixel.row;
    const std::uint8_t shade = oracle::shadeForSteps(pixel.steps);
    EXPECT_EQ(grabClient({x, y, x + 1, y + 1}).pixels[0], ui::RGBToColor(shade, 0, shade))
        << pixel.what << ", client pixel (" << x << ", " << y << ")";
  }
}

// What a person sees is the compositor's output, where the program's window
// is one surface among others: the picture must be exact there too.
TEST_F(ProgramOnScreen, ThePictureOnTheCompositorsOutputIsExact) {
  if (!platform.outputUnreadable.empty()) GTEST_SKIP() << platform.outputUnreadable;
  auto& compositor = dynamic_cast<xdrive::HeadlessCompositor&>(*server);
  if (const std::string why = compositor.outputUnreadable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(pressAndWatch().finished);
  const TRect area = client();  // Xwayland's coordinates are the output's
  const Image expected = oracle::expectedPicture(kDesignedClient);
  // The compositor shows the window's new contents at its next frame.
  long wrong = -1;
  for (const auto deadline = Clock::now() + 10s; wrong != 0 && Clock::now() < deadline;) {
    const Image output = compositor.output();
    ASSERT_LE(area.left + kPaintBox.right, output.width);
    ASSERT_LE(area.top + kPaintBox.bottom, output.height);
    wrong = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x)
        wrong += output.at(area.left + kPaintBox.left + x, area.top + kPaintBox.top + y) != expected.at(x, y);
  }
  EXPECT_EQ(wrong, 0) << "pixels of the paint box differ on the output";
}

// Keys on the focused button: Space presses it; Escape, which many toolkits
// take for closing a window, does nothing here, and the window still closes
// after it.
TEST_F(ProgramOnScreen, KeysOnTheFocusedButton) {
  if (!platform.keysUnreachable.empty()) GTEST_SKIP() << platform.keysUnreachable;
  const TRect area = client();
  // A click off the button gives the window the keyboard, as on a desktop,
  // where the compositor decides who has it; the X focus too, where there
  // is no window manager.
  screen->click(area.left + kDesignedClient.width - 50, area.top + kButton.top + 10);
  screen->focus(window);
  program->waitUntilIdle(10s);
  const struct {
    unsigned long keysym;
    bool draws;
    const char* name;
  } keys[] = {{XK_Escape, false, "Escape"}, {XK_space, true, "Space"}, {XK_Escape, false, "Escape over a picture"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    const Image before = grabClient(kPaintBox);
    if (key.draws) {
      EXPECT_TRUE(pressAndWatch(xdrive::Before::Anything, [&] { screen->pressKey(key.keysym); }).finished);
    } else {
      screen->pressKey(key.keysym);
      std::this_thread::sleep_for(300ms);
      program->waitUntilIdle(10s);
      EXPECT_EQ(program->waitForExit(0ms), -1) << "the program ended";
      EXPECT_EQ(grabClient(kPaintBox).pixels, before.pixels) << "the paint box changed";
    }
  }
  EXPECT_EQ(clientSize(), kDesignedClient) << "the window is still there";
  screen->requestClose(window);
  EXPECT_EQ(program->waitForExit(10s), 0) << "closing after an Escape";
}

TEST_F(ProgramOnScreen, ClosingTheWindowEndsTheProcessWithZero) {
  ASSERT_TRUE(pressAndWatch().finished);
  screen->requestClose(window);
  EXPECT_EQ(program->waitForExit(10s), 0);
}

// A compositor starts helpers of its own, detached (Xwayland, a D-Bus
// session): when the tests' compositor goes, every process of its session
// goes with it, and nothing else, not even a process it could have been
// handed.
TEST_F(ProgramOnScreen, EndingTheCompositorEndsItsSessionAndNothingElse) {
  auto* const compositor = dynamic_cast<xdrive::HeadlessCompositor*>(server.get());
  if (!compositor) GTEST_SKIP() << "an X server of the tests' own starts no helpers";
  const std::vector<pid_t> session = compositor->processes();
  EXPECT_GE(session.size(), 2u) << "the compositor and its Xwayland at least";
  xdrive::Process outsider({"sleep", "60"}, "");
  const auto running = [](pid_t pid) {
    const std::string line = xdrive::readProcessFile(pid, "stat");
    const auto state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
  };
  program.reset();
  screen.reset();
  server.reset();
  for (const pid_t pid : session) {
    const auto deadline = Clock::now() + 5s;
    while (running(pid) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running(pid)) << "process " << pid << " of the compositor's session";
  }
  EXPECT_TRUE(running(outsider.pid())) << "a process outside the session";
}

// Each row is on the screen once its last pixel in the paint box is set,
// without waiting for the rows below the paint box or the handler's return:
// a build of the program that holds its drawing at the first row below the
// paint box, until told to go on, must show the whole picture meanwhile.
TEST(HeldDrawing, TheLastVisibleRowIsOnTheScreenBeforeTheHandlerReturns) {
  if (platform.heldDrawingProgram.empty()) GTEST_SKIP() << "the Linux program's canvas, built for this machine";
  xdrive::VirtualServer server;
  xdrive::Process program({platform.heldDrawingProgram}, server.display());
  xdrive::Screen screen(server.display());
  const Window window = screen.waitForWindow("Form1", 60s);
  program.waitUntilIdle(10s);
  const Image expected = oracle::expectedPicture(screen.clientSize(window));
  const auto press = [&] { screen.clickIn(window, kButton); };
  const xdrive::Watched watched = xdrive::watchDrawing(screen, window, expected, press, xdrive::Before::Anything, 20s);
  EXPECT_TRUE(watched.finished) << "the paint box never showed the whole picture while the drawing was held";
  program.writeLine("go on");
  EXPECT_TRUE(program.waitUntilIdle(10s));
  screen.requestClose(window);
  EXPECT_EQ(program.waitForExit(10s), 0);
}

// The Linux program under an X window manager, as on a desktop: how the
// manager sees the window, its icon from its map, a press, and the
// manager's own close. One X server and one manager serve the whole group
// (NEWTON_FRACTAL_WINDOW_MANAGER names it:
// tests/support/window_manager_under_test.cpp); each test starts the
// program anew.
class ProgramUnderWindowManager : public ::testing::Test {
 protected:
  // Why the group cannot run here, where it cannot.
  static std::string unrunnable() {
    if (!platform.noTestsWindowManager.empty()) return platform.noTestsWindowManager;
    if (!manager.missing.empty()) return manager.missing;
    if (platform.executable.empty()) return platform.missing;
    if (access(platform.executable.c_str(), F_OK) != 0) return "no program at " + platform.executable;
    return "";
  }

  static void SetUpTestSuite() {
    if (!unrunnable().empty()) return;
    server = std::make_unique<xdrive::VirtualServer>();
    windowManager =
        std::make_unique<xdrive::WindowManager>(manager.command, server->display(), manager.files, manager.ownBus);
    started = xdrive::Screen(server->display()).waitForWindowManager(60s);
  }
  // The manager goes with whatever it started (a D-Bus session, helpers),
  // and nothing of them is left.
  static void TearDownTestSuite() {
    const std::string folder = windowManager ? windowManager->folder() : "";
    windowManager.reset();
    server.reset();
    if (folder.empty()) return;
    std::vector<pid_t> left = xdrive::processesInRuntimeFolder(folder);
    for (const auto deadline = Clock::now() + 5s; !left.empty() && Clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
      left = xdrive::processesInRuntimeFolder(folder);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " of " << manager.name << "'s processes are left running";
  }

  void SetUp() override {
    if (const std::string why = unrunnable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(started && windowManager->running()) << manager.name << " did not start; it wrote:\n"
                                                     << windowManager->errorOutput();
    screen = std::make_unique<xdrive::Screen>(server->display());
    requests = std::make_unique<xdrive::RequestRecord>(server->display());
    program = std::make_unique<xdrive::Process>(platform.command(), server->display(), platform.environment);
    window = screen->waitForWindow("Form1", kWindowLimit);
    // Managed: the window manager has taken it on (and a tiling one has
    // given it its tile), and says what a user may do with it.
    const auto managed = [&] {
      return screen->isManaged(window) && (!manager.namesNoActions.empty() || !screen->allowedActions(window).empty());
    };
    const auto deadline = Clock::now() + 10s;
    while (!managed() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(managed()) << manager.name << " did not take the window on";
    support::awaitPaintedForm(*screen, window, 20s);
    program->waitUntilIdle(10s);
  }

  void TearDown() override {
    program.reset();  // where the test has not ended it
    // Its window gone, the next test's program is the only one titled so.
    const auto deadline = Clock::now() + 10s;
    while (screen && screen->title(window) == "Form1" && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }

  static inline const support::WindowManagerUnderTest& manager = support::windowManagerUnderTest();
  static inline std::unique_ptr<xdrive::VirtualServer> server;
  static inline std::unique_ptr<xdrive::WindowManager> windowManager;
  static inline bool started = false;
  std::unique_ptr<xdrive::Screen> screen;
  std::unique_ptr<xdrive::RequestRecord> requests;
  std::unique_ptr<xdrive::Process> program;
  Window window = 0;
};

// The desktop entry's StartupWMClass, which ties a running window to it.
std::string startupWindowClass() {
  const char* installed = std::getenv("NEWTON_FRACTAL_DESKTOP_ENTRY");
  std::ifstream entry(installed ? installed : NEWTON_FRACTAL_DESKTOP_ENTRY);
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(std::string("StartupWMClass=").size());
  return "";
}

TEST_F(ProgramUnderWindowManager, IsTheSizeableWindowItsDesktopEntryNames) {
  EXPECT_EQ(screen->title(window), "Form1");
  const auto [name, windowClass] = screen->windowClass(window);
  EXPECT_EQ(name, "newton-fractal");
  EXPECT_EQ(name, startupWindowClass()) << "the desktop entry's StartupWMClass";
  // The toolkit gives the class its capital, as X's convention has it; the
  // desktop matches either part, without regard to case.
  EXPECT_TRUE(std::equal(name.begin(), name.end(), windowClass.begin(), windowClass.end(), [](char a, char b) {
    return std::tolower(a) == std::tolower(b);
  })) << windowClass;

  if (manager.namesNoActions.empty()) {
    const std::vector<std::string> actions = screen->allowedActions(window);
    for (const char* action :
         {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
          "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"})
      EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action << " is not offered";
  }

  std::vector<TSize> designedIcons;
  for (const int size : resources::kIconSizes) designedIcons.push_back({size, size});
  EXPECT_EQ(screen->iconSizes(window), designedIcons);
  // The toolkit asks for static gravity: the client area, not the frame,
  // stands at the designed position; a tiling manager gives its own.
  const TRect frame = screen->frameArea(window), client = screen->clientArea(window);
  if (!manager.tiles) {
    EXPECT_EQ(client, kLayout.clientOnScreen());
  }
  std::printf("under %s: WM_CLASS (%s, %s); frame at (%d, %d), client area at (%d, %d), %d x %d\n",
              manager.name.c_str(), name.c_str(), windowClass.c_str(), frame.left, frame.top, client.left, client.top,
              client.width(), client.height());
}

// The picture is centred on half of the client area the manager gave, which
// under a tiling manager is not the designed one.
TEST_F(ProgramUnderWindowManager, PressDrawsTheExactPicture) {
  const Image expected = oracle::expectedPicture(screen->clientSize(window));
  const auto press = [&] { screen->clickIn(window, kButton); };
  EXPECT_TRUE(xdrive::watchDrawing(*screen, window, expected, press).finished);
}

// An ARGB image of the icon, 0xAARRGGBB as _NET_WM_ICON carries it, from
// the file the build embeds (resources/icons/).
xdrive::Icon iconFile(int size) {
  const std::string path = std::string(NEWTON_FRACTAL_ICONS) + "/newton-fractal-" + std::to_string(size) + ".png";
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  xdrive::Icon icon;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return icon;
  png.format = PNG_FORMAT_BGRA;  // in memory on this little-endian machine: 0xAARRGGBB
  icon.argb.resize(PNG_IMAGE_SIZE(png) / 4);
  if (png_image_finish_read(&png, nullptr, icon.argb.data(), 0, nullptr)) {
    icon.width = static_cast<int>(png.width);
    icon.height = static_cast<int>(png.height);
  }
  return icon;
}

// A window manager takes a window on when it is asked to map it, and reads
// its icon then; one (fluxbox) misses an icon set while it does. So the
// whole icon is set before the map, in the order the server carried out the
// program's requests (the toolkit sets an empty one before every map of
// its own), and it is the program's own, pixel for pixel.
TEST_F(ProgramUnderWindowManager, CarriesItsIconFromItsMap) {
  long items = 0;  // each image: its width, its height and its pixels
  for (const int size : resources::kIconSizes) items += 2 + size * size;
  EXPECT_EQ(requests->itemsAtTheMap(window, "_NET_WM_ICON"), items) << "the whole icon, before the map";
  const std::vector<xdrive::Icon> icons = screen->icons(window);
  ASSERT_EQ(icons.size(), resources::kIconSizes.size());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const int size = resources::kIconSizes[i];
    const xdrive::Icon file = iconFile(size);
    ASSERT_EQ(file.width, size) << "resources/icons/newton-fractal-" << size << ".png";
    EXPECT_EQ(icons[i].width, size);
    EXPECT_EQ(icons[i].height, size);
    EXPECT_TRUE(icons[i].argb == file.argb) << "the " << size << " x " << size << " icon differs from its file";
  }
}

// What the user sees of it: the manager draws the icon in the window's
// title bar, in the icon's shades of magenta, which no manager's theme has.
TEST_F(ProgramUnderWindowManager, ShowsTheIconInTheTitleBar) {
  if (!manager.showsNoIcon.empty()) GTEST_SKIP() << manager.showsNoIcon;
  // The manager frames the window, and draws the frame, in its own time.
  const auto deadline = Clock::now() + 5s;
  TRect frame = screen->frameArea(window), client = screen->clientArea(window);
  for (; frame.top == client.top && Clock::now() < deadline; std::this_thread::sleep_for(20ms))
    frame = screen->frameArea(window), client = screen->clientArea(window);
  ASSERT_GT(client.top, frame.top) << "no title bar above the client area";
  const auto magentaPixels = [&] {
    int count = 0;
    for (const auto pixel : screen->grab({frame.left, frame.top, frame.right, client.top}).pixels)
      count += ui::Red(pixel) > ui::Green(pixel) + 40 && ui::Blue(pixel) > ui::Green(pixel) + 40;
    return count;
  };
  int magenta = magentaPixels();
  for (; magenta < 20 && Clock::now() < deadline; magenta = magentaPixels()) std::this_thread::sleep_for(20ms);
  EXPECT_GE(magenta, 20) << "the title bar shows no icon";
}

TEST_F(ProgramUnderWindowManager, ClosingThroughTheWindowManagerEndsWithZero) {
  manager.close(*screen, window);
  EXPECT_EQ(program->waitForExit(10s), 0);
}

// A program whose form cannot be built says so the platform's way and ends
// with a failure code. A line on stderr is checked with the form
// (form_tests); a program with no console shows a message box. Its stored
// description is damaged in a copy of the executable.
TEST(BrokenProgram, ShowsTheErrorInAMessageBoxAndEndsWithOne) {
  if (!platform.failuresShowInAMessageBox) GTEST_SKIP() << "a line on stderr, checked with the form";
  std::ifstream in(platform.executable, std::ios::binary);
  if (platform.executable.empty() || !in) GTEST_SKIP() << platform.missing << " (" << platform.executable << ")";
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string property = "TabOrder = 0";
  const auto at = bytes.find(property);
  ASSERT_NE(at, std::string::npos) << "the executable carries its form description as text";
  bytes[at + property.size() - 1] = 'Z';
  char folder[] = "/tmp/damaged-newton-fractal-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string damaged = std::string(folder) + "/newton-fractal.exe";
  std::ofstream(damaged, std::ios::binary) << bytes;
  support::PlatformUnderTest broken = platform;
  broken.executable = damaged;

  xdrive::VirtualServer server;
  xdrive::Process program(broken.command(), server.display(), broken.environment);
  xdrive::Screen screen(server.display());
  const Window box = screen.waitForWindow("newton-fractal", 60s);
  EXPECT_EQ(program.waitForExit(500ms), -1) << "the program waits for the message to be read";
  screen.focus(box);
  screen.pressKey(XK_Return);
  EXPECT_EQ(program.waitForExit(20s), 1);
  unlink(damaged.c_str());
  rmdir(folder);
}

}  // namespace
