// The web build's page as it starts, in a browser engine (the one
// NEWTON_FRACTAL_BROWSER_ENGINE names: chromium, firefox or webkit): the form in
// the platform's colour for forms, its button with the keyboard focus; and
// on a form description it cannot read (build-web/tests/web/broken-form/,
// made by the web preset from resources/Unit1.form with one property
// broken) the start-up error on the page and in the console, in the one
// line the desktop program writes to stderr, and no form; and where the
// program cannot be loaded at all, why and what to do, where the form
// would be.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "ui/graphics_color.h"
#include "webdrive/browser.h"
#include "webdrive/page.h"
#include "webdrive/program_page.h"
#include "webdrive/static_server.h"

namespace {

using namespace std::chrono_literals;

// The line of the broken property, counted in the description the page was
// built from.
std::string brokenLine(const std::filesystem::path& description) {
  std::ifstream in(description);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find("TabOrder = zero") != std::string::npos) return "line " + std::to_string(number);
  return "no broken line in " + description.string();
}

webdrive::Engine engineUnderTest() {
  const char* const named = std::getenv("NEWTON_FRACTAL_BROWSER_ENGINE");
  return webdrive::engineNamed(named && *named ? named : "chromium");
}

// The browser the tests share: one for all of them, started by the first
// that needs it, and afresh after its engine crashed; the page as it
// starts is what they look at, each in a fresh page of its own.
std::unique_ptr<webdrive::Browser>& sharedBrowser() {
  static std::unique_ptr<webdrive::Browser> shared;
  return shared;
}

webdrive::Browser& browser() {
  std::unique_ptr<webdrive::Browser>& shared = sharedBrowser();
  if (!shared) shared = std::make_unique<webdrive::Browser>(engineUnderTest());
  return *shared;
}

// Why the tests cannot run here ("browser engine missing" where the engine
// cannot be had, which ctest counts as a skip), or "".
std::string missing(const std::filesystem::path& site) {
  if (!std::filesystem::exists(site / "index.html"))
    return "no page at " + site.string() + " (the web preset makes it)";
  if (const std::string why = webdrive::missingEngine(engineUnderTest()); !why.empty())
    return "browser engine missing: " + why + " (scripts/test installs it)";
  return "";
}

// Runs a test's step; where the engine itself crashes in it (WebKit's web
// process does now and then under automation), not the page, once more in
// a fresh browser, said so. A second crash fails the test.
template <typename Step>
void step(Step&& body) {
  try {
    body();
    return;
  } catch (const webdrive::EngineCrashed& crash) {
    std::printf("The engine crashed, not the page (%s): this step again, once, in a fresh browser.\n", crash.what());
    std::fflush(stdout);
    sharedBrowser().reset();
  }
  body();
}

// The colours of a PNG's pixels, red in the low byte.
std::vector<ui::TGraphicsColor> colours(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error(image.message);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) throw std::runtime_error(image.message);
  std::vector<ui::TGraphicsColor> pixels;
  for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) pixels.push_back(ui::RGBToColor(rgb[at], rgb[at + 1], rgb[at + 2]));
  return pixels;
}

// As on the desktop, the form's first button has the keyboard focus when
// the form shows: Space, with nothing clicked or tabbed to first, draws.
TEST(ProgramInBrowserStartUp, SpaceAtOnceDraws) {
  const std::filesystem::path site = NEWTON_FRACTAL_WEB_SITE;
  if (const std::string why = missing(site); !why.empty()) GTEST_SKIP() << why;
  const webdrive::StaticServer server(site);
  step([&] {
    webdrive::ProgramPage page(browser());
    page.load(server.url());
    page.page().press(webdrive::kSpace);
    EXPECT_TRUE(page.waitForDrawingsFinished(1, 120s)) << "Space right after start-up drew nothing";
  });
}

