#pragma once

#include <X11/Xlib.h>

#include "ui/geometry.h"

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
// Wayland (WAYLAND_DISPLAY set, FLTK_BACKEND not "x11"), opens FLTK's
// Wayland connection, first turning off its preferences files as above.
// False where the program is to be an X client (always on FLTK 1.3); FLTK
// may also fall back to X11 itself, and then it has opened fl_display.
bool openWayland();
// Whether the program is a Wayland client: its drawing goes through FLTK.
bool onWayland();
// Sends `area` (in the toolkit's units) of what has been drawn into
// `window` outside a repaint to the compositor now (FLTK otherwise sends it
// at the next frame the event loop sees, which a drawing does not reach
// until it ends).
void commitDrawing(Fl_Window& window, const TRect& area);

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
