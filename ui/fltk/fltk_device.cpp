#include "ui/fltk/fltk_device.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "ui/fltk/fltk_window.h"
#include "ui/fltk/toolkit.h"

namespace ui::fltk {

namespace {

Display* openDisplay() {
  if (toolkit::onWayland()) return nullptr;
  fl_open_display();
  return fl_display;
}

}  // namespace

FltkDevice::FltkDevice(FormWindow& window)
    : window_(window),
      wayland_(toolkit::onWayland()),
      rows_(openDisplay()),
      scale_(toolkit::screenScale()),
      ownScale_(toolkit::ownScale()) {}

FltkDevice::~FltkDevice() {
  if (wayland_) return;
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
  if (wayland_) {
    drawRow();
    makeCurrent();
    fl_color(Red(colour), Green(colour), Blue(colour));
    fl_rectf(rect.left, rect.top, rect.width(), rect.height());
    drawn(rect);
    return;
  }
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
  if (wayland_) {
    if (!row_.empty() && (y != rowTop_ || x != rowLeft_ + static_cast<int>(row_.size()))) drawRow();
    if (row_.empty()) rowLeft_ = x, rowTop_ = y;
    row_.push_back(colour);
    return;
  }
  if (scale_ == 1) {
    rows_.drawPoint(fl_xid(&window_), shade(colour), x, y);
    return;
  }
  rows_.fillSquare(fl_xid(&window_), shade(colour), x * scale_, y * scale_, scale_);
}

void FltkDevice::endDrawing() {
  if (!wayland_) {
    rows_.endRow();
    return;
  }
  drawRow();
  commitRows();
}

void FltkDevice::endPicture() {
  endDrawing();
  if (!wayland_) return;
  toolkit::drawingEnded(window_);
  current_ = false;
}

// FLTK's picture of the window is made current once a run: each
// make_current() outside a repaint may also commit FLTK's own buffer,
// whole, where FLTK has no frame pending.
void FltkDevice::makeCurrent() {
  if (current_) return;
  window_.make_current();
  current_ = true;
}

void FltkDevice::drawRow() {
  if (row_.empty()) return;
  makeCurrent();
  const TRect row{rowLeft_, rowTop_, rowLeft_ + static_cast<int>(row_.size()), rowTop_ + 1};
  // Straight into FLTK's picture of the window where it can be had; through
  // FLTK's own drawing otherwise, a run of one shade a filled rectangle.
  if (!toolkit::writeRow(window_, row, row_)) {
    for (std::size_t start = 0; start < row_.size();) {
      std::size_t end = start + 1;
      while (end < row_.size() && row_[end] == row_[start]) ++end;
      fl_color(Red(row_[start]), Green(row_[start]), Blue(row_[start]));
      fl_rectf(rowLeft_ + static_cast<int>(start), rowTop_, static_cast<int>(end - start), 1);
      start = end;
    }
  }
  drawn(row);
  row_.clear();
}

void FltkDevice::drawn(const TRect& rect) {
  uncommitted_ = uncommitted_.isEmpty()
                     ? rect
                     : TRect{std::min(uncommitted_.left, rect.left), std::min(uncommitted_.top, rect.top),
                             std::max(uncommitted_.right, rect.right), std::max(uncommitted_.bottom, rect.bottom)};
}

// Each run of drawing (a row) is handed on whole as soon as it ends; it
// reaches the compositor with the next frame (ui/fltk/toolkit.h).
void FltkDevice::commitRows() {
  if (uncommitted_.isEmpty()) return;
  toolkit::drawn(window_, uncommitted_);
  uncommitted_ = {};
}

}  // namespace ui::fltk
