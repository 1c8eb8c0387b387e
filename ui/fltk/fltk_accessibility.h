#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>

// The forms' windows and controls in the AT-SPI tree, through ATK and the
// at-spi2-atk bridge, for screen readers and the like: the application, a
// frame a window, a push button a button, an image a paint area.
//
// The windows say what they hold as they are built; nothing more happens
// (no library is called, no object made) until the first window shows
// where an accessibility bus is in use. Then the bridge starts, once, and
// GLib's main context runs inside the toolkit's loop.
namespace ui::fltk::accessibility {

// A form's window; its caption is the window's label.
void AddWindow(Fl_Window& window);
void AddButton(Fl_Window& window, Fl_Button& button, const std::string& name);
void AddPicture(Fl_Window& window, Fl_Widget& picture, const std::string& name);
// The window and its controls are about to go.
void RemoveWindow(Fl_Window& window);

// Runs `work` (a button's handler) with the window's pictures busy.
void WhileBusy(Fl_Window& window, const std::function<void()>& work);

// Called before a window first shows: starts the bridge where a bus is in
// use (see BusInUse). Silent whatever happens.
void Start();

// Whether assistive technology listens here: not where NO_AT_BRIDGE is set
// (to anything but 0), else where AT_SPI_BUS_ADDRESS, the X root window's
// AT_SPI_BUS property or the session bus's org.a11y.Bus names a bus that
// answers. Never launches a bus. Sets AT_SPI_BUS_ADDRESS to the bus it
// found on the session bus, so that the bridge need not ask again.
bool BusInUse();

}  // namespace ui::fltk::accessibility
