// The web build's page in a browser engine, driven as a person would: real
// mouse and key events through the browser's input pipeline, the page's
// geometry read from its layout, and the paint box's pixels read back from
// screenshots and compared with the oracle's picture. One program for every
// engine: NEWTON_FRACTAL_BROWSER_ENGINE names the one it drives (chromium,
// firefox or webkit), one browser for all its tests, a fresh page for each.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "webdrive/browser.h"
#include "webdrive/program_page.h"
#include "webdrive/static_server.h"
#include "xdrive/process_file.h"

namespace webdrive {

// How a key is named in the tests' names and messages.
void PrintTo(const Key& key, std::ostream* out) { *out << key.name; }

}  // namespace webdrive

namespace {

using namespace std::chrono_literals;

// A drawing begins within this of a press, and ends within the next, even
// on a loaded machine.
constexpr auto kStart = 20s;
constexpr auto kDrawing = 60s;

// A screenshot's pixels.
xdrive::Image decoded(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error(std::string("the screenshot is no PNG: ") + image.message);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    throw std::runtime_error(std::string("the screenshot cannot be decoded: ") + image.message);
  xdrive::Image pixels{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (std::size_t at = 0; at < rgb.size(); at += 3) pixels.pixels.push_back(ui::RGBToColor(rgb[at], rgb[at + 1], rgb[at + 2]));
  return pixels;
}

int differingPixels(const xdrive::Image& shown, const xdrive::Image& expected) {
  if (shown.width != expected.width || shown.height != expected.height) return expected.width * expected.height;
  int differing = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != expected.pixels[i];
  return differing;
}

bool rowsEqual(const xdrive::Image& a, const xdrive::Image& b, int y) {
  const auto row = [](const xdrive::Image& image, int at) { return image.pixels.begin() + at * image.width; };
  return std::equal(row(a, y), row(a, y + 1), row(b, y));
}

// The engine under test, as NEWTON_FRACTAL_BROWSER_ENGINE names it.
webdrive::Engine engineUnderTest() {
  const char* const named = std::getenv("NEWTON_FRACTAL_BROWSER_ENGINE");
  return webdrive::engineNamed(named && *named ? named : "chromium");
}

// Why the engine under test cannot be driven here, said so that ctest
// counts the tests skipped ("browser engine missing"), or "".
std::string engineMissing() {
  const std::string why = webdrive::missingEngine(engineUnderTest());
  return why.empty() ? why : "browser engine missing: " + why + " (scripts/test installs it)";
}

// The processes that have not ended (zombies waiting to be reaped have)
// among those that carry a browser's folder in their environment.
int running(const std::string& folder) {
  int count = 0;
  for (const pid_t pid : webdrive::Browser::processesIn(folder)) {
    const std::string text = xdrive::readProcessFile(pid, "stat");
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos || end + 2 >= text.size()) continue;
    count += text[end + 2] != 'Z' && text[end + 2] != 'X';
  }
  return count;
}

// The browser the tests start leaves nothing behind: none of the processes
// it started, none of its files.
TEST(BrowserEngine, LeavesNoProcessOrFileBehind) {
  if (const std::string why = engineMissing(); !why.empty()) GTEST_SKIP() << why;
  std::string folder;
  {
    webdrive::Browser browser(engineUnderTest());
    webdrive::Page page(browser, {100, 100});
    page.navigate("data:text/html,<p>a page of its own</p>");
    folder = browser.folder();
    ASSERT_GE(running(folder), 2) << "the driver, the browser and more";
    ASSERT_FALSE(std::filesystem::is_empty(folder));
  }
  EXPECT_EQ(running(folder), 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A test program killed outright cannot end its browser, which its driver
// started detached, nor remove its folder: the next browser does both, and
// leaves the folders of programs still running.
TEST(BrowserEngine, EndsWhatProgramsKilledOutrightLeft) {
  if (const std::string why = engineMissing(); !why.empty()) GTEST_SKIP() << why;
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  const pid_t killed = fork();
  if (killed == 0) {
    close(told[0]);
    try {
      webdrive::Browser browser(engineUnderTest());
      const std::string folder = browser.folder() + "\n";
      if (write(told[1], folder.data(), folder.size()) < 0) _exit(1);
      pause();
    } catch (...) {
    }
    _exit(1);
  }
  close(told[1]);
  std::string abandoned;
  for (char c; read(told[0], &c, 1) == 1 && c != '\n';) abandoned += c;
  close(told[0]);
  ASSERT_FALSE(abandoned.empty()) << "the browser in the program to kill did not start";
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  char name[] = "/tmp/webdrive-XXXXXX";
  const std::string kept = mkdtemp(name);
  std::ofstream(kept + "/owner") << getpid() << '\n';

  { webdrive::Browser browser(engineUnderTest()); }
  EXPECT_EQ(running(abandoned), 0);
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::filesystem::remove_all(kept);
}

// The site the web build makes, one server and one browser for every test;
// a fresh page for each. Where the engine itself crashes (WebKit's web
// process does now and then under automation), not the page, the step is
// done again once in a fresh browser, and the output says so.
class ProgramInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Another site where NEWTON_FRACTAL_WEB_SITE names one: an unpacked
    // archive's, or a copy with a fault put in by hand.
    const char* const chosen = std::getenv("NEWTON_FRACTAL_WEB_SITE");
    const std::filesystem::path site = chosen && *chosen ? chosen : NEWTON_FRACTAL_WEB_SITE;
    if (!std::filesystem::exists(site / "index.html")) {
      missing_ = "no web build at " + site.string() +
                 " (the web preset makes it; NEWTON_FRACTAL_WEB_SITE names another)";
      return;
    }
    if (const std::string why = engineMissing(); !why.empty()) {
      missing_ = why;
      return;
    }
    site_ = site.string();
    // A failure here fails every test: thrown out of SetUpTestSuite, it
    // would show them as skipped.
    try {
      server_ = std::make_unique<webdrive::StaticServer>(site);
      browser_ = std::make_unique<webdrive::Browser>(engineUnderTest());
    } catch (const std::exception& error) {
      failed_ = error.what();
    }
  }

  static void TearDownTestSuite() {
    browser_.reset();
    server_.reset();
  }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_TRUE(failed_.empty()) << failed_;
    try {
      open();
    } catch (const webdrive::EngineCrashed& crash) {
      freshBrowser(crash);
      open();
    }
  }

