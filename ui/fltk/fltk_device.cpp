#include "ui/fltk/fltk_device.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "ui/fltk/fltk_window.h"

namespace ui::fltk {

TSize FltkDevice::clientSize() const { return {window_.w(), window_.h()}; }

void FltkDevice::makeCurrent() {
  if (redrawsSeen_ == window_.redraws() && fl_window == fl_xid(&window_)) return;
  window_.make_current();  // also lifts the clip a redraw may have left
  redrawsSeen_ = window_.redraws();
  foreground_.reset();  // the toolkit's own drawing has set its own
}

void FltkDevice::useColour(TGraphicsColor colour) {
  if (foreground_ == colour) return;
  XSetForeground(fl_display, fl_gc, fl_xpixel(Red(colour), Green(colour), Blue(colour)));
  foreground_ = colour;
}

void FltkDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  makeCurrent();
  useColour(colour);
  XFillRectangle(fl_display, fl_window, fl_gc, rect.left, rect.top, static_cast<unsigned>(rect.width()),
                 static_cast<unsigned>(rect.height()));
}

// The hot path of a drawing: one X point request a pixel, with the
// foreground changed only where the colour does.
void FltkDevice::setPixel(int x, int y, TGraphicsColor colour) {
  makeCurrent();
  useColour(colour);
  XDrawPoint(fl_display, fl_window, fl_gc, x, y);
}

void FltkDevice::flush() { XFlush(fl_display); }

}  // namespace ui::fltk
