#include "ui/fltk/toolkit.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION >= 4
#include <FL/Fl_Preferences.H>
#include <FL/platform.H>

#include <stdexcept>
#include <string>

#include "ui/fltk/wayland_needs.h"
#include "ui/fltk/wayland_rows.h"
#define NEWTON_FRACTAL_FLTK_SCALES 1
#else
#define NEWTON_FRACTAL_FLTK_SCALES 0
#endif

namespace ui::fltk::toolkit {
namespace {

// The scale a screen of this many dots per inch asks for, as FLTK 1.4 reads
// it (96 dots per inch are 1), rounded down to a whole number of pixels: a
// picture point is then an exact square of device pixels, and the window
// is never larger than the desktop asked for.
int wholeScale(double factor) {
  const double whole = std::floor(factor + 1e-6);
  return whole < 1 ? 1 : static_cast<int>(whole);
}

// Xft.dpi from the X resources (the RESOURCE_MANAGER property desktops and
// `xrdb` set), as a scale; 1 where it is missing or not a number. FLTK 1.4
// reads it itself.
[[maybe_unused]] double resourceScale(Display* display) {
  const char* const dpi = XGetDefault(display, "Xft", "dpi");
  if (!dpi) return 1;
  char* end = nullptr;
  const double value = std::strtod(dpi, &end);
  if (end == dpi || !(value > 0)) return 1;
  return value / 96;
}

int scale = 0;
bool waylandClient = false;

#if NEWTON_FRACTAL_FLTK_SCALES
void writeNoFiles() {
  // Before anything reads an option: FLTK would otherwise read, create
  // and write its preferences files (fltk.org/fltk.prefs).
  Fl_Preferences::file_access(Fl_Preferences::NONE);
}

// FLTK's own scale follows Xft.dpi (or FLTK_SCALING_FACTOR), fractions and
// all: the program keeps the whole part, on every screen, and the keyboard
// cannot change it. On Wayland the output's scale is the buffer's, apart.
void takeWholeScale() {
  scale = wholeScale(Fl::screen_scale(0));
  for (int screen = 0; screen < Fl::screen_count(); ++screen) Fl::screen_scale(screen, static_cast<float>(scale));
  Fl::keyboard_screen_scaling(0);
}
#endif

}  // namespace

bool openWayland() {
#if NEWTON_FRACTAL_FLTK_SCALES
  const char* const backend = std::getenv("FLTK_BACKEND");
  const char* const session = std::getenv("WAYLAND_DISPLAY");
  const bool asked = backend && *backend ? std::string_view(backend) == "wayland" : session && *session;
  if (!asked) return false;
  const std::string why = wayland::whyFltkCannotConnect();
  if (!why.empty()) {
    const char* const x = std::getenv("DISPLAY");
    if (x && *x) return false;  // an X client instead
    throw std::runtime_error("cannot run as a Wayland client: " + why + ", and DISPLAY is not set");
  }
  writeNoFiles();
  fl_open_display();
  waylandClient = fl_wl_display() != nullptr;
  if (waylandClient) takeWholeScale();
  return waylandClient;
#else
  return false;
#endif
}

bool onWayland() { return waylandClient; }

void drawn([[maybe_unused]] Fl_Window& window, [[maybe_unused]] const TRect& area) {
#if NEWTON_FRACTAL_FLTK_SCALES
  if (waylandClient && !area.isEmpty()) wayland::commitRowsDrawn(window, area);
#endif
}

bool writeRow([[maybe_unused]] Fl_Window& window, [[maybe_unused]] const TRect& row,
              [[maybe_unused]] const std::vector<TGraphicsColor>& colours) {
#if NEWTON_FRACTAL_FLTK_SCALES
  return waylandClient && wayland::writeRow(window, row, colours);
#else
  return false;
#endif
}

void drawingEnded([[maybe_unused]] Fl_Window& window) {
#if NEWTON_FRACTAL_FLTK_SCALES
  if (waylandClient) wayland::commitLastRows(window);
#endif
}

void useDisplay(Display* display) {
#if NEWTON_FRACTAL_FLTK_SCALES
  writeNoFiles();
  // The program's drawing goes to an X window through Xlib.
  setenv("FLTK_BACKEND", "x11", 1);
  if (!fl_x11_display()) fl_x11_use_display(display);
  fl_open_display();
  takeWholeScale();
#else
  fl_open_display(display);
  scale = wholeScale(resourceScale(display));
#endif
}

int screenScale() { return scale < 1 ? 1 : scale; }

int ownScale() { return NEWTON_FRACTAL_FLTK_SCALES ? 1 : screenScale(); }

unsigned long pixelValue(unsigned char red, unsigned char green, unsigned char blue) {
  // FLTK 1.4's fl_xpixel() answers 0 where it draws through Cairo: a
  // true-colour visual's masks give the value (each channel's 8 bits
  // scaled to its mask's width).
  const Visual* const visual = fl_visual ? fl_visual->visual : nullptr;
  if (visual && (visual->c_class == TrueColor || visual->c_class == DirectColor)) {
    const auto channel = [](unsigned char value, unsigned long mask) {
      if (!mask) return 0UL;
      int shift = 0;
      while (!(mask >> shift & 1)) ++shift;
      int bits = 0;
      while (mask >> (shift + bits) & 1) ++bits;
      const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
      return scaled << shift & mask;
    };
    return channel(red, visual->red_mask) | channel(green, visual->green_mask) | channel(blue, visual->blue_mask);
  }
  return fl_xpixel(red, green, blue);
}

}  // namespace ui::fltk::toolkit
