/*
 * Limits how often drawing yields, measured from one shared time of the browser's last turn.
 */
#include "ui/web/frames.h"

#include <emscripten.h>

#include "ui/web/form_page.h"

namespace ui::web {
namespace {

double lastTurn = 0;  // emscripten_get_now(), in milliseconds

}  // namespace

void browserHadItsTurn() { lastTurn = emscripten_get_now(); }

void yieldIfFrameIsDue() {
  if (emscripten_get_now() - lastTurn < kFrameMilliseconds) return;
  formPageYield();
  // Stamped after the yield, so time spent in the browser does not count towards the next frame.
  browserHadItsTurn();
}

}  // namespace ui::web
