/*
 * Triggers a drawing, then grabs the paint box's visible part over and over and compares each grab
 * with the expected picture, until they match or the time runs out. Along the way it notes white
 * pixels and grabs whose top row is final while the bottom one is not.
 */
#include "xdrive/drawing_watch.h"

#include "layout/form_layout.h"

namespace xdrive {
namespace {

std::vector<ui::TGraphicsColor> row(const Image& image, int y) {
  return {image.pixels.begin() + y * image.width, image.pixels.begin() + (y + 1) * image.width};
}

}  // namespace

Watched watchDrawing(Screen& screen, Window window, const Image& expected, const std::function<void()>& press,
                     Before before, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const ui::TRect visible = layout::visiblePaintBox(screen.clientSize(window));
  Watched watched;
  // With Before::ThePicture a match counts only after a grab that differed; otherwise a picture
  // already on screen would end the watch at once.
  bool changed = before == Before::Anything;
  press();
  const auto start = Clock::now();
  while (Clock::now() - start < timeout) {
    const Image shown = screen.grabClient(window, visible);
    for (const auto pixel : shown.pixels) watched.sawWhite |= pixel == ui::clWhite;
    if (shown.pixels != expected.pixels) {
      changed = true;
      watched.sawPartial |=
          row(shown, 0) == row(expected, 0) && row(shown, shown.height - 1) != row(expected, expected.height - 1);
    } else if (changed) {
      watched.finished = true;
      break;
    }
  }
  watched.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return watched;
}

}  // namespace xdrive