  void TearDown() override { page_.reset(); }

  // The page loaded in a fresh page of the browser.
  void open() {
    page_.reset();
    page_ = std::make_unique<webdrive::ProgramPage>(*browser_);
    page_->load(server_->url());
    client_ = page_->clientArea();
    const ui::TRect box = layout::designedLayout().paintBox;
    paintBox_ = {client_.left + box.left, client_.top + box.top, client_.left + box.right, client_.top + box.bottom};
  }

  // The browser after its engine crashed: a fresh one, said so.
  void freshBrowser(const webdrive::EngineCrashed& crash) {
    std::printf("The engine crashed, not the page (%s): this step again, once, in a fresh browser.\n", crash.what());
    std::fflush(stdout);
    page_.reset();
    browser_.reset();
    browser_ = std::make_unique<webdrive::Browser>(engineUnderTest());
  }

  // Runs a test's step; where the engine crashes in it, runs it once more
  // on a fresh browser and page. A second crash fails the test.
  template <typename Step>
  void step(Step&& body) {
    try {
      body();
      return;
    } catch (const webdrive::EngineCrashed& crash) {
      freshBrowser(crash);
    }
    open();
    body();
  }

  // What the paint box shows now, read from the screen.
  xdrive::Image paintBox() { return decoded(page_->page().screenshot(paintBox_)); }

  static const xdrive::Image& expected() {
    static const xdrive::Image picture = oracle::expectedPicture(layout::designedLayout().client);
    return picture;
  }

  // A point of the form's client area where there is no control.
  std::pair<double, double> bareSpot() const {
    const layout::FormLayout& form = layout::designedLayout();
    return {client_.left + (form.button.right + form.client.width) / 2.0,
            client_.top + (form.button.top + form.button.bottom) / 2.0};
  }

