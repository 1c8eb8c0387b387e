#include "xdrive/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace xdrive {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

// The last X error, for the call that failed to report. Xlib's own handler
// would end the whole test program, and leave what it started running.
std::string lastError;
// Xlib ignores the return value, and the failed call carries on to return its own failure value. A
// failed XGetImage may leave "BadMatch (invalid parameter attributes) (request 73)".
int noteError(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  lastError = std::string(text) + " (request " + std::to_string(error->request_code) + ")";
  return 0;
}

}  // namespace

Screen::Screen(const std::string& display) {
  // The handler belongs to the process, not to a connection, so it is also in force for other
  // displays opened in this program.
  XSetErrorHandler(noteError);
  display_ = XOpenDisplay(display.c_str());
  if (!display_) failed("cannot open display " + display);
  int event, error, major, minor;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) failed("the X server has no XTest");
}

Screen::~Screen() {
  if (display_) XCloseDisplay(display_);
}

std::string Screen::title(Window window) {
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  // The length counts 32-bit units, so up to 4096 bytes of the title are read. Without a
  // _NET_WM_NAME the older WM_NAME is tried, and a window with neither gets an empty title.
  if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  } else if (char* plain = nullptr; XFetchName(display_, window, &plain) && plain) {
    name = plain;
    XFree(plain);
  }
  return name;
}

namespace {

// The first viewable window below `parent` with this title, depth first,
// and of such windows one inside another the innermost: a frame drawn by
// another client carries its window's title too (mutter 48's frames, drawn
// by mutter-x11-frames, do), and the program's own window is the one inside.
Window findTitled(Screen& screen, Window parent, const std::string& wanted) {
  Window root, grandparent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(screen.display(), parent, &root, &grandparent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(screen.display(), children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    found = findTitled(screen, children[i], wanted);
    if (!found && screen.title(children[i]) == wanted) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// A property of 32-bit items, as Xlib hands them: one long each.
std::vector<unsigned long> longsProperty(Display* display, Window window, const char* name, Atom type,
                                         long length = 1024) {
  Atom actualType;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // `length` limits how many items are read, and a longer property is cut off there. A property
  // that is not set leaves `data` null and the result empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type, &actualType,
                         &format, &count, &after, &data) == Success &&
      data) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
    XFree(data);
  }
  return values;
}

}  // namespace

Window Screen::waitForWindow(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Found, and shown whole: a compositor maps and places a new window in
    // its own time, and X reads a window only where all of it is on the
    // screen.
    if (const Window found = findTitled(*this, DefaultRootWindow(display_), wanted)) {
      XWindowAttributes attributes;
      // The attributes are read afresh, as the window may have been unmapped or destroyed since
      // the search.
      if (XGetWindowAttributes(display_, found, &attributes) && attributes.map_state == IsViewable) {
        XImage* const whole = XGetImage(display_, found, 0, 0, static_cast<unsigned>(attributes.width),
                                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        // XGetImage returns null while part of the window lies off the screen; the next round then
        // tries again.
        if (whole) {
          XDestroyImage(whole);
          return found;
        }
      }
    }
    // Checked after the search, so even a timeout of zero gets one try.
    if (Clock::now() > deadline) failed("no window titled \"" + wanted + "\" appeared");
    std::this_thread::sleep_for(20ms);
  }
}