// The client area, where no control covers it, shows the colour that the
// browser itself gives the platform's button faces (CSS ButtonFace), the
// colour of a form.
TEST(ProgramInBrowserStartUp, ClientAreaIsInTheFormsColour) {
  const std::filesystem::path site = NEWTON_FRACTAL_WEB_SITE;
  if (const std::string why = missing(site); !why.empty()) GTEST_SKIP() << why;
  const webdrive::StaticServer server(site);
  step([&] {
    webdrive::ProgramPage page(browser());
    page.load(server.url());
    const std::string buttonFace = page.page().evaluate(
        "(() => { const probe = document.createElement('i'); probe.style.color = 'ButtonFace';"
        " document.body.append(probe); const colour = getComputedStyle(probe).color; probe.remove();"
        " return colour; })()").string();
    int red = -1, green = -1, blue = -1;
    ASSERT_EQ(std::sscanf(buttonFace.c_str(), "rgb(%d, %d, %d)", &red, &green, &blue), 3) << buttonFace;
    // The strip right of the button, below the paint box: the focused
    // button's focus ring, as on the desktop, lies inside the button.
    const layout::FormLayout& form = layout::designedLayout();
    const ui::TRect client = page.clientArea();
    const ui::TRect strip{client.left + form.button.right + 1, client.top + form.paintBox.bottom + 1, client.right,
                          client.bottom};
    const std::vector<ui::TGraphicsColor> shown = colours(page.page().screenshot(strip));
    const auto expected = ui::RGBToColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                         static_cast<std::uint8_t>(blue));
    const auto other = std::count_if(shown.begin(), shown.end(), [&](ui::TGraphicsColor c) { return c != expected; });
    EXPECT_EQ(other, 0) << "of " << shown.size() << " pixels, not " << buttonFace;
  });
}

TEST(ProgramInBrowserStartUp, BrokenFormDescriptionIsShownOnThePageAndInTheConsole) {
  const std::filesystem::path site = NEWTON_FRACTAL_BROKEN_FORM_SITE;
  if (const std::string why = missing(site); !why.empty()) GTEST_SKIP() << why;
  const std::string expected =
      "newton-fractal: form description TFORM1, " + brokenLine(site / "Unit1.form") + ": TabOrder must be a number";
  const webdrive::StaticServer server(site);
  step([&] {
    webdrive::Page page(browser(), webdrive::ProgramPage::kViewport);
    page.navigate(server.url());
    ASSERT_TRUE(page.waitFor("document.getElementById('FatalError') !== null", 30s)) << "the page shows no error";
    EXPECT_EQ(page.evaluate("document.getElementById('FatalError').textContent").string(), expected);
    EXPECT_EQ(page.evaluate("document.getElementById('FatalError').getAttribute('role')").string(), "alert");
    EXPECT_FALSE(page.evaluate("document.getElementById('Form1') !== null").boolean()) << "a form showed";

    // The console: the same line, as an error, where the driver sees the
    // console (WebKit's, classic WebDriver, has no console events).
    if (!page.consoleMessages()) {
      std::printf("The console is not read in %s: its driver does not show it.\n",
                  webdrive::engineTitle(engineUnderTest()).c_str());
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      const auto messages = *page.consoleMessages();
      if (std::any_of(messages.begin(), messages.end(), [&](const webdrive::Page::ConsoleMessage& message) {
            return message.type == "error" && message.text == expected;
          }))
        break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the console has no such error";
      std::this_thread::sleep_for(20ms);
    }
  });
}

}  // namespace