  // The colour that the browser gives the platform's button faces (CSS
  // ButtonFace), the colour of a form.
  ui::TGraphicsColor formColour() {
    const std::string colour = page().evaluate(
        "(() => { const probe = document.createElement('i'); probe.style.color = 'ButtonFace';"
        " document.body.append(probe); const colour = getComputedStyle(probe).color; probe.remove();"
        " return colour; })()").string();
    int red = -1, green = -1, blue = -1;
    if (std::sscanf(colour.c_str(), "rgb(%d, %d, %d)", &red, &green, &blue) != 3)
      throw std::runtime_error("ButtonFace is " + colour);
    return ui::RGBToColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                          static_cast<std::uint8_t>(blue));
  }
  // The paint box's pixels that do not show `colour`.
  int pixelsNot(ui::TGraphicsColor colour) {
    const xdrive::Image shown = paintBox();
    return static_cast<int>(std::count_if(shown.pixels.begin(), shown.pixels.end(),
                                          [&](ui::TGraphicsColor pixel) { return pixel != colour; }));
  }

  webdrive::Page& page() { return page_->page(); }

  void pressDuringADrawing(int presses);

  static inline std::string missing_;
  static inline std::string failed_;  // what went wrong in setting up the page
  static inline std::string site_;
  static inline std::unique_ptr<webdrive::StaticServer> server_;
  static inline std::unique_ptr<webdrive::Browser> browser_;
  std::unique_ptr<webdrive::ProgramPage> page_;
  ui::TRect client_;
  ui::TRect paintBox_;
};

TEST_F(ProgramInBrowser, PageShowsTheFormAsDesigned) {
  step([&] {
    const layout::FormLayout& form = layout::designedLayout();
    EXPECT_EQ(client_.width(), form.client.width);
    EXPECT_EQ(client_.height(), form.client.height);
    const auto placed = [&](const char* id, const ui::TRect& designed) {
      const webdrive::Box box = page_->box(id);
      EXPECT_EQ(box.left - client_.left, designed.left) << id;
      EXPECT_EQ(box.top - client_.top, designed.top) << id;
      EXPECT_EQ(box.width, designed.width()) << id;
      EXPECT_EQ(box.height, designed.height()) << id;
    };
    placed("PaintBox1", form.paintBox);
    placed("Button1", form.button);
    // One canvas pixel a CSS pixel, which the viewport shows as one device pixel.
    EXPECT_EQ(page().evaluate("document.getElementById('PaintBox1').width").integer(), form.paintBox.width());
    EXPECT_EQ(page().evaluate("document.getElementById('PaintBox1').height").integer(), form.paintBox.height());
    EXPECT_EQ(page().evaluate("document.getElementById('PaintBox1').tagName").string(), "CANVAS");
    EXPECT_EQ(page().evaluate("document.getElementById('Button1').tagName").string(), "BUTTON");
    EXPECT_EQ(page().evaluate("document.getElementById('Button1').textContent").string(), "Нарисовать");
    EXPECT_EQ(page().evaluate("document.title").string(), "Form1");
    EXPECT_EQ(page().evaluate("window.devicePixelRatio").number(), 1.0);
  });
}

