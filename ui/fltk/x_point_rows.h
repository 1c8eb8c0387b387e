#pragma once

#include <X11/Xlib.h>

namespace ui::fltk {

// X point requests for a drawing that goes out a row at a time.
//
// Each point goes into Xlib's request buffer exactly as XDrawPoint puts it
// there: appended to the PolyPoint request before it when XDrawPoint would
// append it, a new request otherwise, so the requests on the wire are the
// same, in the same order. What differs is the display lock: XDrawPoint
// takes and gives it back for every point, this holds it from the first
// point of a row to endRow(), which gives it back and sends the row without
// waiting for the server.
//
// While a row holds the lock, no other Xlib call may be made on the display
// (the lock is not recursive): the caller ends the row first. Errors and
// events that arrive meanwhile wait for the event loop, as with XDrawPoint.
class XPointRows {
 public:
  explicit XPointRows(Display* display) : display_(display) {}
  ~XPointRows() { endRow(); }
  XPointRows(const XPointRows&) = delete;
  XPointRows& operator=(const XPointRows&) = delete;

  void drawPoint(Drawable drawable, GC gc, int x, int y);
  // A filled square of `side` pixels a side at (x, y), as XFillRectangle
  // puts it into the buffer (the points of a screen at a scale above 1).
  void fillSquare(Drawable drawable, GC gc, int x, int y, int side);
  // Ends the row, if one is open, and sends what is in the request buffer.
  void endRow();

 private:
  Display* display_;
  bool locked_ = false;
};

}  // namespace ui::fltk
