// The web build's page on a form description it cannot read
// (build-web/tests/web/broken-form/, made by the web preset from
// resources/Unit1.form with one property broken), in headless Chromium:
// the start-up error is shown on the page and written to the console, in
// the one line the desktop program writes to stderr, and no form shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

TEST(ProgramInBrowserStartUp, BrokenFormDescriptionIsShownOnThePageAndInTheConsole) {
  const std::filesystem::path site = NEWTON_FRACTAL_BROKEN_FORM_SITE;
  if (!std::filesystem::exists(site / "index.html"))
    GTEST_SKIP() << "no page on a broken description at " << site.string() << " (the web preset makes it)";
  if (webdrive::findChromium().empty())
    GTEST_SKIP() << "chromium is not installed (scripts/test installs Debian's chromium)";
  const std::string expected =
      "newton-fractal: form description TFORM1, " + brokenLine(site / "Unit1.form") + ": TabOrder must be a number";

  webdrive::StaticServer server(site);
  std::jthread serving([&] { server.run(); });
  struct Stop {
    webdrive::StaticServer& server;
    ~Stop() { server.stop(); }
  } stop{server};
  webdrive::Browser browser;
  webdrive::Page page(browser, webdrive::ProgramPage::kViewport);
  browser.command("Runtime.enable", webdrive::Json::object(), page.session());
  page.navigate(server.url());

  ASSERT_TRUE(page.waitFor("document.getElementById('FatalError') !== null", 30s)) << "the page shows no error";
  EXPECT_EQ(page.evaluate("document.getElementById('FatalError').textContent").string(), expected);
  EXPECT_EQ(page.evaluate("document.getElementById('FatalError').getAttribute('role')").string(), "alert");
  EXPECT_FALSE(page.evaluate("document.getElementById('Form1') !== null").boolean()) << "a form showed";

  // The console: the same line, as an error.
  // Waits for it among the page's console calls; throws where none comes.
  bool logged = false;
  while (!logged) {
    const webdrive::Json call = browser.waitForEvent("Runtime.consoleAPICalled", page.session(), 10s);
    const webdrive::Json::Array& args = call["args"].array();
    logged = call["type"].string() == "error" && !args.empty() && args[0]["type"].string() == "string" &&
             args[0]["value"].string() == expected;
  }
}

}  // namespace