// What a screen reader is given: the button by its caption, and the picture
// as an image named by what it shows (the Newton basins of z³ − 1, in the
// button's language), busy while a drawing runs and not before or after.
TEST_F(ProgramInBrowser, AccessibilityTreeHasTheButtonAndTheNamedPicture) {
  step([&] {
    using Nodes = std::vector<webdrive::Page::AccessibleNode>;
    const auto tree = [&] {
      std::optional<Nodes> nodes = page().accessibilityTree();
      if (!nodes) throw std::runtime_error("no accessibility tree");
      return *nodes;
    };
    if (!page().accessibilityTree())
      GTEST_SKIP() << "the driver gives no accessibility tree in " << webdrive::engineTitle(engineUnderTest());
    const auto find = [&](const Nodes& nodes, const std::string& role, const std::string& name) {
      const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const webdrive::Page::AccessibleNode& node) {
        return node.role == role && node.name == name;
      });
      return found == nodes.end() ? std::optional<webdrive::Page::AccessibleNode>() : *found;
    };
    const std::string named = "Бассейны Ньютона многочлена z³ − 1";
    const Nodes nodes = tree();
    EXPECT_TRUE(find(nodes, "button", "Нарисовать")) << "no button named by its caption";
    auto picture = find(nodes, "image", named);
    ASSERT_TRUE(picture) << "no image named by what it shows";
    EXPECT_FALSE(picture->busy);
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                            [](const webdrive::Page::AccessibleNode& node) { return node.role == "image"; }),
              1);
    // The tree read again and again while a drawing runs: busy in some
    // read, and not busy once it has ended.
    // The drawing slowed fourfold, so that several reads fall within it.
    page().throttleCpu(4);
    page().watchAccessibilityTree();
    page_->pressButton();
    ASSERT_TRUE(page_->waitForDrawingsFinished(1, kDrawing));
    const auto trees = page().watchedAccessibilityTrees();
    page().throttleCpu(1);
    EXPECT_TRUE(std::any_of(trees.begin(), trees.end(), [&](const Nodes& read) {
      const auto shown = find(read, "image", named);
      return shown && shown->busy;
    })) << "not busy in any of " << trees.size() << " trees read while the drawing ran";
    picture = find(tree(), "image", named);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->busy);
    EXPECT_EQ(page_->drawingsStarted(), 1);
  });
}

TEST_F(ProgramInBrowser, MousePressDrawsTheExactPicture) {
  step([&] {
    page_->pressButton();
    ASSERT_TRUE(page_->waitForDrawingsFinished(1, kDrawing));
    EXPECT_EQ(differingPixels(paintBox(), expected()), 0);
    EXPECT_EQ(page_->drawingsStarted(), 1);
  });
}

// The paint box paints nothing of its own: before the first press, and
// after the browser has lost what the canvas showed and given it back blank
// (a repaint), the form's colour shows where it lies, and the picture is
// gone until the next press, which draws it whole again. The browser's
// event is sent to the canvas by the test: a real loss of the canvas
// cannot be brought about from the page.
TEST_F(ProgramInBrowser, PaintBoxShowsTheFormBeforeAPressAndAfterARepaint) {
  step([&] {
    const ui::TGraphicsColor form = formColour();
    EXPECT_EQ(pixelsNot(form), 0) << "of the paint box's pixels before a press";
    page_->pressButton();
    ASSERT_TRUE(page_->waitForDrawingsFinished(1, kDrawing));
    ASSERT_EQ(differingPixels(paintBox(), expected()), 0);

    page().evaluate("document.getElementById('PaintBox1').dispatchEvent(new Event('contextrestored')), true");
    EXPECT_EQ(pixelsNot(form), 0) << "of the paint box's pixels after a repaint";
    page_->pressButton();
    ASSERT_TRUE(page_->waitForDrawingsFinished(2, kDrawing));
    EXPECT_EQ(differingPixels(paintBox(), expected()), 0);
    EXPECT_EQ(page_->drawingsStarted(), 2) << "the repaint drew";
  });
}

// Screenshots taken while the drawing runs: each row of the paint box is
// either the oracle's row or what the row showed before the press, complete
// rows above untouched ones; and at least one shows both, so the browser
// really showed the picture half drawn. The page's processor is slowed
// threefold, as DevTools can, so that a faster drawing still leaves time
// for several screenshots (each takes a frame or more).
TEST_F(ProgramInBrowser, HalfWayShowsWholeRows) {
  step([&] {
    const xdrive::Image before = paintBox();
    for (int y = 0; y < before.height; ++y) ASSERT_FALSE(rowsEqual(before, expected(), y)) << "row " << y;

    page().throttleCpu(3);
    page_->pressButton();
    ASSERT_TRUE(page().waitFor("window.newtonFractalBusy.started >= 1", kStart));
    int halfWay = 0, shots = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDrawing;
    while (page_->drawingsFinished() == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the drawing did not end";
      const xdrive::Image shot = paintBox();
      ++shots;
      int complete = 0;
      while (complete < shot.height && rowsEqual(shot, expected(), complete)) ++complete;
      for (int y = complete; y < shot.height; ++y)
        ASSERT_TRUE(rowsEqual(shot, before, y)) << "row " << y << " is torn, below " << complete << " complete rows";
      halfWay += complete > 0 && complete < shot.height;
    }
    std::printf("%d of %d screenshots during the drawing showed it half way\n", halfWay, shots);
    EXPECT_GE(halfWay, 1);
  });
}

