#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "ui/geometry.h"
#include "ui/graphics_color.h"

class Fl_Window;

namespace ui::fltk {

// What differs between the FLTK releases the backend builds with (1.3 on
// Debian 12, 1.4 on Debian 13), kept here and nowhere else.
namespace toolkit {

// Hands FLTK the X display the program opened, first turning off whatever
// of FLTK would write a file (FLTK 1.4's preferences files; FLTK 1.3 has no
// way to) and making FLTK draw through X11.
void useDisplay(Display* display);

// FLTK 1.4 on a Wayland session: where the user's environment asks for
// Wayland (WAYLAND_DISPLAY set, FLTK_BACKEND not "x11"), first asks the
// compositor itself (libwayland-client) whether it offers what FLTK's client
// needs (wl_compositor, wl_shm, xdg_wm_base, wl_seat). Where it does, opens
// FLTK's Wayland connection, first turning off its preferences files as
// above. Where it does not, false where DISPLAY names an X server to run on
// instead, and otherwise throws std::runtime_error naming what is missing.
// False where the program is to be an X client (always on FLTK 1.3); FLTK
// may also fall back to X11 itself, and then it has opened fl_display.
// (The compositor is asked in ui/fltk/wayland_needs.h.)
bool openWayland();
// Whether the program is a Wayland client: its drawing goes through FLTK.
bool onWayland();
// `area` (in the toolkit's units) of `window` has been drawn, outside a
// repaint, into FLTK's picture of the window. It goes to the compositor at
// most once a frame: when the compositor has shown the last commit (its
// frame callback), or a frame's interval after it where none comes; each
// commit damages only what is new since the last. FLTK otherwise sends
// what is drawn outside a repaint at the next frame its event loop sees,
// which a drawing does not reach until it ends. (The commits, and
// writeRow()'s writing, are in ui/fltk/wayland_rows.h.)
void drawn(Fl_Window& window, const TRect& area);
// Writes `row` (one row in the toolkit's units, the window's current
// drawing) of `colours` straight into FLTK's Cairo picture of the window, at
// the picture's scale: each point an exact square of whole pixels. False
// where that cannot be done (not on Wayland, no image to write into, a
// scale that is not whole); the caller then draws through FLTK.
bool writeRow(Fl_Window& window, const TRect& row, const std::vector<TGraphicsColor>& colours);
// The run of drawing is over: what drawn() still holds goes to the
// compositor now, and FLTK's own buffer takes in all that was drawn, for
// its next commit.
void drawingEnded(Fl_Window& window);

// Device pixels per designed pixel on the screen, a whole number of at
// least 1 (docs/exactness.md, "Screen scale"): read once the display is
// open, from Xft.dpi as FLTK 1.4 reads it, and held for the program's life.
int screenScale();

// The part of that scale the backend applies itself to the window, its
// controls and their captions: FLTK 1.4 scales every widget by the screen's
// scale, FLTK 1.3 none.
int ownScale();

// The pixel value of an RGB colour in the window's visual.
unsigned long pixelValue(unsigned char red, unsigned char green, unsigned char blue);

}  // namespace toolkit
}  // namespace ui::fltk
