#include "ui/fltk/x_point_rows.h"

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

namespace ui::fltk {
namespace {

// XDrawPoint's batch: it extends a PolyPoint request while the request is
// shorter than this many points (libX11; a protocol test checks that both
// make the same requests).
constexpr long kPointsPerBatch = 1024;
constexpr long kLargestBatchedRequest = SIZEOF(xPolyPointReq) + kPointsPerBatch * SIZEOF(xPoint);
// XFillRectangle's batch, likewise.
constexpr long kRectanglesPerBatch = 256;
constexpr long kLargestBatchedFill = SIZEOF(xPolyFillRectangleReq) + kRectanglesPerBatch * SIZEOF(xRectangle);

}  // namespace

void XPointRows::drawPoint(Drawable drawable, GC gc, int x, int y) {
  Display* dpy = display_;  // the name Xlib's request macros use
  if (dpy->synchandler) {
    // Synchronous mode, or an after-function: every request is to be
    // followed by it, which only XDrawPoint itself does.
    endRow();
    XDrawPoint(dpy, drawable, gc, x, y);
    return;
  }
  if (!locked_) {
    LockDisplay(dpy);
    locked_ = true;
  }
  FlushGC(dpy, gc);
  auto* request = reinterpret_cast<xPolyPointReq*>(dpy->last_req);
  xPoint* point;
  // The very tests XDrawPoint makes before it extends the request before.
  if (request->reqType == X_PolyPoint && request->drawable == drawable && request->gc == gc->gid &&
      request->coordMode == CoordModeOrigin && dpy->bufptr + SIZEOF(xPoint) <= dpy->bufmax &&
      dpy->bufptr - reinterpret_cast<char*>(request) < kLargestBatchedRequest) {
    point = reinterpret_cast<xPoint*>(dpy->bufptr);
    request->length += SIZEOF(xPoint) >> 2;
    dpy->bufptr += SIZEOF(xPoint);
  } else {
    GetReqExtra(PolyPoint, SIZEOF(xPoint), request);  // sends the buffer first where it is full
    request->drawable = drawable;
    request->gc = gc->gid;
    request->coordMode = CoordModeOrigin;
    point = reinterpret_cast<xPoint*>(request + 1);
  }
  point->x = static_cast<INT16>(x);
  point->y = static_cast<INT16>(y);
}

void XPointRows::fillSquare(Drawable drawable, GC gc, int x, int y, int side) {
  Display* dpy = display_;
  if (dpy->synchandler) {
    endRow();
    XFillRectangle(dpy, drawable, gc, x, y, static_cast<unsigned>(side), static_cast<unsigned>(side));
    return;
  }
  if (!locked_) {
    LockDisplay(dpy);
    locked_ = true;
  }
  FlushGC(dpy, gc);
  auto* request = reinterpret_cast<xPolyFillRectangleReq*>(dpy->last_req);
  xRectangle* rectangle;
  if (request->reqType == X_PolyFillRectangle && request->drawable == drawable && request->gc == gc->gid &&
      dpy->bufptr + SIZEOF(xRectangle) <= dpy->bufmax &&
      dpy->bufptr - reinterpret_cast<char*>(request) < kLargestBatchedFill) {
    rectangle = reinterpret_cast<xRectangle*>(dpy->bufptr);
    request->length += SIZEOF(xRectangle) >> 2;
    dpy->bufptr += SIZEOF(xRectangle);
  } else {
    GetReqExtra(PolyFillRectangle, SIZEOF(xRectangle), request);
    request->drawable = drawable;
    request->gc = gc->gid;
    rectangle = reinterpret_cast<xRectangle*>(request + 1);
  }
  rectangle->x = static_cast<INT16>(x);
  rectangle->y = static_cast<INT16>(y);
  rectangle->width = static_cast<CARD16>(side);
  rectangle->height = static_cast<CARD16>(side);
}

void XPointRows::endRow() {
  Display* dpy = display_;
  if (!dpy) return;  // no X display: a Wayland client
  if (locked_) {
    UnlockDisplay(dpy);
    locked_ = false;
  }
  XFlush(dpy);
}

}  // namespace ui::fltk