// The drawing's rows reach the canvas a frame's worth at a time: each image
// put on the paint box holds whole rows, the rows drawn since the one
// before, top to bottom, each row once; there are no more puts than frames
// the browser rendered during the drawing, and one at its end, with the
// last rows, before the drawing is said to have ended; and at least
// one comes before the end, so the rows show as they come (the screenshots
// of HalfWayShowsWholeRows see them). The puts are watched by the page's
// own canvas method, wrapped before the press; the frames by an animation
// frame callback of the test's; and the rows on the canvas when the
// drawing ends (aria-busy "false") by the puts before then.
TEST_F(ProgramInBrowser, RowsGoToTheCanvasOnceAFrame) {
  step([&] {
    page().evaluate(R"js((() => {
      const canvas = document.getElementById('PaintBox1');
      const watch = window.canvasPuts = {puts: [], frames: 0};
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function(image, dx, dy, x, y, width, height) {
        if (this.canvas === canvas)
          watch.puts.push(arguments.length > 3 ? [dx + x, dy + y, width, height] : [dx, dy, image.width, image.height]);
        return put.apply(this, arguments);
      };
      const frame = () => {
        if (canvas.getAttribute('aria-busy') === 'true') ++watch.frames;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      // The rows on the canvas when the drawing ends: the puts' last row.
      new MutationObserver(() => {
        if (canvas.getAttribute('aria-busy') === 'false')
          watch.rowsAtTheEnd = Math.max(0, ...watch.puts.map(([x, y, width, height]) => y + height));
      }).observe(canvas, {attributes: true, attributeFilter: ['aria-busy']});
      return true;
    })())js");
    page_->pressButton();
    ASSERT_TRUE(page_->waitForDrawingsFinished(1, kDrawing));
    EXPECT_EQ(differingPixels(paintBox(), expected()), 0);

    const webdrive::Json::Array puts = page().evaluate("canvasPuts.puts").array();
    const int frames = page().evaluate("canvasPuts.frames").integer();
    const int width = layout::designedLayout().paintBox.width(), height = layout::designedLayout().paintBox.height();
    std::printf("%zu image puts in %d frames rendered while drawing\n", puts.size(), frames);
    int rows = 0;  // the rows put so far, from the top
    for (const webdrive::Json& put : puts) {
      const webdrive::Json::Array& rect = put.array();
      EXPECT_EQ(rect[0].integer(), 0) << "a put begins part-way along a row";
      EXPECT_EQ(rect[2].integer(), width) << "a put ends part-way along a row";
      EXPECT_EQ(rect[1].integer(), rows) << "a put does not begin with the first row not yet put";
      EXPECT_GE(rect[3].integer(), 1);
      rows = rect[1].integer() + rect[3].integer();
    }
    EXPECT_EQ(rows, height) << "the rows put end short of the bottom";
    EXPECT_EQ(page().evaluate("canvasPuts.rowsAtTheEnd").integer(), height) << "rows were put after the drawing ended";
    EXPECT_GE(puts.size(), 2u) << "the rows were put only at the end";
    EXPECT_LE(static_cast<int>(puts.size()), frames + 1) << "more image puts than frames";
  });
}

