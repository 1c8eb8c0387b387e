// Shows the web build to someone without a display: serves its folder,
// opens the page in headless Chromium, presses the button with the mouse
// and saves what the page shows once the drawing has ended.
//   web_demo FOLDER OUTPUT.png
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "webdrive/browser.h"
#include "webdrive/program_page.h"
#include "webdrive/static_server.h"

namespace {

using namespace std::chrono_literals;

int run(const std::string& folder, const std::string& output) {
  webdrive::StaticServer server(folder);
  webdrive::Browser browser;
  webdrive::ProgramPage page(browser);
  page.load(server.url());
  page.pressButton();
  if (!page.waitForDrawingsFinished(1, 120s)) {
    std::fprintf(stderr, "web_demo: the press on the button drew nothing in two minutes\n");
    return 1;
  }
  const ui::TSize viewport = webdrive::ProgramPage::kViewport;
  const std::string png = page.page().screenshot({0, 0, viewport.width, viewport.height});
  std::ofstream file(output, std::ios::binary);
  if (!file.write(png.data(), static_cast<std::streamsize>(png.size())) || !file.flush()) {
    std::fprintf(stderr, "web_demo: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("The page at %s after one press of its button is saved as %s.\n", server.url().c_str(),
              output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_demo FOLDER OUTPUT.png\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_demo: %s\n", error.what());
    return 1;
  }
}
