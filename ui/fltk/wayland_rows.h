#pragma once

#include <vector>

#include "ui/geometry.h"
#include "ui/graphics_color.h"

class Fl_Window;

namespace ui::fltk::wayland {

// FLTK 1.4 only, and only where the program is FLTK's Wayland client (this
// compiles to nothing with FLTK 1.3): a drawing's rows on FLTK's surface of
// the window, outside a repaint. ui/fltk/toolkit.h calls these.

// Writes `row` (one row in the toolkit's units, the window's current
// drawing) of `colours` straight into FLTK's Cairo picture of the window, at
// the picture's scale: each point an exact square of whole pixels. False
// where that cannot be done (no image to write into, a scale that is not
// whole); the caller then draws through FLTK.
bool writeRow(Fl_Window& window, const TRect& row, const std::vector<TGraphicsColor>& colours);

// `area` (in the toolkit's units, not empty) of `window` has been drawn into
// FLTK's picture of the window: it goes to the compositor at most once a
// frame, each commit damaging only what is new since the last.
void commitRowsDrawn(Fl_Window& window, const TRect& area);

// The run of drawing is over: what commitRowsDrawn() still holds goes to
// the compositor now, and FLTK's own buffer takes in all that was drawn, for
// its next commit.
void commitLastRows(Fl_Window& window);

}  // namespace ui::fltk::wayland