// web_demo, what scripts/run --web runs without a display: the whole
// viewport saved once the press it gives has drawn, the picture exact; and
// a folder it cannot serve is one line on stderr and exit code 1.
TEST_F(ProgramInBrowser, WebDemoSavesThePagePressedOnce) {
  if (engineUnderTest() != webdrive::Engine::chromium)
    GTEST_SKIP() << "web_demo opens the page in Chromium alone: tested in the Chromium run";
  char name[] = "/tmp/web-demo-test-XXXXXX";
  const std::filesystem::path folder = mkdtemp(name);
  const std::filesystem::path shot = folder / "page.png", errors = folder / "stderr";
  const std::string demo = NEWTON_FRACTAL_WEB_DEMO;
  EXPECT_EQ(std::system((demo + " " + site_ + " " + shot.string() + " >/dev/null").c_str()), 0);
  std::ifstream in(shot, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const xdrive::Image page = decoded(png);
  EXPECT_EQ(page.width, webdrive::ProgramPage::kViewport.width);
  EXPECT_EQ(page.height, webdrive::ProgramPage::kViewport.height);
  xdrive::Image box{paintBox_.width(), paintBox_.height(), {}};
  for (int y = paintBox_.top; y < paintBox_.bottom && y < page.height; ++y)
    for (int x = paintBox_.left; x < paintBox_.right && x < page.width; ++x) box.pixels.push_back(page.at(x, y));
  EXPECT_EQ(differingPixels(box, expected()), 0);

  const std::string missing = (folder / "no-site").string();
  EXPECT_NE(std::system((demo + " " + missing + " " + shot.string() + " 2>" + errors.string()).c_str()), 0);
  std::ifstream told(errors);
  std::string line, more;
  std::getline(told, line);
  EXPECT_TRUE(line.starts_with("web_demo: ") && line.find(missing) != std::string::npos) << line;
  EXPECT_FALSE(std::getline(told, more)) << "more than one line: " << more;
  std::filesystem::remove_all(folder);
}

// The button focused as a person would focus it (a click on the form where
// there is no control, then Tab), and a key pressed on it.
class KeyOnTheFocusedButton : public ProgramInBrowser, public ::testing::WithParamInterface<webdrive::Key> {};

TEST_P(KeyOnTheFocusedButton, Draws) {
  step([&] {
    const auto [x, y] = bareSpot();
    page().click(x, y);
    page().press(webdrive::kTab);
    ASSERT_EQ(page().evaluate("document.activeElement?.id ?? null").string(), "Button1");
    EXPECT_EQ(page_->drawingsStarted(), 0) << "a click beside the button, or Tab, drew";

    page().press(GetParam());
    ASSERT_TRUE(page_->waitForDrawingsFinished(1, kDrawing));
    EXPECT_EQ(differingPixels(paintBox(), expected()), 0);
    EXPECT_EQ(page_->drawingsStarted(), 1);
  });
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyOnTheFocusedButton, ::testing::Values(webdrive::kSpace, webdrive::kEnter),
                         [](const auto& key) { return std::string(key.param.name); });

// Presses during a drawing: each is held and draws once more, as a
// desktop's event queue keeps each press, and no drawing follows those.
void ProgramInBrowser::pressDuringADrawing(int presses) {
  // What the paint box said at each click the button saw.
  page().evaluate(
      "window.clicksSeen = []; document.getElementById('Button1').addEventListener('click', "
      "() => clicksSeen.push(document.getElementById('PaintBox1').getAttribute('aria-busy')), true)");
  // Slowed, so that every press, two driver round trips after the one
  // before, still finds the drawing running.
  page().throttleCpu(4);
  page_->pressButton();
  ASSERT_TRUE(page().waitFor("window.newtonFractalBusy.started >= 1", kStart));
  for (int press = 0; press < presses; ++press) page_->pressButton();
  std::string seen = "false";
  for (int press = 0; press < presses; ++press) seen += ",true";
  EXPECT_EQ(page().evaluate("clicksSeen.join()").string(), seen) << "a press came after the drawing";
  page().throttleCpu(1);
  for (int drawing = 1; drawing <= presses + 1; ++drawing) {
    ASSERT_TRUE(page().waitFor("window.newtonFractalBusy.started >= " + std::to_string(drawing), kStart))
        << "drawing " << drawing << " did not begin";
    ASSERT_TRUE(page_->waitForDrawingsFinished(drawing, kDrawing));
  }
  // No further drawing follows.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(page_->drawingsStarted(), presses + 1);
  EXPECT_FALSE(page_->busy());
  EXPECT_EQ(differingPixels(paintBox(), expected()), 0);
}

TEST_F(ProgramInBrowser, PressDuringADrawingDrawsOnceMore) {
  step([&] { pressDuringADrawing(1); });
}

TEST_F(ProgramInBrowser, TwoPressesDuringADrawingDrawTwiceMore) {
  step([&] { pressDuringADrawing(2); });
}

}  // namespace
