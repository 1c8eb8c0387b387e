#pragma once

#include <X11/Xlib.h>

namespace ui::fltk {

// What differs between the FLTK releases the backend builds with (1.3 on
// Debian 12, 1.4 on Debian 13), kept here and nowhere else.
namespace toolkit {

// Hands FLTK the X display the program opened, first turning off whatever
// of FLTK would write a file (FLTK 1.4's preferences files; FLTK 1.3 has no
// way to) and making FLTK draw through X11.
void useDisplay(Display* display);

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
