#include "ui/fltk/fltk_device.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "ui/fltk/fltk_window.h"

namespace ui::fltk {

TSize FltkDevice::clientSize() const { return {window_.w(), window_.h()}; }

void FltkDevice::makeCurrent() {
  if (redrawsSeen_ == window_.redraws() && fl_window == fl_xid(&window_)) return;
  window_.make_current();  // also lifts the clip a redraw may have left
  redrawsSeen_ = window_.redraws();
}

void FltkDevice::useColour(TGraphicsColor colour) {
  const Fl_Color wanted = fl_rgb_color(Red(colour), Green(colour), Blue(colour));
  if (fl_color() != wanted) fl_color(wanted);
}

void FltkDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  makeCurrent();
  useColour(colour);
  fl_rectf(rect.left, rect.top, rect.width(), rect.height());
}

void FltkDevice::setPixel(int x, int y, TGraphicsColor colour) {
  makeCurrent();
  useColour(colour);
  fl_point(x, y);
}

void FltkDevice::flush() { XFlush(fl_display); }

}  // namespace ui::fltk
