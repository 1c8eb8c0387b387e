#pragma once

#include <chrono>
#include <string>

#include "ui/geometry.h"
#include "webdrive/page.h"

namespace webdrive {

// An element's box on the page, in CSS pixels of the viewport, as the
// browser lays it out (fractions and all).
struct Box {
  double left = 0, top = 0, width = 0, height = 0;
  double centreX() const { return left + width / 2; }
  double centreY() const { return top + height / 2; }
};

// The program's page in a tab, seen as its user sees it: the form's client
// area (the element Form1), its paint box (the canvas PaintBox1, with
// aria-busy "true" while a drawing runs) and its button (Button1).
class ProgramPage {
 public:
  // The viewport the tests and the demo look at the page through: the
  // client area with room around it.
  static constexpr ui::TSize kViewport{800, 600};

  explicit ProgramPage(Browser& browser) : page_(browser, kViewport) {}

  // Loads the page and waits until the program shows its form; from then
  // on, every change of the paint box's aria-busy is counted.
  void load(const std::string& url, std::chrono::milliseconds timeout = 30s);

  Box box(const std::string& id);  // throws where there is no such element
  // The client area on the screen, in whole pixels; throws where it does
  // not sit on whole pixels (its pixels could not be read one for one).
  ui::TRect clientArea();
  // A left click at the button's centre.
  void pressButton();

  bool busy();
  // The drawings begun (aria-busy set "true" where it was not) and ended
  // ("true" to "false") since the page was loaded.
  int drawingsStarted();
  int drawingsFinished();
  bool waitForDrawingsFinished(int count, std::chrono::milliseconds timeout);

  Page& page() { return page_; }

 private:
  Page page_;
};

}  // namespace webdrive
