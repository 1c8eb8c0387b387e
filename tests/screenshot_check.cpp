// Checks a screenshot of the form's client area, as `scripts/run` saves it
// where no display can be opened, against the oracle: the paint box must
// show the picture the numeric model gives after one press, and the button
// its caption, as the screen tests check them on the screen.
//   screenshot_check SCREENSHOT.png
// scripts/check-pristine runs it here on the screenshot a fresh system made.
#include <cstdio>
#include <exception>

#include "layout/form_layout.h"
#include "tests/oracle/oracle_picture.h"
#include "tests/support/button_caption.h"
#include "xdrive/png_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot_check SCREENSHOT.png\n");
    return 2;
  }
  try {
    const xdrive::Image shot = xdrive::readPng(argv[1]);
    const ui::TSize client{shot.width, shot.height};
    const ui::TRect visible = layout::visiblePaintBox(client);
    const xdrive::Image expected = oracle::expectedPicture(client);
    long wrong = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) {
        const ui::TGraphicsColor shown = shot.at(visible.left + x, visible.top + y);
        if (shown != expected.at(x, y) && wrong++ == 0)
          std::fprintf(stderr, "screenshot_check: the paint box's pixel (%d, %d) is %06X, the oracle's %06X\n", x, y,
                       shown, expected.at(x, y));
      }
    if (wrong > 0 || expected.pixels.empty()) {
      std::fprintf(stderr, "screenshot_check: %ld of the paint box's %zu pixels in %s differ from the oracle's\n",
                   wrong, expected.pixels.size(), argv[1]);
      return 1;
    }
    // The caption too, where the screenshot holds the button: a font with
    // Cyrillic glyphs was installed.
    const ui::TRect caption = support::captionArea(layout::designedLayout().button);
    if (caption.right <= shot.width && caption.bottom <= shot.height) {
      xdrive::Image area{caption.width(), caption.height(), {}};
      for (int y = caption.top; y < caption.bottom; ++y)
        for (int x = caption.left; x < caption.right; ++x) area.pixels.push_back(shot.at(x, y));
      if (!support::showsCaption(area)) {
        std::fprintf(
            stderr, "screenshot_check: the button in %s shows no caption (is a font with Cyrillic glyphs installed?)\n",
            argv[1]);
        return 1;
      }
    }
    std::printf("%s: its paint box (%d x %d) shows the oracle's picture, its button a caption\n", argv[1],
                expected.width, expected.height);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "screenshot_check: %s\n", error.what());
    return 1;
  }
}