namespace {

// A copy of the site with one thing broken, in a folder of its own that
// goes with the object.
class BrokenSite {
 public:
  BrokenSite(const std::filesystem::path& site, void (*breakIt)(const std::filesystem::path&)) {
    char name[] = "/tmp/broken-site-XXXXXX";
    folder_ = mkdtemp(name);
    std::filesystem::copy(site, folder_, std::filesystem::copy_options::recursive);
    breakIt(folder_);
  }
  ~BrokenSite() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

struct FailedLoad {
  const char* name;
  void (*breakSite)(const std::filesystem::path& folder);
  bool openedAsFile;   // file://, not served
  const char* reason;  // what the message must say of why
  const char* advice;  // and of what to do
};

void leaveAsBuilt(const std::filesystem::path&) {}
void truncateWasm(const std::filesystem::path& folder) {
  const auto wasm = folder / "newton-fractal.wasm";
  std::filesystem::resize_file(wasm, std::filesystem::file_size(wasm) / 2);
}
void removeWasm(const std::filesystem::path& folder) { std::filesystem::remove(folder / "newton-fractal.wasm"); }
void removeScript(const std::filesystem::path& folder) { std::filesystem::remove(folder / "newton-fractal.js"); }

void PrintTo(const FailedLoad& load, std::ostream* out) { *out << load.name; }

class ProgramThatCannotLoad : public ::testing::TestWithParam<FailedLoad> {};

// The message is text on the page, read as the user reads it (the page's
// rendered text), an alert for screen readers, inside the form's area
// (650 x 512 from the page's top-left corner), with its letters drawn
// there (a screenshot of its box is not all one colour); and no form.
TEST_P(ProgramThatCannotLoad, SaysWhyAndWhatToDo) {
  const std::filesystem::path site = NEWTON_FRACTAL_WEB_SITE;
  if (const std::string why = missing(site); !why.empty()) GTEST_SKIP() << why;
  const FailedLoad& load = GetParam();
  const BrokenSite broken(site, load.breakSite);
  const webdrive::StaticServer server(broken.folder());
  step([&] {
    webdrive::Page page(browser(), webdrive::ProgramPage::kViewport);
    page.navigate(load.openedAsFile ? "file://" + (broken.folder() / "index.html").string() : server.url());

    ASSERT_TRUE(page.waitFor("document.getElementById('FatalError') !== null", 30s)) << "the page shows no error";
    const std::string text = page.evaluate("document.body.innerText").string();
    EXPECT_NE(text.find("newton-fractal could not start"), std::string::npos) << text;
    EXPECT_NE(text.find(load.reason), std::string::npos) << text;
    EXPECT_NE(text.find(load.advice), std::string::npos) << text;
    EXPECT_EQ(page.evaluate("document.getElementById('FatalError').getAttribute('role')").string(), "alert");
    EXPECT_FALSE(page.evaluate("document.getElementById('Form1') !== null").boolean()) << "a form showed";

    const webdrive::Json::Array box = page.evaluate(
        "(() => { const r = document.getElementById('FatalError').getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom].map(Math.round); })()").array();
    const ui::TRect shown{box[0].integer(), box[1].integer(), box[2].integer(), box[3].integer()};
    const ui::TSize form = layout::designedLayout().client;
    EXPECT_TRUE(!shown.isEmpty() && shown.left >= 0 && shown.top >= 0 && shown.right <= form.width &&
                shown.bottom <= form.height)
        << "the message lies at " << shown.left << ", " << shown.top << " to " << shown.right << ", " << shown.bottom;
    const std::vector<ui::TGraphicsColor> pixels = colours(page.screenshot(shown));
    const auto background = std::count(pixels.begin(), pixels.end(), pixels.front());
    EXPECT_GT(pixels.size() - background, pixels.size() / 50) << "the message's box shows next to no letters";
  });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramThatCannotLoad,
    ::testing::Values(
        FailedLoad{"TruncatedWasm", truncateWasm, false, "this browser cannot compile newton-fractal.wasm (CompileError",
                   "Open it in a current browser (with WebAssembly SIMD"},
        FailedLoad{"MissingWasm", removeWasm, false, "the server answered 404", "Serve the whole folder"},
        FailedLoad{"MissingScript", removeScript, false, "its script newton-fractal.js could not be loaded",
                   "Serve the whole folder"},
        FailedLoad{"OpenedAsFile", leaveAsBuilt, true, "the browser refused to fetch newton-fractal.wasm",
                   "A page opened as a file cannot fetch its WebAssembly: serve this folder over http"}),
    [](const auto& load) { return std::string(load.param.name); });

}  // namespace
