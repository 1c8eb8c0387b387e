#include "ui/fltk/fltk_device.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "ui/fltk/fltk_window.h"
#include "ui/fltk/toolkit.h"

namespace ui::fltk {

namespace {

Display* openDisplay() {
  fl_open_display();
  return fl_display;
}

}  // namespace

FltkDevice::FltkDevice(FormWindow& window)
    : window_(window), rows_(openDisplay()), scale_(toolkit::screenScale()), ownScale_(toolkit::ownScale()) {}

FltkDevice::~FltkDevice() {
  rows_.endRow();
  for (const auto& [colour, gc] : shades_) XFreeGC(fl_display, gc);
}

TSize FltkDevice::clientSize() const { return {window_.w() / ownScale_, window_.h() / ownScale_}; }

GC FltkDevice::shade(TGraphicsColor colour) {
  // Neighbours mostly share their shade: the last one is asked for first.
  if (!shades_.empty() && shades_[last_].first == colour) return shades_[last_].second;
  for (std::size_t i = 0; i < shades_.size(); ++i) {
    if (shades_[i].first != colour) continue;
    last_ = i;
    return shades_[i].second;
  }
  rows_.endRow();  // making one is an Xlib call of its own
  XGCValues values{};
  values.foreground = toolkit::pixelValue(Red(colour), Green(colour), Blue(colour));
  const GC gc = XCreateGC(fl_display, fl_xid(&window_), GCForeground, &values);
  last_ = shades_.size();
  shades_.emplace_back(colour, gc);
  return gc;
}

void FltkDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  const GC gc = shade(colour);
  rows_.endRow();
  XFillRectangle(fl_display, fl_xid(&window_), gc, rect.left * scale_, rect.top * scale_,
                 static_cast<unsigned>(rect.width() * scale_), static_cast<unsigned>(rect.height() * scale_));
}

// The hot path of a drawing: one X point a pixel, in the shade's own
// graphics context, the display held for the row; on a screen of scale s,
// one filled s x s square a pixel, gathered into PolyFillRectangle requests
// as XFillRectangle gathers them, the display held for the row likewise.
void FltkDevice::setPixel(int x, int y, TGraphicsColor colour) {
  if (scale_ == 1) {
    rows_.drawPoint(fl_xid(&window_), shade(colour), x, y);
    return;
  }
  rows_.fillSquare(fl_xid(&window_), shade(colour), x * scale_, y * scale_, scale_);
}

void FltkDevice::endDrawing() { rows_.endRow(); }

}  // namespace ui::fltk