std::pair<std::string, std::string> Screen::windowClass(Window window) {
  XClassHint hint{};
  std::pair<std::string, std::string> names;
  if (XGetClassHint(display_, window, &hint)) {
    // Either name may be null, and a std::string cannot be made from a null pointer.
    names = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return names;
}

std::vector<std::string> Screen::allowedActions(Window window) {
  std::vector<std::string> names;
  for (const unsigned long atom : longsProperty(display_, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
    if (char* name = XGetAtomName(display_, static_cast<Atom>(atom))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

ui::TRect Screen::frameArea(Window window) {
  const ui::TRect client = clientArea(window);
  // The property holds left, right, top, bottom, in that order, unlike TRect. A client area of
  // {100, 120, 500, 420} with extents 4, 4, 24, 4 gives {96, 96, 504, 424}.
  const auto extents = longsProperty(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (extents.size() != 4) return client;
  const auto left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]);
  const auto top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
  return {client.left - left, client.top - top, client.right + right, client.bottom + bottom};
}

namespace {

// Gives the root for a window without a frame, and 0 where the query fails or `window` is the root
// itself.
Window parentOf(Display* display, Window window) {
  Window root, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children) XFree(children);
  return parent;
}

bool isChildOf(Display* display, Window parent, Window window) {
  Window root, grandparent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &grandparent, &children, &count)) return false;
  // With no children the list is null and the count 0, an empty range in which nothing is found.
  const bool found = std::find(children, children + count, window) != children + count;
  if (children) XFree(children);
  return found;
}

}  // namespace

// A window manager announces itself (_NET_SUPPORTING_WM_CHECK) before it
// handles requests, and openbox loses a window mapped in between: it never
// frames it, and the window never shows. So a window of our own is mapped,
// again if need be, until the window manager has framed it; it is destroyed,
// and its frame gone, before the caller starts anything that looks through
// the windows.
bool Screen::waitForWindowManager(std::chrono::milliseconds timeout) {
  // One deadline covers all the stages: the announcement, the framing and the wait for the frame
  // to go.
  const auto deadline = Clock::now() + timeout;
  const Window root = DefaultRootWindow(display_);
  while (longsProperty(display_, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  bool framed = false;
  while (!framed && Clock::now() < deadline) {
    XMapWindow(display_, probe);
    XSync(display_, False);
    // Each map request gets half a second to lead to a frame before it is made again.
    const auto retry = Clock::now() + 500ms;
    while (!(framed = parentOf(display_, probe) != root) && Clock::now() < retry) std::this_thread::sleep_for(10ms);
    // Mapping a window that is already mapped does nothing, so it has to be unmapped for the next
    // round to count as a new request.
    if (!framed) XUnmapWindow(display_, probe);
  }
  Window frame = probe;
  // A window manager may nest several windows around the client. The climb stops at the one
  // directly below the root: with root > outer > inner > probe, `frame` becomes outer. An unframed
  // probe stays its own `frame`, and the last wait is skipped.
  for (Window parent; framed && (parent = parentOf(display_, frame)) != root && parent != 0;) frame = parent;
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  // Destroying the probe does not remove the frame at once: the window manager does that when it
  // learns of it.
  while (frame != probe && isChildOf(display_, root, frame) && Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  return framed;
}

void Screen::askWindowManagerToClose(Window window) {
  // Source 2: from a pager or task bar, the user's own request.
  sendClientMessage(DefaultRootWindow(display_), window, "_NET_CLOSE_WINDOW", {CurrentTime, 2},
                    SubstructureRedirectMask | SubstructureNotifyMask);
}

ui::TRect Screen::clientArea(Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  int x, y;
  Window child;
  // Maps the window's own (0, 0) to the root, which counts any frames in between; the attributes
  // give a position relative to the parent only. A 400 by 300 window at (100, 120) gives {100,
  // 120, 500, 420}.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, x + attributes.width, y + attributes.height};
}

std::vector<Icon> Screen::icons(Window window) {
  // Icons need far more than the default 1024 items: a single 32 by 32 image already takes 2 +
  // 1024.
  const auto values = longsProperty(display_, window, "_NET_WM_ICON", XA_CARDINAL, 1 << 24);
  std::vector<Icon> icons;
  // The images follow one another, each as width, height and then its pixels. A 16 by 16 image
  // takes 258 items, so the next one starts at index 258.
  for (std::size_t i = 0; i + 2 <= values.size();) {
    Icon icon{static_cast<int>(values[i]), static_cast<int>(values[i + 1]), {}};
    const std::size_t count = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
    // An image whose pixels run past the end of the data is dropped and ends the list; those
    // before it are kept.
    if (i + 2 + count > values.size()) break;
    for (std::size_t at = i + 2; at < i + 2 + count; ++at) icon.argb.push_back(static_cast<std::uint32_t>(values[at]));
    icons.push_back(std::move(icon));
    i += 2 + count;
  }
  return icons;
}

std::vector<ui::TSize> Screen::iconSizes(Window window) {
  std::vector<ui::TSize> sizes;
  for (const Icon& icon : icons(window)) sizes.push_back({icon.width, icon.height});
  return sizes;
}

bool Screen::isManaged(Window window) {
  // WM_STATE is both the property's name and its type. An iconified window has the property too,
  // but with another state, so it does not count as managed here.
  const Atom state = XInternAtom(display_, "WM_STATE", False);
  const auto values = longsProperty(display_, window, "WM_STATE", state, 2);
  return !values.empty() && values[0] == NormalState;
}

void Screen::movePointerTo(int x, int y) {
  // -1 means the screen the pointer is on. The last argument of the XTest calls is a delay in
  // milliseconds, and CurrentTime, being 0, means none.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XFlush(display_);
}

void Screen::click(int x, int y) {
  movePointerTo(x, y);
  // The server takes one connection's requests in order, so the pointer has arrived before the
  // button goes down.
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void Screen::clickIn(Window window, const ui::TRect& area) {
  const ui::TRect client = clientArea(window);
  // `area` is relative to the window and the click is in root coordinates: the middle of {10, 20,
  // 90, 50} is (50, 35), which in a client area at (100, 120) becomes (150, 155).
  click(client.left + (area.left + area.right) / 2, client.top + (area.top + area.bottom) / 2);
}

void Screen::pressKey(unsigned long keysym) {
  // The key goes to whichever window has the keyboard, so focus() comes first where that matters.
  // No modifier is pressed with it: the keysym of a capital letter types the small one.
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XFlush(display_);
}

void Screen::focus(Window window) {
  // The server refuses a window that is not viewable, so it has to be mapped and showing first. If
  // it goes away later, the focus falls back to the window under the pointer.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

ui::TSize Screen::clientSize(Window window) {
  const ui::TRect area = clientArea(window);
  return {area.width(), area.height()};
}

bool Screen::resize(Window window, ui::TSize size, std::chrono::milliseconds timeout) {
  // A window manager marks a window it shows as such (ICCCM's WM_STATE,
  // NormalState), and Wine 10 takes a new size from the X server only for a
  // window so marked. Where none runs, this resize stands in for one, and
  // marks the window as one would.
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  if (longsProperty(display_, window, "WM_STATE", wmState, 2).empty()) {
    const long normal[2] = {NormalState, None};
    XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
  }
  XResizeWindow(display_, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
  XSync(display_, False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (clientSize(window) != size) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void Screen::moveWindowTo(Window window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

void Screen::expose(Window window, const ui::TRect& area) {
  // True makes the server send Expose events after filling the area with the window's background.
  // A width or height of 0 reaches to the window's edge.
  XClearArea(display_, window, area.left, area.top, static_cast<unsigned>(area.width()),
             static_cast<unsigned>(area.height()), True);
  XSync(display_, False);
}

void Screen::requestClose(Window window) {
  const auto deleteWindow = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  // With no event mask the message goes to the client that created the window. It is only a
  // request: the program may ask its user first or stay open.
  sendClientMessage(window, window, "WM_PROTOCOLS", {deleteWindow, CurrentTime}, NoEventMask);
}

void Screen::sendClientMessage(Window to, Window about, const char* type, std::initializer_list<long> data,
                               long eventMask) {
  // Zeroed, so that items not given in `data` are sent as 0. The message has room for five longs,
  // which `data` must not exceed.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = XInternAtom(display_, type, False);
  event.xclient.format = 32;
  std::copy(data.begin(), data.end(), event.xclient.data.l);
  XSendEvent(display_, to, False, eventMask, &event);
  XSync(display_, False);
}

// From the window itself: under a rootless X server (Xwayland) the root
// window holds no picture, each window its own.
Image Screen::grabClient(Window window, const ui::TRect& area) { return grabFrom(window, area); }

Image Screen::grab(const ui::TRect& area) { return grabFrom(DefaultRootWindow(display_), area); }

Image Screen::grabFrom(Drawable drawable, const ui::TRect& area) {
  XImage* image = XGetImage(display_, drawable, area.left, area.top, static_cast<unsigned>(area.width()),
                            static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  // XGetImage waits for the server's answer, so an error it caused is already in lastError.
  if (!image) failed("XGetImage of " + std::to_string(drawable) + " failed: " + lastError);
  Image result{area.width(), area.height(), {}};
  result.pixels.reserve(static_cast<std::size_t>(area.width()) * area.height());
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);  // 0xRRGGBB on a 24-bit TrueColor screen
      // The shifts pick out red, green and blue: 0x336699 gives 0x33, 0x66 and 0x99. Pixels are
      // added row by row, the order Image::at() counts in.
      result.pixels.push_back(ui::RGBToColor(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF));
    }
  }
  XDestroyImage(image);
  return result;
}

// Returns once the server has handled the requests sent so far; False keeps events already queued.
void Screen::sync() { XSync(display_, False); }

}  // namespace xdrive
